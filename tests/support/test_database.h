#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tavro::test {

// Loads the run's database settings (PGHOST, PGPORT, PGUSER, TAVRO_SETTINGS) from the file named
// by TAVRO_TEST_ENV into the environment. Without that file the caller's own libpq settings stay.
void loadTestEnvironment();

// The administrator account of the test server (PGUSER of the run).
QString adminUser();

// A fresh database copied from the plant template for one suite, dropped at the end. While it
// lives, PGDATABASE names it, so anything that connects with the libpq defaults (the data module)
// lands on it.
class TestDatabase {
public:
    explicit TestDatabase(const QString &templateName = QStringLiteral("tavro_template"));
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QString name() const { return FName; }

    // Statements as the administrator on this database, for setting up cases and checking
    // what the code under test wrote.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant value(const QString &sql, const QVariantList &values = {}) const;
    QStringList column(const QString &sql, const QVariantList &values = {}) const;

private:
    QString FName;
    QString FAdmin; // QtSql connection name of the administrator's connection
};

// Output of a command run with the test environment (for psql, pg_dump, the loader).
QString runCommand(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

} // namespace tavro::test
