// A database over the network: the settings' TLS options against a server of this test's own that
// takes TLS connections only, with a certificate made by the test (tests/host/servidor_tls.sh).

#include "host/configuracao_banco.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

const QString kScript = QStringLiteral(TAVRO_SERVIDOR_TLS);

// Listening on port 0 makes the system pick an unused port. The socket closes when s goes out of
// scope, which leaves the number for the server to bind.
int portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Standard output and error come back merged, so a failed start can be reported with the script's
// own text. A script that crashed sets codigo to -1, which the start check treats as a failure
// like any nonzero exit code.
QString executa(const QStringList &argumentos, int *codigo)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kScript, argumentos);
    p.waitForFinished(120000);
    *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// An environment variable set for as long as it lives (or unset), restored afterwards.
class Variavel {
public:
    // The old state is saved in the initialiser list, before the body changes it. A null valor
    // unsets the variable, while an empty but non-null one sets it to an empty string.
    Variavel(const char *nome, const QByteArray &valor)
        : FNome(nome)
        , FHavia(qEnvironmentVariableIsSet(nome))
        , FAntes(qgetenv(nome))
    {
        if (valor.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valor);
    }
    ~Variavel()
    {
        if (FHavia)
            qputenv(FNome, FAntes);
        else
            qunsetenv(FNome);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *FNome;
    // Tells a variable that was unset from one that was set but empty, which FAntes alone would
    // not show.
    bool FHavia;
    QByteArray FAntes;
};

// The suite starts one server and creates one login, then shares folder, port and password through
// static members. Each conecta() call writes its own settings file, points the environment at it
// and opens a fresh connection. A setup failure is kept in falha, and SetUp() turns it into a
// skip.
class ServidorTls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // under the build folder: the postgres account must reach it when the tests run as root
        pasta = QStringLiteral(TAVRO_PASTA_TESTE) + QStringLiteral("/servidor-tls-%1").arg(QCoreApplication::applicationPid());
        porta = portaLivre();
        int codigo = 0;
        const QString saida = executa({QStringLiteral("start"), pasta, QString::number(porta)}, &codigo);
        if (codigo != 0) {
            falha = QStringLiteral("the TLS server did not start: ") + saida;
            return;
        }
        // Base 36 gives only digits and lowercase letters, so the password needs no escaping in
        // the settings file.
        senha = QString::number(QRandomGenerator::global()->generate64(), 36);
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tls_admin"));
        // libpq takes a host that begins with a slash as the directory of a Unix socket, so this
        // connection does not go over TCP.
        admin.setHostName(pasta + QStringLiteral("/sock"));
        admin.setPort(porta);
        admin.setUserName(QStringLiteral("postgres"));
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            falha = admin.lastError().text();
            return;
        }
        QSqlQuery q(admin);
        // CREATE ROLE and DO accept no bound parameters. The password is therefore bound into a
        // session setting, which the DO block reads back on the same connection and quotes with
        // %L.
        q.prepare(QStringLiteral("SELECT set_config('tavro.senha', :senha, false)"));
        q.bindValue(QStringLiteral(":senha"), senha);
        if (!q.exec() || !q.exec(QStringLiteral("DO $$ BEGIN EXECUTE format('CREATE ROLE estacao LOGIN PASSWORD %L',"
                                                 " current_setting('tavro.senha')); END $$")))
            falha = q.lastError().text();
    }
    static void TearDownTestSuite()
    {
        // Passing false fetches the connection without opening it again.
        QSqlDatabase::database(QStringLiteral("tls_admin"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("tls_admin"));
        int codigo = 0;
        executa({QStringLiteral("stop"), pasta}, &codigo);
    }
    void SetUp() override
    {
        if (!falha.isEmpty())
            GTEST_SKIP() << falha.toStdString();
    }

    struct Resultado {
        QString erro; // empty: connected
        bool tls = false;
    };

    // Connects as the station does, the server named by `host` as PGHOST names it and the
    // settings file's [database] section holding `opcoes` beside the login.
    Resultado conecta(const QString &host, const QString &opcoes)
    {
        QTemporaryDir configuracao;
        const QString arquivo = configuracao.filePath(QStringLiteral("producao.conf"));
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The inner arg() puts the folder into opcoes, so "%1/ca.crt" becomes a path under pasta.
        // The outer call fills both places in one pass, so a percent sign in either value is not
        // expanded again.
        f.write(QStringLiteral("[database]\nuser_name=estacao\npassword=%1\ndatabase=postgres\n%2\n")
                    .arg(senha, opcoes.arg(pasta))
                    .toUtf8());
        // Closing flushes the text to disk before carrega() runs.
        f.close();
        // These guards are named objects so that they last until the function returns: libpq reads
        // its PG variables when the connection opens, not when the settings are loaded.
        const Variavel settings("TAVRO_SETTINGS", QFile::encodeName(arquivo));
        const Variavel pghost("PGHOST", host.toUtf8());
        const Variavel pgport("PGPORT", QByteArray::number(porta));
        // The null value unsets PGSERVICE, so a service defined in the caller's environment cannot
        // supply connection parameters.
        const Variavel service("PGSERVICE", QByteArray());

        const tavro::ConfiguracaoBanco c = tavro::ConfiguracaoBanco::carrega();
        Resultado r;
        {
            // The inner block destroys db and its query before removeDatabase(), which needs the
            // connection to be no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tls_estacao"));
            db.setConnectOptions(tavro::OpcoesConexao(c.serverName, c.limiteLigacao, c.opcoesSeguranca()));
            db.setDatabaseName(c.databaseName);
            db.setUserName(c.userName);
            db.setPassword(c.password);
            if (db.open()) {
                QSqlQuery q(db);
                // The server reports on this very session, so tls rests on the connection made and
                // not on the options asked for.
                q.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
                r.tls = q.next() && q.value(0).toBool();
            } else {
                r.erro = db.lastError().text();
                // An empty erro means connected, so a refusal without text needs a placeholder.
                if (r.erro.isEmpty())
                    r.erro = QStringLiteral("refused");
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tls_estacao"));
        return r;
    }

    static QString pasta;
    static int porta;
    static QString senha;
    static QString falha;
};

QString ServidorTls::pasta;
int ServidorTls::porta = 0;
QString ServidorTls::senha;
QString ServidorTls::falha;

TEST_F(ServidorTls, VerifyFullWithChannelBindingReachesOnlyTheServerItsAuthoritySigned)
{
    // The %1 stays unfilled here, because conecta() replaces it with the server's folder.
    const QString verificado = QStringLiteral("sslmode=verify-full\nsslrootcert=%1/ca.crt\nchannel_binding=require");
    const struct {
        const char *caso;
        const char *host;
        QString opcoes;
        const char *erro; // a part of libpq's refusal; null: connects over TLS
    } casos[] = {
        {"the server's own name, its authority", "localhost", verificado, nullptr},
        // the certificate names "localhost" only: an address, like a name a spoofer answers, fails
        {"another name for the same server", "127.0.0.1", verificado, "does not match host name"},
        {"a certificate another authority would have to sign", "localhost",
         QStringLiteral("sslmode=verify-full\nsslrootcert=%1/outra-ca.crt\nchannel_binding=require"),
         "certificate verify failed"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const Resultado r = conecta(QString::fromLatin1(c.host), c.opcoes);
        if (!c.erro) {
            EXPECT_TRUE(r.erro.isEmpty()) << r.erro.toStdString();
            EXPECT_TRUE(r.tls);
        } else {
            EXPECT_FALSE(r.erro.isEmpty());
            // Checking the text as well as the failure keeps an unrelated error, such as a wrong
            // password, from passing as the expected refusal.
            EXPECT_TRUE(r.erro.contains(QLatin1String(c.erro))) << r.erro.toStdString();
        }
    }
}

} // namespace
