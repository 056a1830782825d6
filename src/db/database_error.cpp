/*
 * Builds the exception text for a failed statement or connection. The three-part constructor runs
 * compose, which adds the alias and firstLine's shortened statement below the database's message;
 * the other takes a finished message.
 */
#include "db/database_error.h"

namespace tavro::db {

namespace {

QString firstLine(const QString &statement)
{
    const QString trimmed = statement.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? trimmed : trimmed.left(end).trimmed();
    // A 121-character line keeps 117 characters plus "...", 120 in all.
    if (line.size() > 120)
        line = line.left(117) + QStringLiteral("...");
    return line;
}

QString compose(const QString &alias, const QString &statement, const QString &databaseText)
{
    QString text = databaseText.trimmed();
    // The two-argument arg fills both places in one pass, so "%1" inside a statement stays text.
    if (!alias.isEmpty() || !statement.isEmpty())
        text += QStringLiteral("\n[%1] %2").arg(alias, firstLine(statement));
    return text;
}

} // namespace

DatabaseError::DatabaseError(const QString &alias, const QString &statement, const QString &databaseText)
    : std::runtime_error(compose(alias, statement, databaseText).toStdString())
    , FAlias(alias)
    , FStatement(statement)
    , FDatabaseText(databaseText.trimmed())
{
}

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
    , FDatabaseText(message)
{
}

} // namespace tavro::db
