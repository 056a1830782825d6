#pragma once

#include <QString>
#include <stdexcept>

namespace tavro::db {

// A failed statement or connection. The text names the alias, the statement (its first line,
// which carries the program tag when there is one) and the database's own message. Bound values
// never appear in it, so a password passed as a parameter cannot leak through an error.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString &alias, const QString &statement, const QString &databaseText);
    explicit DatabaseError(const QString &message);

    QString alias() const { return FAlias; }
    QString statement() const { return FStatement; }
    // The database's message as the server gave it (what the error dialog translates).
    QString databaseText() const { return FDatabaseText; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString FAlias;
    QString FStatement;
    QString FDatabaseText;
};

} // namespace tavro::db
