#pragma once

#include "ui/tf_pesquisaglobal5.h"

#include <QStringList>

#include <optional>

namespace tavro::ui {

// What the caller fills before TF_PesquisaGlobal5Report::Open.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField;     // 1-based position or name of the column returned
    QVariant DefaultField;    // 1-based position in the filter's column list
    QVariant DefaultOperator; // 1-based position in the operator list
    QString nomeCampoAtivo;   // column that tells active (1) from inactive (0) rows; empty: none
    pgStyle Style = pgStyle::pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

// The report variant: active/inactive filter and, when asked, several rows marked in a
// selection column; the result is the list of the result column's values.
class TF_PesquisaGlobal5Report : public TF_PesquisaGlobal5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    // The values of the result column of every marked row (or of the chosen row when none is
    // marked or multiple selection is off); no list on cancel.
    std::optional<QStringList> Open();

    void Prepara();
    QStringList Resultado() const;

    QCheckBox *Ativos() const { return FAtivos; }
    QCheckBox *Inativos() const { return FInativos; }
    QPushButton *SelecionarTodos() const { return FSelecionarTodos; }
    QPushButton *DesmarcarTodos() const { return FDesmarcarTodos; }
    QPushButton *InverterSelecao() const { return FInverterSelecao; }

protected:
    QString AberturaSql() const override { return QStringLiteral("SELECT T.*  FROM ("); }
    QString FechamentoSql() const override { return QStringLiteral(") T "); }
    bool CondicaoAdicional(QString &condicao) override;
    void TraduzTextos() override;

private:
    QCheckBox *FAtivos = nullptr;
    QCheckBox *FInativos = nullptr;
    QPushButton *FSelecionarTodos = nullptr;
    QPushButton *FDesmarcarTodos = nullptr;
    QPushButton *FInverterSelecao = nullptr;
};

extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;

} // namespace tavro::ui
