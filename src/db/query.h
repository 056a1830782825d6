#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace tavro::db {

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
// A Query belongs to the thread that created it (its connection is that thread's, see
// ConnectionRegistry) and is meant to live for one statement or a few.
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
    bool isNull(const QString &column) const;
    // Null-converting reads: null becomes empty text, 0 or an invalid date-time.
    QString asString(const QString &column) const;
    double asReal(const QString &column) const;
    qint64 asInteger(const QString &column) const;
    QDateTime asDateTime(const QString &column) const;
    QByteArray asBytes(const QString &column) const;

    QSqlRecord record() const { return FQuery.record(); }
    int rowsAffected() const { return FQuery.numRowsAffected(); }
    QString alias() const { return FAlias; }
    QString sql() const { return FSql; }

private:
    int columnIndex(const QString &column) const;
    [[noreturn]] void fail(const QString &databaseText) const;

    QString FAlias;
    QSqlDatabase FDatabase;
    QSqlQuery FQuery;
    QString FSql;
    bool FPrepared = false;
};

} // namespace tavro::db
