#pragma once

// The parameter vocabulary of layout statements: which job value each named parameter takes.

#include "labels/etiqueta.h"
#include "labels/layout.h"
#include "labels/parametros_etiqueta.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavro::db {
class Query;
}

namespace tavro::labels {

// The named parameters (":name") a statement declares, as written, each once, in the order of
// their first appearance. Read as the query layer reads them: a name is letters, digits and
// '_'; nothing inside quotes counts, nor a colon that follows another colon (a "::" cast).
QStringList ParametrosDeclarados(const QString &sql);

// The vocabulary entry for a parameter name (compared upper-cased) for this job and layout kind,
// with the job's raw value; nothing when the name is not one the kind knows. MAQUINA,
// CODIGO_EMPRESA, EMPRESA and EMPRESA_CONECTADA ask the database (alias "Data_Base").
std::optional<TParametrosEtiqueta> ParametroDoVocabulario(const QString &nome, const TEtiqueta &etiqueta,
                                                          TTipoLayout tipo,
                                                          int quantidadeEtiquetasInternas);

// The list for a ZPL template layout: every known parameter that the layout's own SQL declares,
// then one text parameter per row of the job's extra parameters (columns parametro and valor).
void PreencheParametrosZPL(TParametrosEtiquetaList &lista, const QString &sqlLayout,
                           const TEtiqueta &etiqueta, int quantidadeEtiquetasInternas);

// Binds a field-definition layout's data statement (already prepared on `q`): each known
// parameter it declares gets its type and the job's value, the others stay null. Returns the
// declared names with their bound values, in order. Raises TErroEtiqueta when a job value does
// not fit its parameter's type.
QList<QPair<QString, QVariant>> VinculaParametrosCampos(db::Query &q, const QString &sql,
                                                        const TEtiqueta &etiqueta);

} // namespace tavro::labels
