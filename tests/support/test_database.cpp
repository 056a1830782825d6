/*
 * Gives each test suite a throwaway PostgreSQL database and the means to query it. Settings are
 * loaded into the process environment first, because the QtSql connections set just a database and
 * a user and leave host and port to libpq. A short-lived connection to the postgres database
 * creates or drops the suite's own one, and a second, named connection stays open for the suite's
 * statements. SQL errors surface as exceptions carrying the statement and the driver's text.
 */
#include "test_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace tavro::test {

namespace {

QSqlQuery run(const QString &connection, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (values.isEmpty()) {
        // Without values the statement goes out unprepared, which CREATE and DROP DATABASE need:
        // PostgreSQL cannot prepare them.
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q;
    }
    if (!q.prepare(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    // Values bind by position, so the list must follow the order of the question marks.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q;
}

QString openAdmin(const QString &connection, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setDatabaseName(database);
    db.setUserName(adminUser());
    if (!db.open())
        throw std::runtime_error(("cannot connect as administrator: " + db.lastError().text()).toStdString());
    return connection;
}

void closeConnection(const QString &connection)
{
    {
        // The handle has to go out of scope before removeDatabase, or Qt warns that the connection
        // is still in use. The false keeps a closed connection from being reopened here.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace

void loadTestEnvironment()
{
    QFile file(qEnvironmentVariable("TAVRO_TEST_ENV"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype eq = line.indexOf('=');
        // Splits at the first equals sign, so A=b=c sets A to b=c; lines without one, or with
        // nothing before it, are skipped.
        if (eq > 0)
            qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
}

QString adminUser()
{
    loadTestEnvironment();
    return qEnvironmentVariable("PGUSER");
}

TestDatabase::TestDatabase(const QString &templateName)
{
    static std::atomic<int> counter{0};
    loadTestEnvironment();
    const QString suite = QString::fromLatin1(
        ::testing::UnitTest::GetInstance()->current_test_suite()
            ? ::testing::UnitTest::GetInstance()->current_test_suite()->name()
            : "suite");
    // The first database of suite Ordens in process 4242 is t_ordens_4242_1. Lower case matters:
    // PostgreSQL folds the unquoted name in CREATE DATABASE, while connecting takes it literally.
    FName = QStringLiteral("t_%1_%2_%3").arg(suite.toLower()).arg(getpid()).arg(++counter);

    const QString maker = openAdmin(QStringLiteral("admin_maker_") + FName, QStringLiteral("postgres"));
    // Names come from the test itself (suite, pid, counter), never from outside input.
    run(maker, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FName), {});
    if (templateName.isEmpty())
        run(maker, QStringLiteral("CREATE DATABASE %1").arg(FName), {});
    else
        run(maker, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(FName, templateName), {});
    // a database's own rights are not copied from its template: as the loader leaves a plant's
    run(maker, QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(FName), {});
    closeConnection(maker);

    FAdmin = openAdmin(QStringLiteral("admin_") + FName, FName);
    qputenv("PGDATABASE", FName.toUtf8());
}

TestDatabase::~TestDatabase()
{
    // PostgreSQL refuses to drop a database that has sessions; FORCE below ends those other code
    // left open.
    closeConnection(FAdmin);
    try {
        const QString dropper = openAdmin(QStringLiteral("admin_dropper_") + FName, QStringLiteral("postgres"));
        run(dropper, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FName), {});
        closeConnection(dropper);
    } catch (const std::exception &e) {
        // An exception leaving a destructor would end the program, so a failed drop is reported as
        // a test failure.
        ADD_FAILURE() << e.what();
    }
}

void TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    run(FAdmin, sql, values);
}

QVariant TestDatabase::value(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q = run(FAdmin, sql, values);
    // No row gives an invalid QVariant, which toInt() turns into 0.
    return q.next() ? q.value(0) : QVariant();
}

QStringList TestDatabase::column(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q = run(FAdmin, sql, values);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString runCommand(const QString &program, const QStringList &arguments, int *exitCode)
{
    loadTestEnvironment();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(120000);
    // A crashed program yields -1.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

} // namespace tavro::test
