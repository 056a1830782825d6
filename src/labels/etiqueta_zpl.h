#pragma once

// ZPL template layouts: the label's finished ZPL text per printer resolution, with the values of
// the layout statement's row merged into its placeholders.

#include "labels/parametros_etiqueta.h"

#include <QSqlRecord>
#include <QString>

namespace tavro::labels {

// One merged copy of the template for a result row. For each column in order: when the text holds
// "<<" + name + ">>" in exactly that case, every occurrence of it in any case becomes the value's
// text; then the same for "<<UNICODE " + name + ">>" with the value decoded from hex digits of
// UTF-16LE text. Replacements are literal, whatever characters the names or values hold.
QString MesclaModeloZPL(const QString &modelo, const QSqlRecord &registro);

// Prints a ZPL template layout: one merged copy per row of its statement, each sent to the port
// (EnviaImpressoraPorta) and stamped as a use of the layout. `sqlSubstituto` (when not blank)
// replaces the layout's statement, `resolucaoSubstituta` (when not empty) the station's printer
// resolution. Every parameter the statement declares must be in the list. Returns true after the
// last row (also when there is none or the resolution selects no template); every failure raises
// an error whose text is the message for the operator (TErroEtiqueta, db::DatabaseError).
bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList &lista, const QString &porta, const QString &sqlSubstituto,
                        const QString &resolucaoSubstituta, double idLayout);

} // namespace tavro::labels
