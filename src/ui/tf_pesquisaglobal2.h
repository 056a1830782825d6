#pragma once

#include "ui/pesquisa_base.h"

namespace tavro::ui {

// Lookup over any SELECT: filter by one column, pick a row, get one column's value.
class TF_PesquisaGlobal2 : public TPesquisaFiltro {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);

    // Wraps and runs the statement, shows the dialog modally; the value of column `ResultField`
    // (1-based position, or a name) of the chosen row, null on cancel.
    QVariant Open(const QString &sql, const QVariant &ResultField, pgStyle Style = pgStyle::pgWordSearch,
                  const QVariant &DefaultOperator = QVariant(), const QVariant &DefaultField = QVariant());

    // Open's parts, for callers that drive the dialog themselves.
    void Prepara(const QString &sql, pgStyle Style, const QVariant &DefaultOperator, const QVariant &DefaultField);
    QVariant Resultado(const QVariant &ResultField) const;
};

extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;

} // namespace tavro::ui
