#pragma once

// The statements of the query layer on libpq's extended protocol, under the QtSql connection.
//
// QtSql's PostgreSQL driver sends each prepared statement as PREPARE, EXECUTE (with the values
// written into the statement text) and DEALLOCATE: three round trips, a fresh plan every time,
// and every bound value in the server's view of the statement (and in its log when a statement
// fails). Here a statement is parsed once per connection under a name of its own and executed
// with its values bound through the protocol: one round trip, and no value ever inside the text.
//
// The connection is the driver's own PGconn (QSqlDriver::handle()), so a session the host
// opened and handed over is used exactly as it is. The values read back and the values bound
// mean what they meant through the driver: each placeholder becomes its own $n, its type is
// what the server infers from the text, and values are written as the driver's literals would
// have been converted to that type.

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QSharedPointer>

#include <memory>
#include <vector>

class QSqlDatabase;
struct pg_conn;
struct pg_result;

namespace tavro::db::pg {

using Connection = pg_conn;
using Result = pg_result;

// The open PGconn under a QtSql connection; nullptr when it is not an open PostgreSQL one.
Connection *connectionOf(const QSqlDatabase &database);

// A statement with named colon placeholders (":id_linha") written with positional ones ($1..).
// Every occurrence gets its own number, as QtSql numbered them; `names` holds the placeholder
// (with its colon) of each number. A name starts with a letter or "_"; a colon after a colon
// ("::varchar"), before a digit (a slice "[1:2]") and inside quotes, quoted names, comments and
// dollar-quoted bodies is left alone.
struct PositionalSql {
    QByteArray text;
    QStringList names;
};
PositionalSql toPositional(const QString &sql);

// Columns of a result, looked up by name without regard to case (first match wins, as
// QSqlRecord::indexOf did).
struct Columns {
    struct Column {
        QString name;
        unsigned int type = 0; // server type oid
        int size = 0;          // PQfsize
        int modifier = -1;     // PQfmod
    };
    std::vector<Column> list;
    QHash<QString, int> byName; // key: case-folded name

    static QSharedPointer<const Columns> of(const Result *result);
    int indexOf(const QString &name) const;
};

// One statement parsed on one connection.
struct Statement {
    QByteArray name;
    QStringList placeholders;           // placeholder of $1, $2, ...
    std::vector<unsigned int> types;    // inferred type of $1, $2, ...
    QSharedPointer<const Columns> columns;
};

// Statements already parsed, per connection. A connection is known by its PGconn and its
// server process: a new connection at a recycled address starts with nothing. Threads: any;
// one connection is used by one thread at a time.
class StatementCache {
public:
    // The statement for `sql` on `connection`, parsed and described on first use. On failure
    // returns nullptr and sets `error` (the database's message as QtSql composed it).
    static QSharedPointer<const Statement> prepare(Connection *connection, const QString &sql, QString *error);
    // Drops one statement (the server lost it, or its plan no longer fits the tables).
    static void discard(Connection *connection, const QString &sql);
    // Forgets every statement of a connection that is about to close.
    static void forget(Connection *connection);
    // Statements known for a connection (for tests and figures).
    static int count(Connection *connection);
};

// Waits out and drops a result the driver left pending on the connection (a forward-only
// QSqlQuery still reading): the next statement would otherwise be refused. The driver drops
// such rows itself when another statement runs.
void discardPending(Connection *connection);

// A value of a result as the driver returned it: the type follows the column's server type
// (int8 -> qlonglong/qulonglong, int2/int4 -> int, numeric/float -> double, date, time,
// timestamp -> local date-time, bytea -> bytes, anything else text); a null is a null of that type.
QMetaType metaTypeOf(unsigned int type);
QVariant value(const Result *result, int row, int column);
// The columns of a result as QSqlRecord, with the row's values when `row` >= 0.
QSqlRecord record(const Result *result, const Columns &columns, int row);

// The database's message of a failed statement, composed as QtSql composed it:
// "<server message>(<SQLSTATE>) QPSQL: <driverText>".
QString errorText(Connection *connection, const Result *result, const char *driverText);
QByteArray sqlState(const Result *result);

// A value to bind, written for the parameter's inferred type.
struct Parameter {
    QByteArray data;
    bool null = true;
    bool binary = false;
};
// Writes `value` for a parameter of server type `type`. Returns false with `problem` set when
// the value cannot be sent (a text with a NUL character).
bool encode(const QVariant &value, unsigned int type, Connection *connection, Parameter *out, QString *problem);

} // namespace tavro::db::pg
