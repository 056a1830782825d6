/*
 * Filter lookup with its own operator order, an optional initial sort column and no ROWID among
 * the filter fields. Open prepares the search, shows the dialog and reads the chosen row, and a
 * second constructor lets a derived dialog reuse the setup.
 */
#include "ui/tf_pesquisaglobal5.h"

#include "ui/ganchos.h"

namespace tavro::ui {

TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;

namespace {

// The order matters to callers: the report dialog takes DefaultOperator as a 1-based position in
// this list, so 1 is Iniciado and 3 is Contendo.
QList<OperadorPesquisa> operadores5()
{
    return {OperadorPesquisa::Iniciado, OperadorPesquisa::Finalizado, OperadorPesquisa::Contendo,
            OperadorPesquisa::Igual,    OperadorPesquisa::Menor,      OperadorPesquisa::MenorIgual,
            OperadorPesquisa::Maior,    OperadorPesquisa::MaiorIgual, OperadorPesquisa::Diferente};
}

} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : TF_PesquisaGlobal5(parent, false)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
}

// The bool only tells this overload from the public one and its value is not read. Derived dialogs
// come in here and set their own object name.
TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent, bool)
    : TPesquisaFiltro(parent, operadores5(),
                      QStringLiteral(QT_TRANSLATE_NOOP("tavro::ui::TPesquisaFiltro", "&Localizar")))
{
}

// Compares without regard to case, so rowid and ROWID are both left out of the filter fields.
bool TF_PesquisaGlobal5::CampoOferecido(const QString &campo) const
{
    return campo.compare(QLatin1String(kColunaRowid), Qt::CaseInsensitive) != 0;
}

void TF_PesquisaGlobal5::Prepara(const QString &sql, pgStyle Style, const QVariant &DefaultOperator,
                                 const QVariant &DefaultField, const QString &OrderField)
{
    PreparaPesquisa(sql, Style, DefaultOperator, DefaultField, OrderField);
}

QVariant TF_PesquisaGlobal5::Resultado(const QVariant &ResultField) const
{
    return ValorLinha(LinhaEscolhida(), ResultField);
}

QVariant TF_PesquisaGlobal5::Open(const QString &sql, const QVariant &ResultField, pgStyle Style,
                                  const QVariant &DefaultOperator, const QVariant &DefaultField,
                                  const QString &OrderField)
{
    Prepara(sql, Style, DefaultOperator, DefaultField, OrderField);
    if (ExecutaModal(*this) != QDialog::Accepted)
        return QVariant();
    return Resultado(ResultField);
}

} // namespace tavro::ui
