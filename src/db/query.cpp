#include "db/query.h"

#include "db/connection_registry.h"
#include "db/database_error.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace tavro::db {

Query::Query(const QString &alias)
    : Query(ConnectionRegistry::instance().database(alias), alias)
{
}

Query::Query(const QSqlDatabase &connection, const QString &alias)
    : FAlias(alias)
    , FDatabase(connection)
    , FQuery(connection)
{
    FQuery.setForwardOnly(true);
}

void Query::prepare(const QString &sql)
{
    FSql = sql;
    FPrepared = true;
    if (!FQuery.prepare(sql))
        fail(FQuery.lastError().text());
}

void Query::bind(const QString &name, const QVariant &value)
{
    const QString placeholder = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    FQuery.bindValue(placeholder, value);
}

void Query::exec()
{
    if (!FPrepared)
        throw DatabaseError(FAlias, FSql, QStringLiteral("Comando executado sem preparo"));
    if (!FQuery.exec())
        fail(FQuery.lastError().text());
}

void Query::execDirect(const QString &sql)
{
    FSql = sql;
    FPrepared = false;
    if (!FQuery.exec(sql))
        fail(FQuery.lastError().text());
}

bool Query::next()
{
    return FQuery.isActive() && FQuery.isSelect() && FQuery.next();
}

int Query::columnIndex(const QString &column) const
{
    // QSqlRecord::indexOf matches without regard to case, as the host's column access did.
    const int index = FQuery.record().indexOf(column);
    if (index < 0)
        throw DatabaseError(FAlias, FSql, QStringLiteral("Coluna %1 não encontrada").arg(column));
    return index;
}

QVariant Query::value(const QString &column) const
{
    return FQuery.value(columnIndex(column));
}

bool Query::isNull(const QString &column) const
{
    return FQuery.isNull(columnIndex(column));
}

QString Query::asString(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

double Query::asReal(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

qint64 Query::asInteger(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    // numeric columns arrive as doubles; an integer read of a fraction rounds
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

QDateTime Query::asDateTime(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QDateTime() : v.toDateTime();
}

QByteArray Query::asBytes(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QByteArray() : v.toByteArray();
}

void Query::fail(const QString &databaseText) const
{
    qCCritical(lcDb, "alias %s: statement failed: %s", qUtf8Printable(FAlias),
               qUtf8Printable(FSql.trimmed().section(QLatin1Char('\n'), 0, 0)));
    throw DatabaseError(FAlias, FSql, databaseText);
}

} // namespace tavro::db
