#pragma once

// What the four lookup dialogs share: a grid over the rows of one SELECT (rows held whole),
// "&OK" / double click / Enter to choose, "&Cancela" / Escape to give up, and a column named
// ROWID kept out of sight. TPesquisaFiltro adds the statement wrapping, the column filter with
// its operators and case options, and ordering by a title click, for TF_PesquisaGlobal2,
// TF_PesquisaGlobal5 and TF_PesquisaGlobal5Report.
//
// Filter values are always bound parameters: a value never becomes part of the statement text.
// Threads: UI thread.

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QVBoxLayout;

namespace tavro::ui {

class TModeloConsulta;

enum class pgStyle { pgSingle, pgWordSearch };

class TPesquisaGrade : public QDialog {
    Q_OBJECT
public:
    static inline constexpr char kColunaRowid[] = "ROWID";

    TModeloConsulta *Modelo() const { return FModelo; }
    QTableView *Grade() const { return FGrade; }
    QPushButton *B_OK() const { return FB_OK; }
    QPushButton *B_Cancela() const { return FB_Cancela; }

    // The statement the grid shows now, and its bound values.
    QString SqlAtual() const { return FSqlAtual; }
    QVariantMap ValoresAtuais() const { return FValoresAtuais; }

    // The row chosen in the grid (-1 when there is none).
    int LinhaEscolhida() const;
    // A column of a row: `campo` is a field name or a 1-based position.
    QVariant ValorLinha(int linha, const QVariant &campo) const;
    static bool EhPosicao(const QVariant &campo);

protected:
    explicit TPesquisaGrade(QWidget *parent);

    // Runs the statement with its values and shows the rows; raises on failure (the grid then
    // keeps its previous rows).
    void Executa(const QString &sql, const QVariantMap &valores);
    virtual void TituloClicado(int coluna) = 0;
    bool eventFilter(QObject *objeto, QEvent *evento) override;
    void changeEvent(QEvent *event) override;
    virtual void TraduzTextos();

    QVBoxLayout *FAreaFiltro = nullptr; // the filter panel of the derived dialog goes here
    QBoxLayout *FAreaBotoes = nullptr;  // buttons below the grid
    TModeloConsulta *FModelo = nullptr;
    QTableView *FGrade = nullptr;
    QPushButton *FB_OK = nullptr;
    QPushButton *FB_Cancela = nullptr;
    QString FSqlAtual;
    QVariantMap FValoresAtuais;
};

// Operators of the filter.
enum class OperadorPesquisa { Contendo, Iniciado, Finalizado, Igual, Menor, MenorIgual, Maior, MaiorIgual, Diferente };

class TPesquisaFiltro : public TPesquisaGrade {
    Q_OBJECT
public:
    // Marker lines of the wrapped statement.
    static inline constexpr char kMarcaWhere[] = "/* Clausula WHERE */";
    static inline constexpr char kMarcaOrderBy[] = "/* Clausula ORDER BY */";
    static inline constexpr char kParametroValor[] = "valor_pesquisa";

    QComboBox *Campos() const { return FCampos; }
    QComboBox *Operadores() const { return FOperadores; }
    QLineEdit *Texto() const { return FTexto; }
    QRadioButton *Maiusculas() const { return FMaiusculas; }
    QRadioButton *Minusculas() const { return FMinusculas; }
    QRadioButton *Identico() const { return FIdentico; }
    QPushButton *B_Pesquisar() const { return FB_Pesquisar; }

    // The statement as lines, with its markers.
    QStringList LinhasSql() const { return FLinhas; }

    // Filter by the chosen column, operator and text ("&Pesquisar" / "&Localizar", Enter).
    void PesquisarClick();
    // Order by a field (a grid title click).
    void OrdenaPor(const QString &campo);

    // Column name in double quotes, as an identifier (never a value).
    static QString Identificador(const QString &nome);
    // A column of the open result as the result spells it: the exact name, else the first that
    // matches without regard to case (callers name columns in upper case), else `nome` itself.
    QString ColunaResultado(const QString &nome) const;

protected:
    TPesquisaFiltro(QWidget *parent, const QList<OperadorPesquisa> &operadores, const QString &textoPesquisar);

    // Wraps the caller's statement, runs it and fills the filter panel (Open's common part).
    void PreparaPesquisa(const QString &sql, pgStyle estilo, const QVariant &defaultOperator,
                         const QVariant &defaultField, const QString &orderField = QString());
    // Lines of the wrapping: before and after the caller's statement.
    virtual QString AberturaSql() const { return QStringLiteral("SELECT * FROM ("); }
    virtual QString FechamentoSql() const { return QStringLiteral(") T"); }
    // Whether a column is offered in the filter's column list.
    virtual bool CampoOferecido(const QString &campo) const;
    // Extra condition after the predicate (the report variant's active/inactive rows); false
    // refuses the search.
    virtual bool CondicaoAdicional(QString &condicao);

    void TituloClicado(int coluna) override;
    void TraduzTextos() override;
    void reabre();

    QList<OperadorPesquisa> FListaOperadores;
    QString FTextoPesquisar;
    QStringList FLinhas;
    QVariantMap FValores;
    QWidget *FPainelFiltro = nullptr;
    QComboBox *FCampos = nullptr;
    QComboBox *FOperadores = nullptr;
    QLineEdit *FTexto = nullptr;
    QRadioButton *FMaiusculas = nullptr;
    QRadioButton *FMinusculas = nullptr;
    QRadioButton *FIdentico = nullptr;
    QPushButton *FB_Pesquisar = nullptr;
};

} // namespace tavro::ui
