/*
 * Matches names against one pattern anchored at both ends, so a trailing newline fails too.
 */
#include "db/identifiers.h"

#include <QRegularExpression>

namespace tavro::db {

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Za-z_][A-Za-z0-9_$]*(\.[A-Za-z_][A-Za-z0-9_$]*)?\z)"));
    return pattern.match(name).hasMatch();
}

} // namespace tavro::db
