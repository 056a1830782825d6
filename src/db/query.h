#pragma once

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery> // kept for the files that reached QSqlQuery through this one
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <QSharedPointer>

#include <memory>

struct pg_result;

namespace tavro::db {

namespace pg {
struct Columns;
struct Statement;
} // namespace pg

inline const QString kDataBase = QStringLiteral("Data_Base");

// One statement on one connection: fixed SQL text with named colon parameters (":id_linha"),
// values always bound, columns read by name. Every failure raises DatabaseError naming the
// alias and the statement with the database's message; bound values are never part of it.
//
// Statements are PostgreSQL text with the meaning of the host's Oracle statements:
//   SYSDATE -> LOCALTIMESTAMP(0) (the session runs in the station's time zone)
//   USER -> session_user (current_user names the application role once it is enabled)
//   NVL -> coalesce; DECODE -> CASE; outer join (+) -> LEFT JOIN; ROWNUM <= n -> LIMIT n
//   trunc(date) -> date_trunc('day', x); seq.NEXTVAL -> nextval('schema.seq'); FROM DUAL -> no FROM
//   PL/SQL blocks -> SELECT of the package function (pkg_x.f(...)); package variables -> set_config
// A placeholder whose type the server cannot infer needs a cast (":x::varchar IS NULL"), and an
// empty text is not null: bind a null QVariant where the host relied on '' being null.
//
// A statement is parsed once per connection and kept there (db/pg_protocol.h): preparing the
// same text again, on any Query of that connection, costs nothing, and exec() is one round trip
// with the values bound through the protocol, never written into the statement. A text value
// holding a NUL character is refused with a DatabaseError naming the parameter.
//
// A Query belongs to the thread that created it (its connection is that thread's, see
// ConnectionRegistry) and is meant to live for one statement or a few. Its rows are read whole
// when it executes, so other statements may run on the connection while they are read.
class Query {
public:
    // Resolves the alias for the calling thread.
    explicit Query(const QString &alias = kDataBase);
    // On a connection the caller already holds (session set-up runs before the alias resolves).
    Query(const QSqlDatabase &connection, const QString &alias);

    // Prepares a statement with named parameters; bind, then exec().
    void prepare(const QString &sql);
    // Binds a parameter; the name may be given with or without its colon. A null QVariant binds
    // SQL null; a typed null (QVariant(QMetaType::fromType<double>())) does as well.
    void bind(const QString &name, const QVariant &value);
    void exec();

    // Runs a statement that has no parameters and cannot be prepared (SET, DO, ...).
    void execDirect(const QString &sql);

    // Forward-only reading.
    bool next();

    QVariant value(const QString &column) const;
    // Position of a column (raises when there is none), and a value by position: for loops over
    // many rows, the name is looked up once.
    int column(const QString &name) const;
    QVariant value(int column) const;
    bool isNull(const QString &column) const;
    // Null-converting reads: null becomes empty text, 0 or an invalid date-time.
    QString asString(const QString &column) const;
    double asReal(const QString &column) const;
    qint64 asInteger(const QString &column) const;
    QDateTime asDateTime(const QString &column) const;
    QByteArray asBytes(const QString &column) const;

    // The columns, with the current row's values when positioned on one.
    QSqlRecord record() const;
    // The columns the prepared statement returns, as record() gives them before the first row,
    // known from its parsing: nothing is run. Empty when it returns no rows.
    QSqlRecord describedRecord() const;
    int rowsAffected() const;
    QString alias() const { return FAlias; }
    QString sql() const { return FSql; }

private:
    pg_result *run(bool prepared);
    void take(pg_result *result, bool prepared);
    [[noreturn]] void fail(const QString &databaseText) const;

    QString FAlias;
    QSqlDatabase FDatabase;
    QString FSql;
    bool FPrepared = false;
    QSharedPointer<const pg::Statement> FStatement;
    QHash<QString, QVariant> FBound; // key: placeholder with its colon
    QSharedPointer<pg_result> FResult;
    QSharedPointer<const pg::Columns> FColumns; // of FResult
    int FRow = -1;
    int FRows = 0;
};

} // namespace tavro::db
