#pragma once

// ZPL template layouts: the label's finished ZPL text per printer resolution, with the values of
// the layout statement's row merged into its placeholders.

#include "labels/parametros_etiqueta.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace tavro::labels {

// One merged copy of the template for a result row: every placeholder "<<" + name + ">>" becomes
// the text of the column of that name, and "<<UNICODE " + name + ">>" the column's value decoded
// from hex digits of UTF-16LE text. Names match without regard to case (an unquoted alias comes
// back from PostgreSQL in lower case). The template is read once: values are never merged
// further. Placeholders no column fills stay as they are and are listed in `naoPreenchidos`.
QString MesclaModeloZPL(const QString &modelo, const QSqlRecord &registro, QStringList *naoPreenchidos = nullptr);

// Prints a ZPL template layout: one merged copy per row of its statement, each sent to the port
// (EnviaImpressoraPorta) and stamped as a use of the layout. `sqlSubstituto` (when not blank)
// replaces the layout's statement, `resolucaoSubstituta` (when not empty) the station's printer
// resolution. Every parameter the statement declares must be in the list, and every placeholder
// of the template must be filled by a column (else nothing is sent). Returns true after the
// last row (also when there is none or the resolution selects no template); every failure raises
// an error whose text is the message for the operator (TErroEtiqueta, db::DatabaseError).
bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList &lista, const QString &porta, const QString &sqlSubstituto,
                        const QString &resolucaoSubstituta, double idLayout);

} // namespace tavro::labels
