/*
 * Gives the filter lookup of TPesquisaFiltro its operators and button caption, and wraps it in a
 * modal call: Open prepares the search, shows the dialog and reads the requested column of the
 * chosen row.
 */
#include "ui/tf_pesquisaglobal2.h"

#include "ui/ganchos.h"

namespace tavro::ui {

TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;

// Contendo comes first here, while TF_PesquisaGlobal5 begins with Iniciado, so a position in one
// list does not fit the other. The caption is only marked for translation under the base's context
// and is passed on in its source form.
TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : TPesquisaFiltro(parent,
                      {OperadorPesquisa::Contendo, OperadorPesquisa::Iniciado, OperadorPesquisa::Finalizado,
                       OperadorPesquisa::Igual, OperadorPesquisa::Menor, OperadorPesquisa::MenorIgual,
                       OperadorPesquisa::Maior, OperadorPesquisa::MaiorIgual, OperadorPesquisa::Diferente},
                      QStringLiteral(QT_TRANSLATE_NOOP("tavro::ui::TPesquisaFiltro", "&Pesquisar")))
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
}

void TF_PesquisaGlobal2::Prepara(const QString &sql, pgStyle Style, const QVariant &DefaultOperator,
                                 const QVariant &DefaultField)
{
    PreparaPesquisa(sql, Style, DefaultOperator, DefaultField);
}

QVariant TF_PesquisaGlobal2::Resultado(const QVariant &ResultField) const
{
    return ValorLinha(LinhaEscolhida(), ResultField);
}

// Returns before reading any row when the dialog is not accepted, so cancel gives a null value
// even if a row was selected.
QVariant TF_PesquisaGlobal2::Open(const QString &sql, const QVariant &ResultField, pgStyle Style,
                                  const QVariant &DefaultOperator, const QVariant &DefaultField)
{
    Prepara(sql, Style, DefaultOperator, DefaultField);
    if (ExecutaModal(*this) != QDialog::Accepted)
        return QVariant();
    return Resultado(ResultField);
}

} // namespace tavro::ui
