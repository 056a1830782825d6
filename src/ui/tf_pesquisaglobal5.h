#pragma once

#include "ui/pesquisa_base.h"

namespace tavro::ui {

// As TF_PesquisaGlobal2, with an initial sort column; a ROWID column is not offered as a filter.
class TF_PesquisaGlobal5 : public TPesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);

    QVariant Open(const QString &sql, const QVariant &ResultField, pgStyle Style = pgStyle::pgWordSearch,
                  const QVariant &DefaultOperator = QVariant(), const QVariant &DefaultField = QVariant(),
                  const QString &OrderField = QString());

    void Prepara(const QString &sql, pgStyle Style, const QVariant &DefaultOperator, const QVariant &DefaultField,
                 const QString &OrderField);
    QVariant Resultado(const QVariant &ResultField) const;

protected:
    TF_PesquisaGlobal5(QWidget *parent, bool relatorio);
    bool CampoOferecido(const QString &campo) const override;
};

extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;

} // namespace tavro::ui
