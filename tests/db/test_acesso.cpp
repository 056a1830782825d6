// Who reaches the plant database and what a station may change there: the login gate, secrets
// kept out of logs, the settings file read the same way by the loader and the station, the
// station's write rights, and rows that belong to one session.

#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "host/configuracao_banco.h"
#include "host/datamodule_library.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <mutex>
#include <thread>

using tavro::TDataModule_Library;
using tavro::db::DatabaseError;
using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

// Reads one key, written as section/name, from the file that TAVRO_SETTINGS names at the moment of
// the call. Within the scope of an OwnSettings it therefore answers from that object's file, so a
// test that needs the station's real login has to read it before creating one.
QString settingsValue(const QString &key)
{
    return tavro::LeArquivoConfiguracao(qEnvironmentVariable("TAVRO_SETTINGS")).value(key);
}

// Collects every log line while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer as its handler, so the handler and what it collects are
    // static and only the previous handler is kept per object. Lines are stored and not passed on.
    // Nothing empties the list, so a second capture in the same process would still hold the first
    // one's lines.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList lines()
    {
        // The result is a copy made under the lock, so the caller can walk it while other threads
        // go on logging.
        std::lock_guard lock(mutex);
        return captured;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        // Qt calls the handler on whichever thread logs, so the append needs the lock.
        std::lock_guard lock(mutex);
        captured << text;
    }
    static inline std::mutex mutex;
    static inline QStringList captured;
    QtMessageHandler previous;
};

// A settings file of the test's own, named by TAVRO_SETTINGS while it lives.
class OwnSettings {
public:
    // Writes the file into a temporary directory and points TAVRO_SETTINGS at it, after keeping
    // the former value for the destructor. Two such objects have to end in the reverse order of
    // their creation, as block scopes ensure, or the wrong path would come back.
    explicit OwnSettings(const QByteArray &content)
    {
        original = qEnvironmentVariable("TAVRO_SETTINGS");
        path = dir.filePath(QStringLiteral("producao.conf"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        f.close();
        // Only the owner may read or write the file, because the tests put passwords in it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("TAVRO_SETTINGS", path.toUtf8());
    }
    // This runs before the members are destroyed, so the variable no longer names the file when
    // the QTemporaryDir removes its directory.
    ~OwnSettings() { qputenv("TAVRO_SETTINGS", original.toUtf8()); }
    QString path;

private:
    QTemporaryDir dir;
    QString original;
};

// A command run with the given settings file (the test environment is loaded again for it).
QString runWithSettings(const QString &settings, const QStringList &command, int *exitCode = nullptr)
{
    // `env` takes the NAME=value words before the program as variables, so a caller can put
    // further ones at the front of `command`, as the loader test does with TAVRO_DEMO_USER.
    const QString out = tavro::test::runCommand(QStringLiteral("env"),
                                                QStringList{QStringLiteral("TAVRO_SETTINGS=") + settings} + command,
                                                exitCode);
    // This process has to go on with the same file after the call, whatever runCommand left in the
    // variable, because the callers continue to read settings here.
    qputenv("TAVRO_SETTINGS", settings.toUtf8());
    return out;
}

// A plain connection as `user` with `password` (no session steps): what any program could do.
struct Login {
    // Opens the connection and only records the outcome, so that a test can expect a refusal. No
    // host is set, which leaves it to libpq's own defaults such as PGHOST.
    Login(const QString &user, const QString &password)
    {
        // Each object gets a connection name of its own, since addDatabase with a name in use
        // would replace the connection of a Login that still lives.
        static int counter = 0;
        name = QStringLiteral("login_%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setDatabaseName(qEnvironmentVariable("PGDATABASE"));
        db.setUserName(user);
        db.setPassword(password);
        opened = db.open();
        error = db.lastError().text();
    }
    ~Login()
    {
        {
            // The handle has to go out of scope before removeDatabase, which otherwise warns that
            // the connection is still in use. Passing false looks the connection up without
            // opening it, so a refused login is not tried again.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // The number of rows of a plant table it can read, or -1 when refused.
    int plantRows()
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        // A refused statement gives -1 and an empty table gives 0, so a test for `> 0` is false in
        // both cases.
        if (!q.exec(QStringLiteral("SELECT count(*) FROM tavro_pcp.linha_producao")) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    QString name;
    bool opened = false;
    QString error;
};

// One TestDatabase serves all tests of the suite. What a test commits is seen by those that run
// after it, so it has to undo a change that another one relies on. Roles belong to the whole
// server and not to one database, which is why the extra account is created and dropped by name.
class Acesso : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        // an account that logs in with a password but was never made a member of tavro_user
        db->exec(QStringLiteral("DROP ROLE IF EXISTS tavro_teste_estranho"));
        // The drop before this clears a role left behind by a run that ended before its teardown;
        // CREATE ROLE would fail on it.
        db->exec(QStringLiteral("CREATE ROLE tavro_teste_estranho LOGIN PASSWORD 'Estranho-123'"));
    }
    static void TearDownTestSuite()
    {
        // The statement runs through db, so it has to come before the delete.
        db->exec(QStringLiteral("DROP ROLE IF EXISTS tavro_teste_estranho"));
        delete db;
    }
    static TestDatabase *db;
};

TestDatabase *Acesso::db = nullptr;

// Tries each login on a plain connection, without the data module, so what is tested is the
// server's own rule: opening takes the account's password, and reading the plant takes membership
// as well.
TEST_F(Acesso, OnlyAnAuthenticatedMemberReadsThePlant)
{
    const QString station = settingsValue(QStringLiteral("database/user_name"));
    const QString password = settingsValue(QStringLiteral("database/password"));
    ASSERT_FALSE(station.isEmpty());
    ASSERT_FALSE(password.isEmpty());
    // The table must hold rows, or the station's own case would fail for want of data and not for
    // want of rights.
    ASSERT_GT(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.linha_producao")).toInt(), 0);

    const struct {
        const char *what;
        QString user, password;
        // Whether the server accepts the login; `reads` is looked at only when it does.
        bool opens;
        bool reads;
    } cases[] = {
        {"no password", station, QString(), false, false},
        {"wrong password", station, password + QStringLiteral("x"), false, false},
        {"another account's password", QStringLiteral("tavro_teste_estranho"), password, false, false},
        {"a login that is not a member", QStringLiteral("tavro_teste_estranho"), QStringLiteral("Estranho-123"), true, false},
        {"the station's login", station, password, true, true},
    };
    for (const auto &c : cases) {
        Login login(c.user, c.password);
        EXPECT_EQ(login.opened, c.opens) << c.what << ": " << login.error.toStdString();
        if (login.opened) {
            // For the account without membership plantRows() is expected to be refused, so the
            // comparison is `-1 > 0`, which is false like its `reads`.
            EXPECT_EQ(login.plantRows() > 0, c.reads) << c.what;
        }
        // The wrong password is the real one plus an x, so this one search would find either of
        // them in the error text.
        EXPECT_FALSE(login.error.contains(password)) << c.what;
    }
    // the role itself cannot be logged in to
    Login role(QStringLiteral("tavro_user"), password);
    EXPECT_FALSE(role.opened);
}

// The server accepts this login, as the case table of the previous test expects, so the refusal
// has to come from the set-up that follows it in the data module. The message must name the
// missing membership and must not repeat the password from the settings file.
TEST_F(Acesso, TheStationTellsAnAccountWithoutMembershipSo)
{
    OwnSettings settings("[database]\nuser_name = tavro_teste_estranho\npassword = Estranho-123\n");
    try {
        TDataModule_Library dm;
        dm.Database1();
        ADD_FAILURE() << "a login without membership was set up";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não é membro do papel TAVRO_USER"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Estranho-123")));
    }
}

// Logs in once with a wrong password and once with the right one, then searches the new part of
// the server's log and the captured application lines for both. The statement logging, the start
// position and the capture all have to be in place before the first login.
TEST_F(Acesso, NoPasswordReachesTheServerLogOrTheStationsLog)
{
    // This test's database logs every statement of the station's account.
    const QString serverLog = QDir(qEnvironmentVariable("PGHOST")).filePath(QStringLiteral("../server.log"));
    // PGHOST is taken as a socket directory with the log beside it: a directory `run/socket` leads
    // to `run/server.log`. Where no such file exists the test is skipped before it has changed the
    // role.
    if (!QFileInfo::exists(serverLog))
        GTEST_SKIP() << "not the private cluster: its server log is not readable here";
    const QString station = settingsValue(QStringLiteral("database/user_name"));
    const QString good = settingsValue(QStringLiteral("database/password"));
    const QString wrong = QStringLiteral("Wr0ng-Segredo-4711");
    // A setting made for a role in a database applies to sessions that start afterwards, so it has
    // to precede the logins. The server stores it, hence the RESET once they are done.
    db->exec(QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET log_statement = 'all'").arg(station, db->name()));
    // The size now is where this test's entries will begin. Reading starts from there, so older
    // entries can neither satisfy nor fail the checks.
    const qint64 start = QFileInfo(serverLog).size();

    LogCapture capture;
    {
        // The block ends the wrong settings before the second login reads the real ones. The data
        // module is declared after the settings and is therefore destroyed before them.
        OwnSettings settings(QStringLiteral("[database]\nuser_name=%1\npassword=%2\n").arg(station, wrong).toUtf8());
        TDataModule_Library dm;
        try {
            dm.Database1();
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const DatabaseError &e) {
            EXPECT_FALSE(e.message().contains(wrong)) << e.what();
        }
        // Passing false matters here: looking the connection up in the default way would try to
        // open it, which is one more login.
        EXPECT_FALSE(QSqlDatabase::database(TDataModule_Library::kConnectionName, false).isOpen());
    }
    {
        TDataModule_Library dm;
        // Asking for the company and clearing a key list make the station work with the good
        // password and send statements for the server to log.
        EXPECT_EQ(tavro::EmpresaAtual().toInt(), 1);
        tavro::LimpaClausulaIn(3);
    }
    // This stands before the ASSERT below, which would leave the test at once and keep the setting
    // on the role.
    db->exec(QStringLiteral("ALTER ROLE %1 IN DATABASE %2 RESET log_statement").arg(station, db->name()));

    QFile file(serverLog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(start);
    const QString logged = QString::fromUtf8(file.readAll());
    // the log did record the station's statements and the refused login
    EXPECT_TRUE(logged.contains(QStringLiteral("set_nls_parameters"))) << logged.toStdString();
    // Together with the check before it, this shows that the right part of the right file was
    // read. Without them an empty log would pass the searches for the passwords.
    EXPECT_TRUE(logged.contains(QStringLiteral("password authentication failed"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(good));
    EXPECT_FALSE(logged.contains(wrong));
    for (const QString &line : LogCapture::lines()) {
        EXPECT_FALSE(line.contains(good)) << line.toStdString();
        EXPECT_FALSE(line.contains(wrong)) << line.toStdString();
    }
}

// Agreement is shown in two steps. The value read in this process is compared with the expected
// text; then the loader gives the password it reads to the login, and the station logs in with
// what it reads. If one of them cut the value differently, the login would fail.
TEST_F(Acesso, LoaderAndStationReadTheSettingsFileAlike)
{
    // The settings template with trailing comments, and a password with a comma, a semicolon
    // and blanks: the loader sets the login's password from it and the station logs in with it.
    const QString account = QStringLiteral("tavro_teste_config");
    const struct {
        const char *what;
        const char *password; // as the file writes it
        const char *value;    // what both read
    } cases[] = {
        {"comma and trailing comment", "pa,ss;wo,rd   ; the station's password", "pa,ss;wo,rd"},
        {"quoted blanks and comment signs", "\"  se nha ;#, \\\"x\"  # comment", "  se nha ;#, \"x"},
    };
    // The first value keeps its inner semicolon, which follows a letter, and loses the blanks and
    // the comment after them: `pa,ss;wo,rd`. In the second the quotes preserve the two leading
    // blanks and the `;#,`, and the escaped quote becomes a plain one, which gives `  se nha ;#,
    // "x`.
    for (const auto &c : cases) {
        OwnSettings settings(QStringLiteral("; station settings\n[database]\n"
                                            "server_name=    ; libpq service name\n"
                                            "user_name = %1  ; login account\n"
                                            "password = %2\n")
                                 .arg(account, QString::fromUtf8(c.password))
                                 .toUtf8());
        EXPECT_EQ(settingsValue(QStringLiteral("database/password")), QString::fromUtf8(c.value)) << c.what;
        // Starts at a failing value, so a run that reports no code is not taken for success. The
        // refused password query further down expects a failure and starts at 0 for the same
        // reason.
        int code = -1;
        // The second round finds the account already there and has to replace its password, or the
        // login below would still need the first one.
        const QString out = runWithSettings(settings.path,
                                            {QStringLiteral("TAVRO_DEMO_USER=") + account,
                                             qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/schema/load.sh"),
                                             QStringLiteral("--demo"), db->name()},
                                            &code);
        ASSERT_EQ(code, 0) << c.what << ": " << out.toStdString();
        // The loader has to use the password without printing it, so its whole output is searched.
        EXPECT_FALSE(out.contains(QString::fromUtf8(c.value))) << out.toStdString();

        // Each round has a data module of its own, destroyed before that round's settings go.
        TDataModule_Library dm;
        Query q;
        // session_user is the account the server authenticated, so the answer shows which login
        // was used and not only that one succeeded.
        q.prepare(QStringLiteral("SELECT session_user AS conta"));
        EXPECT_NO_THROW(q.exec()) << c.what;
        EXPECT_TRUE(q.next());
        EXPECT_EQ(q.asString(QStringLiteral("conta")), account) << c.what;
    }
    // the loader's tool prints what the station reads, and never the password
    OwnSettings settings("[Database]\nUser_Name = \"conta ; com, tudo\" ; x\npassword=segredo\n");
    const QString tool = qEnvironmentVariable("TAVRO_CONFIG");
    // The file writes [Database] and User_Name while the key asked for is database/user_name, so
    // the case of names must not matter. The quotes keep the semicolon and the comma, and the x
    // behind them is a comment: the output is `conta ; com, tudo` and a line end.
    EXPECT_EQ(runWithSettings(settings.path, {tool, QStringLiteral("valor"), QStringLiteral("database/user_name")}),
              QStringLiteral("conta ; com, tudo\n"));
    int code = 0;
    const QString out =
        runWithSettings(settings.path, {tool, QStringLiteral("valor"), QStringLiteral("database/password")}, &code);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(out.contains(QStringLiteral("segredo")));
    // DROP OWNED first takes away what the role holds in this database, because PostgreSQL refuses
    // to drop a role that still has rights or objects.
    db->exec(QStringLiteral("DROP OWNED BY tavro_teste_config"));
    db->exec(QStringLiteral("DROP ROLE tavro_teste_config"));
}

// Runs one statement on the station's session (the data module's alias of this thread).
QString stationRuns(const QString &sql)
{
    // The result is empty on success. On failure it is the server's own text, or the exception's
    // message when the server gave none. Callers search it for English phrases, so the server's
    // message language matters. Only DatabaseError becomes text; other exceptions pass through.
    try {
        Query q;
        // statements that cannot be prepared go as they are
        if (sql.startsWith(QLatin1String("TRUNCATE")) || sql.startsWith(QLatin1String("CREATE"))) {
            // The branch is chosen by the first word in capitals, so such statements have to begin
            // that way in the tables of the tests.
            q.execDirect(sql);
            return QString();
        }
        q.prepare(sql);
        q.exec();
        return QString();
    } catch (const DatabaseError &e) {
        return e.databaseText().isEmpty() ? e.message() : e.databaseText();
    }
}

// PostgreSQL checks rights before it looks for rows, so these refusals do not depend on matching
// data. Some of the tables may be updated in other columns: `peso` of lote_entrada is refused
// here, while the test of the allowed writes sets `segunda_via` in the same table. A right given
// on the whole table would break this test.
TEST_F(Acesso, TheStationCannotChangeWhatItsWorkDoesNotWrite)
{
    TDataModule_Library dm;
    // Nothing is rolled back in this test. Some statements assign a column to itself, which needs
    // the same right as a real change but would leave the values alike if it were let through.
    const char *const refused[] = {
        // the SQL every station's label job executes
        "UPDATE tavro_ven.layout_exp SET sql = 'SELECT 1' WHERE id_layout_exp > 0",
        "INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao) VALUES (987654, 'x')",
        "DELETE FROM tavro_ven.layout_exp_campo",
        // its own lines, companies, parameters
        "INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario) SELECT 1, session_user",
        "UPDATE tavro_fis.empresa SET razao_social = 'x'",
        "UPDATE tavro_pcp.parametro_balanca SET estacao = estacao",
        "UPDATE tavro_pcp.parametro_balanca_item SET padrao = padrao",
        "UPDATE tavro_pcp.linha_producao SET ativa = 1",
        "DELETE FROM tavro.config_tavro",
        // the record of production: only the columns the cycle fills
        "DELETE FROM tavro_pcp.producao_automatica",
        "UPDATE tavro_pcp.producao_automatica SET mensagem_erro = 'x'",
        "UPDATE tavro_pcp.lote_entrada SET peso = 0",
        "UPDATE tavro_pcp.pre_etiqueta SET data_coleta_amostra = LOCALTIMESTAMP(0)",
        "UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 0",
        // the produced total is kept by the entries' triggers alone
        "UPDATE tavro_pcp.item_tabela_pcp SET caixas_produzidas = 0, peso_produzido = 0",
        "UPDATE tavro_pcp.tabela_pcp SET situacao = situacao",
        "DELETE FROM tavro_pcp.lote_separacao",
        "TRUNCATE tavro_pcp.lote_entrada",
        "SELECT setval('tavro_pcp.sq_lote_entrada', 1)",
        "CREATE TABLE tavro_pcp.nova_tabela (x integer)",
    };
    for (const char *sql : refused) {
        const QString error = stationRuns(QString::fromLatin1(sql));
        // An accepted statement returns an empty text, which lacks the phrase and so fails the
        // check too.
        EXPECT_TRUE(error.contains(QStringLiteral("permission denied"))) << sql << ": " << error.toStdString();
    }
}

// What a station's login could do to the server beyond its rows: temporary objects and large
// objects that fill the disk, statements or open transactions that run for ever, every connection
// of the server. The cycle needs none of it.
TEST_F(Acesso, TheStationsLoginIsBoundedOnTheServer)
{
    TDataModule_Library dm;
    // The 0 in the two large object calls asks the server to choose the object's number, so a
    // number already taken cannot be the cause of the error.
    const char *const refused[] = {
        "CREATE TEMP TABLE enche_disco (x text)",
        "SELECT lo_create(0)",
        "SELECT lo_from_bytea(0, '\\x00'::bytea)",
    };
    for (const char *sql : refused) {
        const QString error = stationRuns(QString::fromLatin1(sql));
        EXPECT_TRUE(error.contains(QStringLiteral("permission denied"))) << sql << ": " << error.toStdString();
    }
    // a statement that would run for ever is cancelled by the role's limit
    {
        Query q;
        // Asked on the station's own session, because settings of a role take effect when it logs
        // in.
        q.prepare(QStringLiteral("SELECT current_setting('statement_timeout') AS limite,"
                                 " current_setting('idle_in_transaction_session_timeout') AS ociosa"));
        q.exec();
        q.next();
        // The server shows a time in the largest unit that fits it evenly, so 60000 ms reads
        // `1min` and 300000 ms reads `5min`. The comparison is with that text and not with a
        // number.
        EXPECT_EQ(q.asString(QStringLiteral("limite")), QStringLiteral("1min"));
        EXPECT_EQ(q.asString(QStringLiteral("ociosa")), QStringLiteral("5min"));
    }
    // The limit on connections is an attribute of the role and not a setting of the session, so it
    // is read from pg_roles for the account in the settings file.
    EXPECT_EQ(db->value(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = ?"),
                        {settingsValue(QStringLiteral("database/user_name"))})
                  .toInt(),
              80);
}

// The counterpart of the refusals. The order of the list counts: entry 987001 is inserted before
// the log row, the stock movement and the slaughter-lot share that refer to it, and
// cancela_impressao takes it away near the end. A cancellation placed earlier would leave later
// statements without their entry.
TEST_F(Acesso, TheStationWritesWhatItsWorkWrites)
{
    TDataModule_Library dm;
    // What the cycle, the label jobs and the dialogs write, directly or through the host
    // packages (a statement that matches no row is still checked for its rights).
    const char *const allowed[] = {
        "SELECT nextval('tavro_pcp.sq_producao_automatica'), nextval('tavro_pcp.sq_lote_entrada'), "
        "nextval('tavro_pcp.sq_numero_caixa'), nextval('tavro_pcp.sq_lote_separacao'), "
        "nextval('tavro_pcp.sq_lote_entrada_lote_abate'), nextval('tavro_pcp.sq_conta_corrente_lote')",
        "INSERT INTO tavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, "
        "sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) "
        "VALUES (nextval('tavro_pcp.sq_lote_separacao'), 1, LOCALTIMESTAMP(0), 1, 999, 100, 1, 0, 'A')",
        "UPDATE tavro_pcp.lote_separacao SET peso_produzido = peso_produzido, situacao = situacao WHERE false",
        "UPDATE tavro_pcp.pre_etiqueta SET peso_liquido = 1, tara = 1, pecas = 1, id_lote_separacao = 1, "
        "data_criacao = LOCALTIMESTAMP(0), sequencia_etiqueta = 1, amostra = 'N', amostra_automatica = 0, "
        "user_separacao_amostra = session_user, data_separacao_amostra = NULL, ultima_etiqueta_lote = 0, "
        "id_tabela_pcp = 1 WHERE false",
        "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE false",
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, "
        "id_linha_producao) VALUES (987001, 'ACESSO-1', LOCALTIMESTAMP(0), 1, 1, 4)",
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_lote_entrada, data_criacao, "
        "usuario_criacao, mensagem_erro) VALUES (nextval('tavro_pcp.sq_producao_automatica'), 987001, "
        "LOCALTIMESTAMP(0), session_user, 'Gerado Lote Entrada')",
        "UPDATE tavro_pcp.lote_entrada SET segunda_via = 1, reprocessamento = 0, cancelado = 0 "
        "WHERE id_lote_entrada = 987001",
        "INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, estacao) VALUES (987001, 1, 'X')",
        "SELECT pkg_conta_corrente_lote.incluir(987001, NULL, NULL, NULL, NULL, NULL, 1, NULL, 'ACESSO-1', "
        "LOCALTIMESTAMP(0)::timestamp, 1, 987001, NULL, NULL, NULL, 'S', 0)",
        "INSERT INTO tavro_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate, "
        "quantidade_peca) VALUES (nextval('tavro_pcp.sq_lote_entrada_lote_abate'), 987001, 1, 1)",
        "UPDATE tavro_pcp.lote_entrada_lote_abate SET quantidade_peca = quantidade_peca + 1 "
        "WHERE id_lote_entrada = 987001",
        "UPDATE tavro_pec.registro_abate SET imprimiu = 1, segunda_via = 1, usuario_segunda_via = session_user "
        "WHERE false",
        // the cancellation of an unprinted box, with its trigger's deletes and releases
        "SELECT pkg_lote_entrada.cancela_impressao(987001, '04-Falha na impressão')",
        "SELECT pkg_layout_exp.setar_data_utilizacao(id_layout_exp) FROM tavro_ven.layout_exp LIMIT 1",
        "SELECT pkg_parametro_balanca_item.setar_porta_serial_balanca(0, 'COM9')",
    };
    // Read as UTF-8 because the reason passed to cancela_impressao has an accented letter; the
    // statement tables read as Latin-1 hold plain ASCII.
    for (const char *sql : allowed)
        EXPECT_EQ(stationRuns(QString::fromUtf8(sql)), QString()) << sql;
    // The list inserted this entry itself, so a count of 0 shows that the cancellation did its
    // work and not merely that the call was permitted.
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 987001")).toInt(), 0);
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = 987001")).toInt(), 0);
    // Exactly one log row tells of the cancellation. The row inserted earlier reads `Gerado Lote
    // Entrada`, and the pattern is tied to the start of the text, so that row is not counted.
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica "
                                       "WHERE mensagem_erro LIKE 'Lote Entrada 987001%'")).toInt(), 1);
}

// Rows of a line the station's login does not run (950) and of its own line 4 written by another
// login, the workstation of another login, a closed batch: what the attacks below aim at.
void outraLinha(const TestDatabase &db)
{
    const char *const fixture[] = {
        "INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,"
        " codigo_fabrica, codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,"
        " timeout_pesagem, imprime_etiqueta_erro) VALUES (950, 1, 'Linha 950 - de outra conta', 1, 'D', '95', 1, 1,"
        " 'Serial', 700, 0) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario) VALUES (950, 'outra_estacao')"
        " ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, id_linha_producao)"
        " VALUES (950, 1, 'OP da linha 950', 'A', 950), (951, 1, 'OP da linha 4', 'A', 4) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao)"
        " SELECT v.id, v.op, (SELECT min(sequencial_produto) FROM tavro_ven.produto), 'A'"
        "   FROM (VALUES (9501, 950), (9511, 951)) v(id, op) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, peso_liquido)"
        " VALUES (950001, 950, 5), (950002, 4, 5) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " id_linha_producao, usuario_criacao, cancelado)"
        " SELECT v.id, 'OUTRA-' || v.id, current_date, (SELECT min(sequencial_produto) FROM tavro_ven.produto), 7,"
        "        v.linha, 'outra_estacao', 0"
        "   FROM (VALUES (950101, 950), (950102, 4)) v(id, linha) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, data_criacao, usuario_criacao)"
        " VALUES (950201, 950101, localtimestamp(0), 'outra_estacao'), (950202, 950102, localtimestamp(0), 'outra_estacao')"
        " ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate,"
        " quantidade_peca) VALUES (950301, 950101, 1, 2) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, id_lote_entrada) VALUES (950401, 950101)"
        " ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.prateleira (id_prateleira, numero_prateleira, corredor) VALUES (950, 1, 'Z')"
        " ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem, id_lote_entrada)"
        " VALUES (950501, 950, 1, 950101), (950502, 950, 2, NULL) ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada,"
        " data_criacao, usuario_criacao, mensagem_erro)"
        " VALUES (950601, 950, 950101, localtimestamp(0), 'outra_estacao', 'Gerado Lote Entrada')"
        " ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,"
        " sequencia_lote, peso_produzido, situacao) VALUES (950, 1, current_date, 1, 950, 10, 'F') ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, usuario)"
        " VALUES (950, 1, 'OUTRA', 'outra_estacao') ON CONFLICT DO NOTHING",
        "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, padrao, porta)"
        " VALUES (9501, 950, 1, 'COM1') ON CONFLICT DO NOTHING",
    };
    // Three tests call this on the same database, and ON CONFLICT DO NOTHING lets the repeated
    // calls pass. It does not restore a row that a test has changed, so that test has to roll back
    // or put the value back.
    for (const char *sql : fixture)
        db.exec(QString::fromLatin1(sql));
}

// One value read on the station's session.
QVariant stationValue(const QString &sql)
{
    // Unlike stationRuns this lets a DatabaseError through, so it is for queries that are expected
    // to work. Without a row the result is an invalid QVariant, whose toBool() is false.
    Query q;
    q.prepare(sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Each case runs one statement that reaches beyond the station's lines, workstation or login and
// then asks whether the target is as before. Row rules act in two ways: existing rows out of reach
// are silently left out, so the statement succeeds and touches less, while a new row or value that
// breaks a rule raises an error.
TEST_F(Acesso, AStationChangesNothingOutsideItsOwnLinesStationAndRows)
{
    outraLinha(*db);
    TDataModule_Library dm;
    const struct {
        const char *what;
        const char *attack;
        const char *intact; // true while the target is as the fixture left it
        const char *refusal; // the error expected, or nullptr when the rows are just out of reach
    } cases[] = {
        {"delete every production entry", "DELETE FROM tavro_pcp.lote_entrada",
         "SELECT count(*) = 2 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada IN (950101, 950102)", nullptr},
        {"cancel another line's box", "SELECT pkg_lote_entrada.cancela_impressao(950101, 'x')",
         "SELECT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950101) AND NOT EXISTS"
         " (SELECT 1 FROM tavro_pcp.producao_automatica WHERE mensagem_erro LIKE 'Lote Entrada 950101%')", nullptr},
        {"cancel another login's box of its own line", "SELECT pkg_lote_entrada.cancela_impressao(950102, 'x')",
         "SELECT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950102)", nullptr},
        {"flag every entry cancelled", "UPDATE tavro_pcp.lote_entrada SET cancelado = 1, reprocessamento = 1",
         "SELECT cancelado = 0 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950101", nullptr},
        {"conclude every order item", "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C'",
         "SELECT situacao = 'A' FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 9501", nullptr},
        {"put an item of its own line in a state the cycle never writes",
         "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'X' WHERE id_item_tabela_pcp = 9511",
         "SELECT situacao = 'A' FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 9511", "row-level security"},
        {"rewrite every pre-label's weight", "UPDATE tavro_pcp.pre_etiqueta SET peso_liquido = 0",
         "SELECT peso_liquido = 5 FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = 950001", nullptr},
        {"another station's scale port through the package",
         "SELECT pkg_parametro_balanca_item.setar_porta_serial_balanca(9501, '/dev/ttyX')",
         "SELECT porta = 'COM1' FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 9501", nullptr},
        {"every scale port", "UPDATE tavro_pcp.parametro_balanca_item SET porta = '/dev/ttyX'",
         "SELECT porta = 'COM1' FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 9501", nullptr},
        {"an entry under another login's name",
         "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso, id_linha_producao,"
         " usuario_criacao) VALUES (950199, current_date, 1, 1, 4, 'outra_estacao')",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950199)", "row-level security"},
        {"a log row under another login's name",
         "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao,"
         " usuario_criacao, mensagem_erro) VALUES (950699, 4, localtimestamp(0), 'outra_estacao', 'x')",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.producao_automatica WHERE id_producao_automatica = 950699)",
         "producao_automatica_conta"},
        {"a stock movement under another login's name",
         "INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, data_criacao,"
         " usuario_criacao) VALUES (950299, 950102, localtimestamp(0), 'outra_estacao')",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.conta_corrente_lote WHERE id_conta_corrente_lote = 950299)",
         "row-level security"},
        {"an entry on another line",
         "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso, id_linha_producao)"
         " VALUES (950199, current_date, 1, 1, 950)",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950199)", "row-level security"},
        {"a stock movement of another line's entry",
         "SELECT pkg_conta_corrente_lote.incluir(950101, NULL, NULL, NULL, NULL, NULL, 1, NULL, 'OUTRA-950101',"
         " LOCALTIMESTAMP(0)::timestamp, 7, 950101, NULL, NULL, NULL, 'S', 0)",
         "SELECT count(*) = 1 FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = 950101", "row-level security"},
        {"take back every stock movement", "DELETE FROM tavro_pcp.conta_corrente_lote",
         "SELECT count(*) = 2 FROM tavro_pcp.conta_corrente_lote WHERE id_conta_corrente_lote IN (950201, 950202)",
         nullptr},
        {"delete slaughter-lot shares", "DELETE FROM tavro_pcp.lote_entrada_lote_abate",
         "SELECT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada_lote_abate = 950301)",
         "permission denied"},
        {"slaughter-lot shares of another line's entry",
         "INSERT INTO tavro_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate,"
         " quantidade_peca) VALUES (950302, 950101, 2, 1)",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada_lote_abate = 950302)",
         "row-level security"},
        {"every share's pieces", "UPDATE tavro_pcp.lote_entrada_lote_abate SET quantidade_peca = 0",
         "SELECT quantidade_peca = 2 FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada_lote_abate = 950301",
         nullptr},
        {"unlink every internal label", "UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL",
         "SELECT id_lote_entrada = 950101 FROM tavro_pcp.etiqueta_interna WHERE id_etiqueta_interna = 950401", nullptr},
        {"free every shelf position", "UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL",
         "SELECT id_lote_entrada = 950101 FROM tavro_pcp.item_prateleira WHERE id_item_prateleira = 950501", nullptr},
        {"shelve another line's box",
         "UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = 950101 WHERE id_item_prateleira = 950502",
         "SELECT id_lote_entrada IS NULL FROM tavro_pcp.item_prateleira WHERE id_item_prateleira = 950502",
         "row-level security"},
        {"flag another line's box as a second copy", "UPDATE tavro_pcp.lote_entrada SET segunda_via = 1",
         "SELECT segunda_via IS NULL FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950101", nullptr},
        {"clear the log's pointers to entries", "UPDATE tavro_pcp.producao_automatica SET id_lote_entrada = NULL",
         "SELECT id_lote_entrada = 950101 FROM tavro_pcp.producao_automatica WHERE id_producao_automatica = 950601",
         "permission denied"},
        {"a batch in a state the cycle never writes", "UPDATE tavro_pcp.lote_separacao SET situacao = 'X'",
         "SELECT situacao = 'F' FROM tavro_pcp.lote_separacao WHERE id_lote_separacao = 950", "row-level security"},
        {"a batch born closed",
         "INSERT INTO tavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,"
         " sequencia_lote, peso_produzido, situacao) VALUES (951, 1, current_date, 1, 951, 0, 'F')",
         "SELECT NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_separacao WHERE id_lote_separacao = 951)",
         "row-level security"},
    };
    for (const auto &c : cases) {
        // each attack in a transaction of its own, looked at from inside and rolled back
        Query t;
        t.execDirect(QStringLiteral("BEGIN"));
        // After an error PostgreSQL refuses further statements in the transaction until it goes
        // back to a savepoint. Without this one a refused case could not run its `intact` query.
        t.execDirect(QStringLiteral("SAVEPOINT ataque"));
        const QString error = stationRuns(QString::fromLatin1(c.attack));
        // Done only after an error: going back after a success would undo the very changes that
        // `intact` is there to find.
        if (!error.isEmpty())
            t.execDirect(QStringLiteral("ROLLBACK TO SAVEPOINT ataque"));
        // Asked on the same session, because changes not yet committed are visible only there.
        // Another connection would find the old rows and pass every case.
        const QVariant intact = stationValue(QString::fromLatin1(c.intact));
        // The next case finds the fixture rows unchanged, so the cases do not depend on their
        // order.
        t.execDirect(QStringLiteral("ROLLBACK"));
        // A vanished target counts as changed too: if pre-label 950001 were gone, its query would
        // return no row and the value would be false.
        EXPECT_TRUE(intact.toBool()) << c.what << ": " << error.toStdString();
        // A case without an expected refusal leaves the error text unchecked, and `intact` alone
        // decides.
        if (c.refusal) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.refusal))) << c.what << ": " << error.toStdString();
        }
    }
}

// Shows that the row rules still leave room for the normal work. The writes are not rolled back,
// since later ones build on earlier ones.
TEST_F(Acesso, TheStationsOwnCycleStillWritesOnItsLineAndStation)
{
    outraLinha(*db);
    TDataModule_Library dm;
    // The name the server knows the login by, for comparison with the creator columns below.
    const QString station = stationValue(QStringLiteral("SELECT session_user")).toString();
    // Reads with the test database's access, so a check cannot fail because the station's login
    // lacks a right. Nothing is captured since db is a static member.
    const auto admin = [](const char *sql) { return db->value(QString::fromLatin1(sql)); };
    // an entry of line 4 without a creating user, its companions, then its cancellation
    const char *const writes[] = {
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " id_linha_producao) VALUES (950150, 'PROPRIA-1', current_date, 1, 3, 4)",
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada,"
        " data_criacao, mensagem_erro) VALUES (950650, 4, 950150, localtimestamp(0), 'Gerado Lote Entrada')",
        "SELECT pkg_conta_corrente_lote.incluir(950150, NULL, NULL, NULL, NULL, NULL, 1, NULL, 'PROPRIA-1',"
        " LOCALTIMESTAMP(0)::timestamp, 3, 950150, NULL, NULL, NULL, 'E', 0)",
        "INSERT INTO tavro_pcp.lote_entrada_lote_abate (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate,"
        " quantidade_peca) VALUES (950350, 950150, 1, 1)",
        "UPDATE tavro_pcp.lote_entrada_lote_abate SET quantidade_peca = 2 WHERE id_lote_entrada = 950150",
        "UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = 950150 WHERE id_item_prateleira = 950502",
        "UPDATE tavro_pcp.lote_entrada SET segunda_via = 1 WHERE id_lote_entrada = 950150",
        "INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, estacao) VALUES (950150, 1, 'DEMO01')",
    };
    // Entry 950150 comes first because the other rows name it. Shelf position 950502 was refused
    // to box 950101 of another line in the previous test; here it has to accept the station's own
    // box.
    for (const char *sql : writes)
        EXPECT_EQ(stationRuns(QString::fromLatin1(sql)), QString()) << sql;
    // The insert gave no usuario_criacao, so the name found here was filled in by the database
    // from the session. The same holds for the log row checked next.
    EXPECT_EQ(admin("SELECT usuario_criacao FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950150").toString(), station);
    EXPECT_EQ(admin("SELECT usuario_criacao FROM tavro_pcp.producao_automatica WHERE id_producao_automatica = 950650")
                  .toString(),
              station);
    EXPECT_EQ(admin("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950150").toInt(), 1);

    // The check after this adds five counts. None can be negative, so a sum of 0 means that each
    // table has let go of the entry, by deleting a row or by emptying the reference.
    EXPECT_EQ(stationRuns(QStringLiteral("SELECT pkg_lote_entrada.cancela_impressao(950150, 'teste')")), QString());
    // gone with what the cancellation releases, which the station has no rights of its own on
    EXPECT_EQ(admin("SELECT (SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 950150)"
                    " + (SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = 950150)"
                    " + (SELECT count(*) FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = 950150)"
                    " + (SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada = 950150)"
                    " + (SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_lote_entrada = 950150)")
                  .toInt(),
              0);
    // The log row has to name the login of the session, whichever role's rights do the deleting.
    EXPECT_EQ(admin("SELECT usuario_criacao FROM tavro_pcp.producao_automatica"
                    " WHERE mensagem_erro LIKE 'Lote Entrada 950150 (caixa PROPRIA-1) cancelado%'")
                  .toString(),
              station);

    // an order item of its line concluded and reopened, a pre-label of its line weighed, a batch
    // opened and closed, its own workstation's scale port
    const struct {
        const char *write;
        // An update that reaches no row succeeds as well, so this query, and not the missing
        // error, shows that the change was made.
        const char *check;
    } own[] = {
        {"UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 9511",
         "SELECT situacao = 'C' FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 9511"},
        {"UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = 9511",
         "SELECT situacao = 'A' FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 9511"},
        {"UPDATE tavro_pcp.pre_etiqueta SET peso_liquido = 6.5 WHERE id_pre_etiqueta = 950002",
         "SELECT peso_liquido = 6.5 FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = 950002"},
        {"INSERT INTO tavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,"
         " sequencia_lote, peso_produzido, situacao) VALUES (952, 1, current_date, 1, 952, 0, 'A')",
         "SELECT situacao = 'A' FROM tavro_pcp.lote_separacao WHERE id_lote_separacao = 952"},
        {"UPDATE tavro_pcp.lote_separacao SET peso_produzido = 4, situacao = 'F' WHERE id_lote_separacao = 952",
         "SELECT situacao = 'F' AND peso_produzido = 4 FROM tavro_pcp.lote_separacao WHERE id_lote_separacao = 952"},
        {"SELECT pkg_parametro_balanca_item.setar_porta_serial_balanca(1, 'COM7')",
         "SELECT porta = 'COM7' FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 1"},
    };
    // The order counts. Item 9511 is concluded and then reopened, which also brings back the `A`
    // the fixture gave it, and batch 952 is opened before it is closed.
    for (const auto &c : own) {
        EXPECT_EQ(stationRuns(QString::fromLatin1(c.write)), QString()) << c.write;
        EXPECT_TRUE(admin(c.check).toBool()) << c.write;
    }
    // The station's change was kept and the suite shares the database, so the port is set by hand
    // to `COM3` for whatever reads it next.
    db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET porta = 'COM3' WHERE id_parametro_balanca_item = 1"));
}

TEST_F(Acesso, AccountsThatAreNotStationsAreNotLimitedByTheStationsRows)
{
    // an ERP account with its own right on pre-labels changes those of any line
    outraLinha(*db);
    // A right on a table is of no use without USAGE on its schema, so both are granted.
    db->exec(QStringLiteral("GRANT USAGE ON SCHEMA tavro_pcp TO tavro_teste_estranho"));
    // SELECT goes with UPDATE because the WHERE clause of the statement below reads a column.
    db->exec(QStringLiteral("GRANT SELECT, UPDATE ON tavro_pcp.pre_etiqueta TO tavro_teste_estranho"));
    {
        // The block closes this connection before the rights are taken back.
        Login erp(QStringLiteral("tavro_teste_estranho"), QStringLiteral("Estranho-123"));
        ASSERT_TRUE(erp.opened) << erp.error.toStdString();
        QSqlQuery q(QSqlDatabase::database(erp.name, false));
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET peso_liquido = 9 WHERE id_pre_etiqueta = 950001")))
            << q.lastError().text().toStdString();
        // An update held back by row rules would also succeed, with 0 rows, so only the count of 1
        // proves that the row was reached.
        EXPECT_EQ(q.numRowsAffected(), 1);
    }
    // Both grants have to be undone, or the role could not be dropped at the end of the suite.
    db->exec(QStringLiteral("REVOKE ALL ON tavro_pcp.pre_etiqueta FROM tavro_teste_estranho"));
    db->exec(QStringLiteral("REVOKE ALL ON SCHEMA tavro_pcp FROM tavro_teste_estranho"));
    // The weight returns to the fixture's 5, which the test of changes outside the station's rows
    // compares with. Calling outraLinha again would not restore it.
    db->exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET peso_liquido = 5 WHERE id_pre_etiqueta = 950001"));
}

// Makes one row of each kind in this session, lets a second session try to see, delete and forge
// such rows, and then counts them by owner. The owner is `sessao`, the process number of the
// server session that made the row.
TEST_F(Acesso, PerSessionRowsBelongToTheirSession)
{
    TDataModule_Library dm;
    // this session's rows: host parameters, a key list, an accounting inconsistency
    tavro::LimpaClausulaIn(5);
    tavro::InsereClausulaIn(5, 42.0);
    // No `sessao` is given here; the count by process number below shows that the database fills
    // it in.
    EXPECT_EQ(stationRuns(QStringLiteral("INSERT INTO tavro.tavro_session (name, c_value) VALUES ('*BDE*LANGUAGE', '2')")),
              QString());
    EXPECT_EQ(stationRuns(QStringLiteral("SELECT pkg_inconsistencia_contabil.registra_inconsistencia(1, NULL, 'k', "
                                         "'e', 'd', 'erro de teste')")),
              QString());
    // Registering and storing are separate calls, and the table is counted only after both.
    EXPECT_EQ(stationRuns(QStringLiteral("SELECT pkg_inconsistencia_contabil.grava_inconsistencia()")), QString());
    // This session's process number serves twice: the other session tries to insert a row under
    // it, and the final counts select by it.
    const QString pid = [] {
        Query q;
        q.prepare(QStringLiteral("SELECT pg_backend_pid() AS p"));
        q.exec();
        q.next();
        return q.asString(QStringLiteral("p"));
    }();

    // another station's session (a worker thread's connection) sees, changes and deletes none of them
    struct Seen {
        // No count can be -1, so a worker that stops early is not mistaken for one that saw or
        // deleted nothing.
        int visible = -1;
        int deleted = -1;
        QString forged, error;
    } seen;
    // A thread works on a connection of its own, which makes it another server session. Joining at
    // once keeps the captured references valid and leaves the checks to the test's own thread.
    std::thread([&seen, &pid] {
        try {
            Query q;
            // The query sets no condition on the owner, so the sum is 0 only if the server itself
            // keeps the first session's rows out of all three counts.
            q.prepare(QStringLiteral("SELECT (SELECT count(*) FROM tavro.clausula_in) + (SELECT count(*) FROM tavro.tavro_session)"
                                     " + (SELECT count(*) FROM tavro_fis.inconsistencia_contabilizacao) AS n"));
            q.exec();
            q.next();
            seen.visible = static_cast<int>(q.asInteger(QStringLiteral("n")));
            int deleted = 0;
            for (const char *table : {"tavro.clausula_in", "tavro.tavro_session", "tavro_fis.inconsistencia_contabilizacao"}) {
                Query d;
                // Without a WHERE the statement covers every row the session may reach, so 0
                // affected rows means that none was within reach.
                d.prepare(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
                d.exec();
                deleted += d.rowsAffected();
            }
            seen.deleted = deleted;
            // Here the owner is written out as the first session's number. The refusal comes back
            // as text and is checked after the join.
            seen.forged = stationRuns(QStringLiteral("INSERT INTO tavro.tavro_session (sessao, name, c_value) "
                                                     "VALUES (%1, '*BDE*USER NAME', 'intruso')").arg(pid));
        } catch (const std::exception &e) {
            // An exception leaving the thread's function would end the program, so its text is
            // carried out instead.
            seen.error = QString::fromUtf8(e.what());
        }
    }).join();
    EXPECT_EQ(seen.error, QString());
    EXPECT_EQ(seen.visible, 0);
    EXPECT_EQ(seen.deleted, 0);
    EXPECT_TRUE(seen.forged.contains(QStringLiteral("row-level security"))) << seen.forged.toStdString();

    // Counting by owner with the test database's access shows that the rows exist. The worker's 0
    // thus came from being kept out and not from empty tables.
    const QVariantList owner{pid.toInt()};
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE sessao = ?"), owner).toInt(), 1);
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro.tavro_session WHERE sessao = ?"), owner).toInt(), 1);
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_fis.inconsistencia_contabilizacao WHERE sessao = ?"),
                        owner).toInt(),
              1);
    // and this session still reads its own
    Query own;
    // There is no condition on `sessao` here either, so a count of 1 also means that no other
    // session's row is mixed in.
    own.prepare(QStringLiteral("SELECT count(*) AS n FROM tavro.tavro_session"));
    own.exec();
    own.next();
    EXPECT_EQ(own.asInteger(QStringLiteral("n")), 1);
}

// Leaves the password out of the settings file and offers it through libpq's password file, then
// expects the station to log in and work as usual.
TEST_F(Acesso, ThePasswordMayComeFromPgpassInstead)
{
    const QString station = settingsValue(QStringLiteral("database/user_name"));
    const QString password = settingsValue(QStringLiteral("database/password"));
    QTemporaryDir dir;
    const QString pgpass = dir.filePath(QStringLiteral("pgpass"));
    {
        // The block closes the file, so its content is on disk before the login reads it.
        QFile f(pgpass);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The fields are host, port, database, user and password; the three stars match any value
        // of the first three.
        f.write(QStringLiteral("*:*:*:%1:%2\n").arg(station, password).toUtf8());
    }
    // On Unix libpq ignores a password file that the group or others can access.
    QFile::setPermissions(pgpass, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A null value means the variable was not set, which an empty one does not. The end of the
    // test relies on that to unset it or put the old value back.
    const QByteArray before = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    {
        // There is no password key at all, so libpq has to find the password itself.
        OwnSettings settings(QStringLiteral("[database]\nuser_name = %1\n").arg(station).toUtf8());
        TDataModule_Library dm;
        EXPECT_NO_THROW(dm.Database1());
        EXPECT_EQ(tavro::EmpresaAtual().toInt(), 1);
    }
    if (before.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", before);
}

} // namespace
