#pragma once

#include <QString>

namespace tavro::db {

// A plain ("lote_entrada") or qualified ("tavro_pcp.lote_entrada") SQL identifier: letters,
// digits, '_' and '$', not starting with a digit. Quotes, blanks, operators and ';' are refused,
// so a name placed into statement text can never change what the statement does.
bool isPlainIdentifier(const QString &name);

} // namespace tavro::db
