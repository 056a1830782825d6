/*
 * Runs one statement at a time over libpq and keeps its whole result in memory for reading.
 * prepare() gets a parsed statement from the per-connection cache, bind() collects values by
 * placeholder, and exec() sends them through run() and hands the result to take(), which resets
 * the row position. next() must then be called before values are read. execDirect() skips the
 * cache and the bindings but ends in the same take(). Database errors leave through fail(), which
 * logs and throws.
 */
#include "db/query.h"

#include "db/connection_registry.h"
#include "db/database_error.h"
#include "db/pg_protocol.h"

#include <QLoggingCategory>
#include <QSqlError>

#include <libpq-fe.h>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace tavro::db {

namespace {

const QString kSemConexao = QStringLiteral("Conexão com o banco de dados fechada");

// The server no longer has the statement (DEALLOCATE ALL, a reset session), or the tables under
// a cached plan changed its result: parse it again and run it once more.
bool parseAgain(const QByteArray &state)
{
    // 26000 is an unknown statement name and 0A000 is "feature not supported", which PostgreSQL
    // also reports when a cached plan's result type changed. A statement that is truly unsupported
    // is therefore tried twice and fails with the second error.
    return state == "26000" || state == "0A000";
}

} // namespace

Query::Query(const QString &alias)
    : Query(ConnectionRegistry::instance().database(alias), alias)
{
}

Query::Query(const QSqlDatabase &connection, const QString &alias)
    : FAlias(alias)
    , FDatabase(connection)
{
}

void Query::prepare(const QString &sql)
{
    FSql = sql;
    FPrepared = true;
    FStatement.reset();
    // Earlier bindings are dropped here, so bind() has to follow prepare(). To run the same text
    // again with other values, bind and exec again without preparing.
    FBound.clear();
    FResult.reset();
    FColumns.reset();
    FRow = -1;
    FRows = 0;
    pg::Connection *connection = pg::connectionOf(FDatabase);
    if (!connection)
        fail(kSemConexao);
    QString error;
    FStatement = pg::StatementCache::prepare(connection, sql, &error);
    if (!FStatement)
        fail(error);
}

void Query::bind(const QString &name, const QVariant &value)
{
    // Keys carry the colon because the statement's placeholder list does: "id" and ":id" reach the
    // same entry, and binding a name again replaces its value.
    FBound.insert(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name, value);
}

// The returned result belongs to the caller, which must pass it to take() or PQclear it.
pg_result *Query::run(bool prepared)
{
    pg::Connection *connection = pg::connectionOf(FDatabase);
    if (!connection)
        fail(kSemConexao);
    pg::discardPending(connection);
    if (!prepared)
        return PQexec(connection, FSql.toUtf8().constData());

    // Empty when exec() has just discarded a lost statement, or when an earlier prepare() failed.
    if (!FStatement) {
        QString error;
        FStatement = pg::StatementCache::prepare(connection, FSql, &error);
        if (!FStatement)
            fail(error);
    }
    const int count = static_cast<int>(FStatement->placeholders.size());
    // Sized once and never grown: `values` holds pointers into these buffers, which must stay put
    // until PQexecPrepared returns.
    std::vector<pg::Parameter> parameters(count);
    std::vector<const char *> values(count);
    std::vector<int> lengths(count);
    std::vector<int> formats(count);
    for (int i = 0; i < count; ++i) {
        // A name used twice in the text has two positions here, and both take the same bound
        // value. Bound names that the text lacks are never looked up.
        const QString &placeholder = FStatement->placeholders.at(i);
        const unsigned int type = i < static_cast<int>(FStatement->types.size()) ? FStatement->types[i] : 0;
        QString problem;
        if (!pg::encode(FBound.value(placeholder), type, connection, &parameters[i], &problem))
            throw DatabaseError(FAlias, FSql, QStringLiteral("O valor do parâmetro %1 %2").arg(placeholder, problem));
        // A null pointer is how libpq marks SQL null; an empty text keeps a valid pointer and
        // stays distinct from it.
        values[i] = parameters[i].null ? nullptr : parameters[i].data.constData();
        lengths[i] = static_cast<int>(parameters[i].data.size());
        formats[i] = parameters[i].binary ? 1 : 0;
    }
    // The final 0 asks for all result columns in text format, whatever format the parameters use.
    return PQexecPrepared(connection, FStatement->name.constData(), count, values.data(), lengths.data(),
                          formats.data(), 0);
}

void Query::take(pg_result *result, bool prepared)
{
    // From here the result is freed with its last shared pointer, so later failures cannot leak
    // it.
    FResult.reset(result, &PQclear);
    const ExecStatusType status = PQresultStatus(result);
    FRow = -1;
    FRows = status == PGRES_TUPLES_OK ? PQntuples(result) : 0;
    if (status == PGRES_TUPLES_OK)
        FColumns = prepared && FStatement ? FStatement->columns : pg::Columns::of(result);
    else
        FColumns.reset();
}

void Query::exec()
{
    if (!FPrepared)
        throw DatabaseError(FAlias, FSql, QStringLiteral("Comando executado sem preparo"));
    pg_result *result = run(true);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        pg::Connection *connection = pg::connectionOf(FDatabase);
        // The retry needs an idle connection: inside a transaction block the error has already
        // aborted the transaction, and a second run would be refused too.
        if (connection && parseAgain(pg::sqlState(result)) && PQtransactionStatus(connection) == PQTRANS_IDLE) {
            PQclear(result);
            pg::StatementCache::discard(connection, FSql);
            // Without this reset run() would send the discarded name again instead of parsing
            // anew.
            FStatement.reset();
            result = run(true);
            status = PQresultStatus(result);
        }
    }
    // Taken before the status is judged, so the result is owned when fail() throws and still
    // readable for errorText.
    take(result, true);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(pg::errorText(pg::connectionOf(FDatabase), result, "Unable to create query"));
}

void Query::execDirect(const QString &sql)
{
    FSql = sql;
    FPrepared = false;
    FStatement.reset();
    FBound.clear();
    pg_result *result = run(false);
    take(result, false);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(pg::errorText(pg::connectionOf(FDatabase), result, "Unable to create query"));
}

bool Query::next()
{
    // With two rows FRow goes -1, 0, 1, 2; the call that reaches 2 returns false, and this guard
    // keeps it there on further calls.
    if (!FResult || FRow >= FRows)
        return false;
    ++FRow;
    return FRow < FRows;
}

int Query::column(const QString &name) const
{
    // Without regard to case, as the host's column access did.
    const int index = FColumns ? FColumns->indexOf(name) : -1;
    if (index < 0)
        throw DatabaseError(FAlias, FSql, QStringLiteral("Coluna %1 não encontrada").arg(name));
    return index;
}

QVariant Query::value(int column) const
{
    // Off a row, or with a position out of range, the answer is an invalid QVariant rather than an
    // error.
    if (!FResult || FRow < 0 || FRow >= FRows || column < 0 || column >= PQnfields(FResult.get()))
        return QVariant();
    return pg::value(FResult.get(), FRow, column);
}

QVariant Query::value(const QString &column) const
{
    return value(this->column(column));
}

bool Query::isNull(const QString &column) const
{
    // The name is resolved first, so a misspelt column raises even when no row is current.
    const int index = this->column(column);
    if (!FResult || FRow < 0 || FRow >= FRows)
        return true;
    return PQgetisnull(FResult.get(), FRow, index);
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
    // int8 values stay integers and keep digits a double would lose beyond 2^53; a double such as
    // 2.5 gives 3.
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

QSqlRecord Query::record() const
{
    if (!FResult || !FColumns)
        return QSqlRecord();
    // Passing -1 yields the columns without values, before the first row and after the last.
    return pg::record(FResult.get(), *FColumns, FRow >= 0 && FRow < FRows ? FRow : -1);
}

QSqlRecord Query::describedRecord() const
{
    if (!FStatement || !FStatement->columns)
        return QSqlRecord();
    return pg::record(nullptr, *FStatement->columns, -1);
}

int Query::rowsAffected() const
{
    if (!FResult)
        return -1;
    // Commands that report no count give an empty text, hence 0; -1 means that no result is held.
    return QByteArray(PQcmdTuples(FResult.get())).toInt();
}

void Query::fail(const QString &databaseText) const
{
    // Only the first line of the statement is logged; the exception carries the full text.
    qCCritical(lcDb, "alias %s: statement failed: %s", qUtf8Printable(FAlias),
               qUtf8Printable(FSql.trimmed().section(QLatin1Char('\n'), 0, 0)));
    throw DatabaseError(FAlias, FSql, databaseText);
}

} // namespace tavro::db
