// Opening the station's own connection, its session steps, and connections per thread.

#include "db/connection_pool.h"
#include "db/connection_registry.h"
#include "db/connection_state.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "host/configuracao_banco.h"
#include "host/datamodule_library.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <memory>
#include <thread>

using tavro::TDataModule_Library;
using tavro::db::DatabaseError;
using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

// Gives one column of the first row as text. The result of next() isn't looked at, so callers pass
// statements that return a row. A failing statement throws out of here to the test.
QString one(const QString &sql, const QString &column)
{
    Query q;
    q.prepare(sql);
    q.exec();
    q.next();
    return q.asString(column);
}

// A settings file of our own, copied from the run's and changed, restored at the end.
class ScopedSettings {
public:
    // Copies the run's settings key by key and then lays the changes over them, so a key in
    // changes wins over the copied one. An empty map gives a plain copy, useful when only the
    // permissions matter.
    explicit ScopedSettings(const QMap<QString, QString> &changes, QFileDevice::Permissions permissions =
                                                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)
    {
        original = qEnvironmentVariable("TAVRO_SETTINGS");
        const QString path = dir.filePath(QStringLiteral("producao.conf"));
        {
            // The inner block ends the life of both QSettings before anything else happens. The
            // destructor of the second one writes its pending keys to disk, so the file exists
            // when its permissions are set and when the variable starts to point at it.
            QSettings from(original, QSettings::IniFormat);
            QSettings to(path, QSettings::IniFormat);
            for (const QString &key : from.allKeys())
                to.setValue(key, from.value(key));
            for (auto it = changes.begin(); it != changes.end(); ++it)
                to.setValue(it.key(), it.value());
        }
        QFile::setPermissions(path, permissions);
        qputenv("TAVRO_SETTINGS", path.toUtf8());
    }
    // The destructor body runs before the members are destroyed, so the variable names the
    // original file again before QTemporaryDir deletes the folder holding the copy.
    ~ScopedSettings() { qputenv("TAVRO_SETTINGS", original.toUtf8()); }

private:
    QTemporaryDir dir;
    QString original;
};

// Reads whichever file the variable names at the moment of the call, so inside the life of a
// ScopedSettings it gives the password from the copy.
QString loginPassword()
{
    return tavro::LeArquivoConfiguracao(qEnvironmentVariable("TAVRO_SETTINGS")).value(QStringLiteral("database/password"));
}

// One database serves the whole suite. A test that changes the database itself, or the environment
// variables that lead to it, has to put things back before it ends, or the tests after it fail.
class Connections : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(); }
    static void TearDownTestSuite() { delete db; }
    static TestDatabase *db;
};

TestDatabase *Connections::db = nullptr;

TEST_F(Connections, AfterConnectEnablesRoleAndCompany)
{
    TDataModule_Library dm;
    // With 'USAGE', pg_has_role tells whether the role's privileges apply at once, without SET
    // ROLE; plain membership wouldn't be enough. The cast to text makes the boolean read as
    // "true".
    EXPECT_EQ(one(QStringLiteral("SELECT pg_has_role('tavro_user', 'USAGE')::text AS u"), QStringLiteral("u")),
              QStringLiteral("true"));
    EXPECT_NE(tavro::UsuarioAtual(), QStringLiteral("tavro_user"));
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 1);
    // The session has to take the zone of this process, not the server's default, so the expected
    // name comes from Qt's system zone id.
    EXPECT_EQ(one(QStringLiteral("SELECT current_setting('TimeZone') AS tz"), QStringLiteral("tz")),
              QString::fromUtf8(QTimeZone::systemTimeZoneId()));
}

// A standby reached first, or a database read-only while a failover is under way: the session is
// refused when it is set up, in words that make the station wait and try again.
TEST_F(Connections, ASessionThatCannotWriteIsRefusedAsALostConnection)
{
    const auto somenteLeitura = [](bool sim) {
        db->exec(sim ? QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET default_transaction_read_only = on',"
                                      " current_database()); END $$")
                     : QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I RESET default_transaction_read_only',"
                                      " current_database()); END $$"));
    };
    somenteLeitura(true);
    QString erro;
    // The refusal may come from the module's constructor or from the first statement, so both
    // stand inside the try. If neither throws, erro stays empty and the check on its text fails.
    try {
        TDataModule_Library dm;
        one(QStringLiteral("SELECT 1 AS um"), QStringLiteral("um"));
    } catch (const DatabaseError &e) {
        erro = e.message();
    }
    // Reset before the expectations and before the second module, which needs a writable session;
    // a read-only default left behind would also reach the later tests.
    somenteLeitura(false);
    EXPECT_TRUE(erro.contains(QStringLiteral("read-only transaction"))) << erro.toStdString();
    // The message has to be one that connectionLostText recognises, since a refusal worded
    // otherwise would not count as a lost connection.
    EXPECT_TRUE(tavro::db::connectionLostText(erro)) << erro.toStdString();
    TDataModule_Library dm;
    EXPECT_EQ(one(QStringLiteral("SELECT 1 AS um"), QStringLiteral("um")), QStringLiteral("1")) << "writable again";
}

TEST_F(Connections, DefaultCompanyFallsBackToOne)
{
    // A number is taken as it stands (7). An empty value, a value that isn't a number and a
    // missing line all give 1. The key is also found in lower case, hence 3.
    const struct {
        const char *line; // the DEFAULT COMPANY line, or null for none
        int company;
    } cases[] = {{"DEFAULT COMPANY=7", 7}, {"DEFAULT COMPANY=", 1}, {"DEFAULT COMPANY=abc", 1},
                 {"default company=3", 3}, {nullptr, 1}};
    for (const auto &c : cases) {
        TDataModule_Library dm;
        QStringList params = dm.Params();
        // Takes out the line the module started with, so the company can only come from the case's
        // own line. In the lower-case example, a remaining upper-case line could otherwise hide
        // whether the new one was read.
        params.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("DEFAULT COMPANY=")); });
        if (c.line)
            params << QString::fromLatin1(c.line);
        dm.SetParams(params);
        EXPECT_EQ(tavro::EmpresaAtual().toInt(), c.company) << (c.line ? c.line : "(none)");
    }
}

TEST_F(Connections, EachThreadGetsItsOwnSessionWithTheSameCompany)
{
    TDataModule_Library dm;
    // Any number but the fallback 1 would do: a thread that ignored the main thread's choice would
    // report 1 and be caught.
    dm.SetEmpresa(5);
    // The backend's process id identifies a server session, so comparing ids shows whether two
    // threads share a connection.
    const QString mainPid = one(QStringLiteral("SELECT pg_backend_pid() AS p"), QStringLiteral("p"));

    struct Seen {
        QString pid, role, error;
        int company = 0;
    };
    // Each thread writes only the element with its own index, and the main thread reads them after
    // join(), so no lock is needed.
    Seen seen[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop changes it while the threads start; the
        // array is captured by reference and outlives them, as they are joined below.
        threads[i] = std::thread([&seen, i] {
            // An exception that leaves a std::thread's function ends the whole program, so its
            // text is kept for the main thread to report.
            try {
                seen[i].pid = one(QStringLiteral("SELECT pg_backend_pid() AS p"), QStringLiteral("p"));
                seen[i].role = one(QStringLiteral("SELECT pg_has_role('tavro_user', 'USAGE')::text AS u"),
                                   QStringLiteral("u"));
                seen[i].company = tavro::EmpresaAtual().toInt();
            } catch (const std::exception &e) {
                seen[i].error = QString::fromUtf8(e.what());
            }
        });
    }
    for (auto &t : threads)
        t.join();

    for (const Seen &s : seen) {
        EXPECT_EQ(s.error, QString());
        EXPECT_EQ(s.company, 5);
        EXPECT_EQ(s.role, QStringLiteral("true"));
        EXPECT_NE(s.pid, mainPid);
    }
    EXPECT_NE(seen[0].pid, seen[1].pid);
    // the threads' connections went with their threads
    for (const QString &name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.contains(QStringLiteral("@thread"))) << name.toStdString();
    // The threads' sessions coming and going must leave the main thread's company as it was.
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 5);
}

// The order of the steps matters. Jobs run one after another, so at most one connection waits in
// the pool, and each step starts from the connection the step before left there or took away.
TEST_F(Connections, ShortLivedThreadsReuseReadyConnections)
{
    struct Seen {
        qint64 pid = 0;
        int company = 0;
        QString role, error;
    };
    // One job on a thread of its own, holding a lease as a label job does.
    const auto job = [](const QString &extra = QString()) {
        Seen s;
        // Both captures are references to things in the calling frame; join() before the return
        // keeps them alive for as long as the thread runs.
        std::thread([&s, &extra] {
            // Declared outside the try so that it outlives the statements, even when one throws.
            // It ends with the thread's function, before join() returns, so the pool can be
            // counted right after a job.
            tavro::db::ConnectionLease lease(QStringLiteral("data_base"));
            try {
                s.pid = one(QStringLiteral("SELECT pg_backend_pid() AS p"), QStringLiteral("p")).toLongLong();
                s.role = one(QStringLiteral("SELECT pg_has_role('tavro_user', 'USAGE')::text AS u"), QStringLiteral("u"));
                s.company = tavro::EmpresaAtual().toInt();
                // Runs last, after the values are read, so that whatever it leaves on the session,
                // such as an open BEGIN, is still there when the lease ends.
                if (!extra.isEmpty())
                    Query(QStringLiteral("data_base")).execDirect(extra);
            } catch (const std::exception &e) {
                s.error = QString::fromUtf8(e.what());
            }
        }).join();
        return s;
    };
    const QString alias = tavro::db::kDataBase;
    {
        // The inner block destroys the module before the final count of the pool.
        TDataModule_Library dm;
        dm.SetEmpresa(4);
        const Seen first = job();
        EXPECT_EQ(first.error, QString());
        EXPECT_EQ(tavro::db::PooledConnectionCount(alias), 1);
        const Seen second = job();
        EXPECT_EQ(second.pid, first.pid);
        EXPECT_EQ(second.company, 4);
        EXPECT_EQ(second.role, QStringLiteral("true"));

        // a job that leaves a transaction open does not give its connection back
        const Seen open = job(QStringLiteral("BEGIN"));
        // The job still got the waiting connection, as the equal id shows. Only afterwards, with
        // BEGIN left open, is that connection kept out of the pool, so the count falls from 1 to
        // 0.
        EXPECT_EQ(open.pid, first.pid);
        EXPECT_EQ(tavro::db::PooledConnectionCount(alias), 0);
        const Seen fresh = job();
        EXPECT_NE(fresh.pid, first.pid);
        EXPECT_EQ(fresh.company, 4);

        // one the server dropped while it waited is replaced, not handed out
        db->exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {fresh.pid});
        // pg_terminate_backend sends a signal and returns without waiting for the backend to end;
        // the pause gives it time to go before the next job asks for a connection.
        QThread::msleep(200);
        const Seen replaced = job();
        // The dead connection has to be noticed before the job's first statement, so the job
        // itself sees no error.
        EXPECT_EQ(replaced.error, QString());
        EXPECT_NE(replaced.pid, fresh.pid);

        // a new company: the waiting connections had the old one
        dm.SetEmpresa(6);
        // The connection of the last job was waiting until this call, so the pool is emptied by
        // SetEmpresa itself and not by the next job.
        EXPECT_EQ(tavro::db::PooledConnectionCount(alias), 0);
        EXPECT_EQ(job().company, 6);
        EXPECT_EQ(tavro::db::PooledConnectionCount(alias), 1);
    }
    // the module's end closes what waits in the pool
    EXPECT_EQ(tavro::db::PooledConnectionCount(alias), 0);
    for (const QString &name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.contains(QStringLiteral("@thread"))) << name.toStdString();
}

TEST_F(Connections, AliasesAreCaseInsensitiveAndUnknownOnesFail)
{
    TDataModule_Library dm;
    Query upper(QStringLiteral("DATA_BASE"));
    Query lower(QStringLiteral("data_base"));
    upper.prepare(QStringLiteral("SELECT pg_backend_pid() AS p"));
    lower.prepare(QStringLiteral("SELECT pg_backend_pid() AS p"));
    upper.exec();
    lower.exec();
    ASSERT_TRUE(upper.next() && lower.next());
    // Both queries are open at once and report the same backend, so the two spellings lead to one
    // connection, not to two with equal settings.
    EXPECT_EQ(upper.asInteger(QStringLiteral("p")), lower.asInteger(QStringLiteral("p")));
    // The constructor itself throws for an unknown alias, before any statement is prepared.
    EXPECT_THROW(Query(QStringLiteral("outro_banco")), DatabaseError);
}

TEST_F(Connections, MissingPiecesGiveOneClearError)
{
    // Returns the text of the failure, wherever it arises in making the module or asking for its
    // connection. An unexpected success is recorded and gives an empty text, so the caller's check
    // fails too.
    const auto connectError = [](const char *what) -> QString {
        try {
            TDataModule_Library dm;
            dm.Database1();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        ADD_FAILURE() << "connected without " << what;
        return QString();
    };
    const QString password = loginPassword();

    // Kept and put back before the next part, which needs an existing database: otherwise the
    // missing database could be reported in place of the missing account.
    const QByteArray database = qgetenv("PGDATABASE");
    qputenv("PGDATABASE", "banco_que_nao_existe");
    EXPECT_TRUE(connectError("database").contains(QStringLiteral("banco_que_nao_existe")));
    qputenv("PGDATABASE", database);

    {
        // Only the user name differs from the run's settings. The block's end brings the original
        // file back before the next part connects.
        ScopedSettings settings({{QStringLiteral("database/user_name"), QStringLiteral("conta_que_nao_existe")}});
        EXPECT_TRUE(connectError("account").contains(QStringLiteral("conta_que_nao_existe")));
    }
    {
        // a database without the plant's objects: the session step names what is missing
        TestDatabase empty{QString()};
        const QString error = connectError("schema");
        EXPECT_TRUE(error.contains(QStringLiteral("set_nls_parameters"))) << error.toStdString();
        EXPECT_FALSE(error.contains(password));
        // Later tests connect through this variable, so it has to name the suite's database again
        // before the empty one goes away.
        qputenv("PGDATABASE", db->name().toUtf8());
    }
}

TEST_F(Connections, SettingsFileWithSecretsMustBePrivate)
{
    // No key is changed, so the contents are those that work in the other tests and only the read
    // permission for others can cause the refusal.
    ScopedSettings settings({}, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    try {
        TDataModule_Library dm;
        ADD_FAILURE() << "a world-readable settings file was accepted";
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // The variable still names the copy here, because settings lives until the end of the
        // test.
        EXPECT_TRUE(message.contains(qEnvironmentVariable("TAVRO_SETTINGS")));
        EXPECT_FALSE(message.contains(loginPassword()));
    }
}

TEST_F(Connections, TranslationFileBesideTheHostProgram)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(TDataModule_Library::kTraducaoArquivo);
    {
        // The folder is still empty: a missing file is no error and just leaves the translation
        // off.
        TDataModule_Library dm(folder.path());
        EXPECT_FALSE(dm.LocalizadorAtivo());
    }
    // Positions count from 0. With three languages position 1 is Portuguese, giving "Filtro PT";
    // with English alone the last position is 0, so 1 is brought down to it and gives "Filter".
    const struct {
        const char *content;
        const char *expected; // text of "Filtro" in the chosen language
    } cases[] = {
        {"[English]\nFiltro=Filter\n[Portuguese]\nFiltro=Filtro PT\n[Spanish]\nFiltro=Filtro ES\n", "Filtro PT"},
        {"[English]\nFiltro=Filter\n", "Filter"}, // position 1 clamped to the only language
    };
    for (const auto &c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        // Closed before the module is made, so that the buffered text is on disk when the module
        // reads it.
        f.close();
        TDataModule_Library dm(folder.path());
        EXPECT_TRUE(dm.LocalizadorAtivo());
        EXPECT_EQ(dm.TraducaoComponente(QStringLiteral("Filtro")), QString::fromUtf8(c.expected));
    }
    // present but unreadable: the start fails with the read error
    QFile::remove(path);
    // A directory with the file's name exists but can't be opened as a file. Unlike removed
    // permissions, this also fails for a test run as root.
    ASSERT_TRUE(QDir(folder.path()).mkdir(TDataModule_Library::kTraducaoArquivo));
    EXPECT_THROW(TDataModule_Library dm(folder.path()), std::runtime_error);
}

} // namespace
