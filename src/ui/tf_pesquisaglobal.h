#pragma once

#include "ui/pesquisa_base.h"

namespace tavro::ui {

// The first lookup: the caller's statement may use the parameter :WordSearch, which the filter
// panel fills from its text ("Conteúdo": anywhere, "Iniciado por": at the start, "Finalizado
// por": at the end). A title click orders by that column, ascending, then descending.
class TF_PesquisaGlobal : public TPesquisaGrade {
    Q_OBJECT
public:
    static inline constexpr char kParametroWordSearch[] = "WordSearch";

    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);

    // Prepared by the caller before Open.
    QString Sql;
    QVariant ResultField;                       // 1-based position or name of the column returned
    QString WordSearch = QStringLiteral("%");   // :WordSearch for the first opening

    // Runs the statement and shows the dialog; the value of ResultField of the chosen row, null
    // on cancel.
    QVariant Open();
    void Prepara();
    QVariant Resultado() const;
    // Any column (1-based) of the chosen row.
    QVariant GetResults(int indice) const;

    QRadioButton *Conteudo() const { return FConteudo; }
    QRadioButton *IniciadoPor() const { return FIniciadoPor; }
    QRadioButton *FinalizadoPor() const { return FFinalizadoPor; }
    QLineEdit *Texto() const { return FTexto; }
    QPushButton *B_Pesquisar() const { return FB_Pesquisar; }

    void PesquisarClick();
    void OrdenaPor(const QString &campo);

    // Where a statement's own top-level ORDER BY starts (-1: none).
    static qsizetype PosicaoOrderBy(const QString &sql);

protected:
    void TituloClicado(int coluna) override;
    void TraduzTextos() override;

private:
    bool usaWordSearch() const;

    QWidget *FPainelFiltro = nullptr;
    QRadioButton *FConteudo = nullptr;
    QRadioButton *FIniciadoPor = nullptr;
    QRadioButton *FFinalizadoPor = nullptr;
    QLineEdit *FTexto = nullptr;
    QPushButton *FB_Pesquisar = nullptr;
    QString FColunaOrdem;
    bool FOrdemAscendente = false;
};

extern TF_PesquisaGlobal *F_PesquisaGlobal;

} // namespace tavro::ui
