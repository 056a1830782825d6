// Faults injected under a running station: the host program runs the demo serial line offscreen
// with the reader and scale simulators, against a private PostgreSQL of this suite (under
// BUILD/faults/pg, so stopping it disturbs no other suite). After each fault the cycle log rows
// are counted: every code the reader sent ends as exactly one row, none twice.

#include "ligacao_rede.h"
#include "peripherals/peripherals_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>
#include <functional>
#include <memory>

using namespace tavro::test;

namespace {

const QString kBanco = QStringLiteral("tavro_falhas");
constexpr int kJanelaMs = 700;

const QString kErro0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
const QString kErro0004 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

QString codigo(qint64 preEtiqueta)
{
    return QStringLiteral("000000001%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

QString pastaBuild()
{
    return qEnvironmentVariable("TAVRO_BUILD_DIR");
}

QString pastaFonte()
{
    return qEnvironmentVariable("TAVRO_SOURCE_DIR");
}

// The environment of the programs this suite starts: the caller's, without any libpq settings
// of another server, plus what is given.
QProcessEnvironment ambiente(const QList<QPair<QString, QString>> &extra = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *nome : {"PGHOST", "PGPORT", "PGSERVICE", "PGDATABASE", "PGUSER", "TAVRO_TEST_ENV", "TAVRO_SETTINGS"})
        e.remove(QString::fromLatin1(nome));
    for (const auto &[nome, valor] : extra)
        e.insert(nome, valor);
    return e;
}

QString executa(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &e, int *codigoSaida)
{
    QProcess p;
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    p.waitForFinished(180000);
    *codigoSaida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// The suite's own cluster: started once, loaded with the demo plant, stopped at the end.
class Cluster {
public:
    Cluster()
    {
        FPasta = pastaBuild() + QStringLiteral("/faults");
        Controle(QStringLiteral("start"));
        QFile env(FPasta + QStringLiteral("/pg/libpq.env"));
        if (!env.open(QIODevice::ReadOnly | QIODevice::Text))
            throw std::runtime_error("no libpq.env for the suite's cluster");
        while (!env.atEnd()) {
            const QString linha = QString::fromUtf8(env.readLine()).trimmed();
            const qsizetype igual = linha.indexOf(QLatin1Char('='));
            if (igual > 0)
                FVariaveis << qMakePair(linha.left(igual), linha.mid(igual + 1));
        }
        int codigoSaida = 0;
        QString saida = executa(QStringLiteral("dropdb"), {QStringLiteral("--if-exists"), QStringLiteral("--force"), kBanco},
                                Ambiente(false), &codigoSaida);
        saida = executa(pastaFonte() + QStringLiteral("/schema/load.sh"), {QStringLiteral("--demo"), kBanco},
                        Ambiente(false), &codigoSaida);
        if (codigoSaida != 0)
            throw std::runtime_error(("loading the demo plant failed: " + saida).toStdString());
        Admin(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = %1 WHERE id_linha_producao = 4").arg(kJanelaMs));
        // Good boxes are recorded and labelled: their labels go to a sink that always takes
        // them, so a recorded box's one row is "Gerado Lote Entrada".
        Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = '/dev/null'"));
        // No error labels: each takes the label job's confirmation pause, and the outage must
        // begin while the paused scale's box is in its window, not while it still waits its turn.
        Admin(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0 WHERE id_linha_producao = 4"));
    }
    ~Cluster()
    {
        QSqlDatabase::removeDatabase(QStringLiteral("falhas_admin"));
        Controle(QStringLiteral("stop"));
    }

    void Para() { Controle(QStringLiteral("stop")); }
    // One of the cluster's libpq settings (PGHOST, PGPORT, TAVRO_SETTINGS...).
    QString Variavel(const QString &nome) const
    {
        for (const auto &[n, v] : FVariaveis)
            if (n == nome)
                return v;
        return QString();
    }
    void Inicia() { Controle(QStringLiteral("start")); }

    // The programs' environment: the cluster's settings (and its database when asked).
    QProcessEnvironment Ambiente(bool comBanco = true, const QList<QPair<QString, QString>> &extra = {}) const
    {
        QList<QPair<QString, QString>> todas = FVariaveis;
        if (comBanco)
            todas << qMakePair(QStringLiteral("PGDATABASE"), kBanco);
        todas << extra;
        return ambiente(todas);
    }

    // One statement as the administrator, on a fresh connection (the server may have restarted).
    QSqlQuery Admin(const QString &sql)
    {
        const QString nome = QStringLiteral("falhas_admin");
        QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        QString host;
        for (const auto &[n, v] : FVariaveis)
            if (n == QLatin1String("PGHOST"))
                host = v;
        if (!db.isOpen()) {
            db.setHostName(host);
            db.setUserName(QStringLiteral("postgres"));
            db.setDatabaseName(kBanco);
            if (!db.open())
                throw std::runtime_error(("admin connection: " + db.lastError().text()).toStdString());
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            db.close(); // reopened by the next call
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        }
        return q;
    }

private:
    void Controle(const QString &acao)
    {
        int codigoSaida = 0;
        const QString saida = executa(pastaFonte() + QStringLiteral("/scripts/pg.sh"), {acao, FPasta}, ambiente(), &codigoSaida);
        if (codigoSaida != 0)
            throw std::runtime_error(("pg.sh " + acao + ": " + saida).toStdString());
    }

    QString FPasta;
    QList<QPair<QString, QString>> FVariaveis;
};

// One row of the cycle log.
struct Linha {
    QString stringPlc;
    QString mensagem;
};

// The station: the host program offscreen on line 4, its reader and scale simulated.
class Estacao {
public:
    Estacao(Cluster &cluster, const QList<QPair<QString, QString>> &extra = {}, bool comLeitor = true,
            int tempoMaximo = 240)
        : FCluster(cluster)
    {
        FBalanca = std::make_unique<Simulator>(QStringLiteral(TAVRO_SCALE_SIM),
                                               QStringList{QStringLiteral("--weight"), QStringLiteral("12.345"),
                                                           QStringLiteral("--interval"), QStringLiteral("40")});
        FLinkLeitor = FPasta.path() + QStringLiteral("/leitor");
        if (comLeitor)
            IniciaLeitor();
        QFile mapa(FPasta.path() + QStringLiteral("/portas.ini"));
        mapa.open(QIODevice::WriteOnly | QIODevice::Text);
        mapa.write(QStringLiteral("[ports]\nCOM2=%1\nCOM3=%2\n")
                       .arg(FLinkLeitor, FBalanca->announced(QStringLiteral("pty")))
                       .toUtf8());
        for (int n = 1; n <= 20; ++n)
            if (n != 2 && n != 3)
                mapa.write(QStringLiteral("COM%1=%2/nada%1\n").arg(n).arg(FPasta.path()).toUtf8());
        mapa.close();

        try {
            FInicio = UltimoId();
        } catch (const std::exception &) {
            FInicio = 0; // the server is down: the test says from where to count (ContaDepoisDe)
        }
        QList<QPair<QString, QString>> variaveis = {
            {QStringLiteral("TAVRO_PORT_MAP"), mapa.fileName()},
            {QStringLiteral("TMPDIR"), FPasta.path()},
            {QStringLiteral("XDG_RUNTIME_DIR"), FPasta.path()},
            {QStringLiteral("ClientName"), QStringLiteral("DEMO01")},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("station.*.debug=false")},
            // the station's clock in another zone than the server's default
            {QStringLiteral("TZ"), QStringLiteral("America/Sao_Paulo")},
        };
        variaveis << extra;
        FHost.setProcessEnvironment(FCluster.Ambiente(true, variaveis));
        FHost.setProcessChannelMode(QProcess::MergedChannels);
        FHost.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--linha"), QStringLiteral("4"), QStringLiteral("--iniciar"),
                                                QStringLiteral("--tempo-maximo"), QString::number(tempoMaximo)});
    }
    ~Estacao()
    {
        if (FHost.state() != QProcess::NotRunning) {
            FHost.kill();
            FHost.waitForFinished(5000);
        }
    }

    void IniciaLeitor()
    {
        FLeitor = std::make_unique<Simulator>(QStringLiteral(TAVRO_READER_SIM), QStringList{});
        QFile::remove(FLinkLeitor);
        QFile::link(FLeitor->announced(QStringLiteral("pty")), FLinkLeitor);
    }
    Simulator &Leitor() { return *FLeitor; }
    void ContaDepoisDe(qint64 id) { FInicio = id; }
    Simulator &Balanca() { return *FBalanca; }

    // What the host program wrote so far (read as it comes).
    QString Saida()
    {
        FSaida += QString::fromUtf8(FHost.readAll());
        return FSaida;
    }
    bool EsperaSaida(const QString &texto, int ms = 30000)
    {
        return waitUntil([&] { return Saida().contains(texto); }, ms);
    }
    bool Pronta() { return EsperaSaida(QStringLiteral("Estação iniciada")); }

    void Le(const QString &texto) { ASSERT_TRUE(FLeitor->command(QStringLiteral("code ") + texto).startsWith(QLatin1String("ok"))); }

    qint64 UltimoId()
    {
        QSqlQuery q = FCluster.Admin(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM tavro_pcp.producao_automatica"));
        q.next();
        return q.value(0).toLongLong();
    }
    QList<Linha> Linhas()
    {
        QList<Linha> linhas;
        try {
            QSqlQuery q = FCluster.Admin(QStringLiteral("SELECT string_plc, mensagem_erro FROM tavro_pcp.producao_automatica"
                                                        " WHERE id_producao_automatica > %1 ORDER BY id_producao_automatica")
                                             .arg(FInicio));
            while (q.next())
                linhas << Linha{q.value(0).toString(), q.value(1).toString()};
        } catch (const std::exception &) {
            // the server is down: nothing to count yet
        }
        return linhas;
    }
    QList<Linha> EsperaLinhas(int quantas, int ms = 30000)
    {
        QList<Linha> linhas;
        waitUntil([&] { return (linhas = Linhas()).size() >= quantas; }, ms);
        return linhas;
    }

    // SIGTERM; the program's exit code (-1 when it did not end within `ms`).
    int Termina(int ms = 20000)
    {
        ::kill(static_cast<pid_t>(FHost.processId()), SIGTERM);
        return Fim(ms);
    }
    int Fim(int ms)
    {
        if (!waitUntil([&] { return FHost.state() == QProcess::NotRunning; }, ms))
            return -1;
        Saida();
        return FHost.exitStatus() == QProcess::NormalExit ? FHost.exitCode() : 128 + FHost.exitCode();
    }
    qint64 Pid() const { return FHost.processId(); }

private:
    Cluster &FCluster;
    QTemporaryDir FPasta;
    QString FLinkLeitor;
    std::unique_ptr<Simulator> FLeitor;
    std::unique_ptr<Simulator> FBalanca;
    QProcess FHost;
    QString FSaida;
    qint64 FInicio = 0;
};

// Processor time (user + system, in clock ticks) a process has used so far.
qint64 TempoProcessador(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QString texto = QString::fromLatin1(stat.readAll());
    const QStringList campos = texto.mid(texto.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return campos.value(11).toLongLong() + campos.value(12).toLongLong();
}

// Every code shows up in exactly one row.
void UmaLinhaPorCodigo(const QList<Linha> &linhas, const QStringList &codigos)
{
    for (const QString &c : codigos) {
        int vezes = 0;
        for (const Linha &l : linhas)
            vezes += l.stringPlc.startsWith(c) ? 1 : 0;
        EXPECT_EQ(vezes, 1) << c.toStdString();
    }
    EXPECT_EQ(linhas.size(), codigos.size());
}

// A database outage under a running station, as the outage tests stage it: codes `antes` (their
// rows written), then a box without weight in its window when `cai` starts the outage, codes
// `durante` every 250 ms while it lasts, the station's "connection lost" awaited for at most
// `esperaPerda` ms, `volta` ends the outage, codes `depois`. Then every code has its one row in
// reading order: the weightless box refused ERROR_0002, the unknown codes ERROR_0004. Returns how
// long after `cai` the station said the connection was lost (-1: it did not say so in time).
qint64 QuedaDoBanco(Estacao &estacao, const QList<qint64> &antes, const QList<qint64> &durante,
                    const QList<qint64> &depois, const std::function<void()> &cai,
                    const std::function<void()> &volta, int esperaPerda)
{
    QStringList enviados;
    const auto envia = [&](qint64 id) {
        enviados << codigo(id);
        estacao.Le(codigo(id));
    };
    for (qint64 id : antes)
        envia(id);
    EXPECT_EQ(estacao.EsperaLinhas(antes.size()).size(), antes.size());

    EXPECT_TRUE(estacao.Balanca().command(QStringLiteral("pause")).startsWith(QLatin1String("ok")));
    // a frame sent just before the pause may still be on its way; read before the box's window
    // opens, it is no weight of that box
    QThread::msleep(300);
    envia(400002);
    QThread::msleep(200);
    cai();
    QElapsedTimer fora;
    fora.start();
    // codes keep coming while the database is away
    for (qint64 id : durante) {
        envia(id);
        QThread::msleep(250);
    }
    const bool perdida = estacao.EsperaSaida(QStringLiteral("conexão com o banco de dados perdida"), esperaPerda);
    const qint64 percebida = perdida ? fora.elapsed() : -1;
    volta();
    EXPECT_TRUE(estacao.Balanca().command(QStringLiteral("resume")).startsWith(QLatin1String("ok")));
    for (qint64 id : depois)
        envia(id);

    QList<Linha> linhas = estacao.EsperaLinhas(enviados.size(), 60000);
    QThread::msleep(500);
    linhas = estacao.Linhas();
    UmaLinhaPorCodigo(linhas, enviados);
    QStringList ordem;
    for (const Linha &l : linhas) {
        ordem << l.stringPlc;
        EXPECT_EQ(l.mensagem, l.stringPlc == codigo(400002) ? kErro0002 : kErro0004) << l.stringPlc.toStdString();
    }
    EXPECT_EQ(ordem, enviados) << "in the order they were read";
    EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("banco de dados de volta"))) << estacao.Saida().toStdString();
    return percebida;
}

class FalhasEstacao : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // a network namespace of the suite's own starts with its loopback down
        if (LigacaoRede::RedePropria())
            LigacaoRede::Loopback(true);
        cluster = new Cluster();
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    static Cluster *cluster;
};

Cluster *FalhasEstacao::cluster = nullptr;

// The cluster's socket, which a link of the suite carries connections to.
QString SocketDoCluster(const Cluster &c)
{
    return QStringLiteral("%1/.s.PGSQL.%2").arg(c.Variavel(QStringLiteral("PGHOST")), c.Variavel(QStringLiteral("PGPORT")));
}

// The cluster's settings file with a link limit of 3 s, in `pasta`; empty when it cannot be made.
QString ConfiguracaoComLimite(const Cluster &c, const QTemporaryDir &pasta)
{
    const QString configuracao = pasta.filePath(QStringLiteral("producao.conf"));
    QFile original(c.Variavel(QStringLiteral("TAVRO_SETTINGS")));
    QFile copia(configuracao);
    if (!original.open(QIODevice::ReadOnly) || !copia.open(QIODevice::WriteOnly))
        return QString();
    copia.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    copia.write(original.readAll() + "\n[database]\nlink_timeout = 3\n");
    return configuracao;
}

TEST_F(FalhasEstacao, DatabaseStoppedAndStartedUnderARunningStation)
{
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    const qint64 percebida = QuedaDoBanco(
        estacao, {910001, 910002}, {910003, 910004, 910005, 910006, 910007, 910008, 910009, 910010},
        {910011, 910012, 910013, 910014}, [] { cluster->Para(); }, [] { cluster->Inicia(); }, 10000);
    EXPECT_GE(percebida, 0) << estacao.Saida().toStdString();
    // the screen's own session (the host's, adopted) was reopened for the grid
    EXPECT_TRUE(waitUntil([&] { return estacao.Saida().contains(QStringLiteral("sessão do banco de dados reaberta")); }, 10000));
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

// The database on another machine and the cable pulled: no word reaches either end, and a
// statement sent waits for TCP to give up (many minutes). The station takes the link for lost
// within its link limit, keeps taking codes, and once the link is mended every code has its one
// row, in the order read.
TEST_F(FalhasEstacao, TheLinkToTheDatabaseIsCutAndMendedUnderARunningStation)
{
    if (!LigacaoRede::RedePropria())
        GTEST_SKIP() << "no network namespace of the suite's own here (tests/faults/rede_propria.sh needs root)";
    LigacaoRede ligacao(SocketDoCluster(*cluster));
    QTemporaryDir pasta;
    const QString configuracao = ConfiguracaoComLimite(*cluster, pasta);
    ASSERT_FALSE(configuracao.isEmpty());
    Estacao estacao(*cluster, {{QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("PGPORT"), QString::number(ligacao.Porta())},
                               {QStringLiteral("TAVRO_SETTINGS"), configuracao}});
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    ASSERT_GT(ligacao.Abertas(), 0) << "the station reaches its database over the link";
    // the cable is pulled while a box without weight is in its window: its refusal is written
    // into the dead link
    const qint64 percebida = QuedaDoBanco(
        estacao, {930001}, {930002, 930003, 930004}, {930005, 930006}, [&] { ligacao.Corta(); },
        [&] {
            QThread::msleep(1000);
            ligacao.Religa();
        },
        15000);
    EXPECT_GE(percebida, 0) << estacao.Saida().toStdString();
    EXPECT_LT(percebida, 9000) << "the window (0.7 s) and the link limit (3 s), with room";
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

// A failover under way: the server takes no writes (a standby reached first, a database switched
// to read-only while another is promoted). The station takes that for a lost connection, not for
// the box's fault: the box in hand waits, codes keep coming, a new session that cannot write is
// refused, and once the server takes writes again every code has its one row.
TEST_F(FalhasEstacao, TheDatabaseTakesNoWritesForAWhile)
{
    const auto leitura = [](bool somente) {
        // the administrator's own session keeps writing, whatever the server's default
        cluster->Admin(QStringLiteral("SET default_transaction_read_only = off"));
        cluster->Admin(somente ? QStringLiteral("ALTER SYSTEM SET default_transaction_read_only = on")
                               : QStringLiteral("ALTER SYSTEM RESET default_transaction_read_only"));
        cluster->Admin(QStringLiteral("SELECT pg_reload_conf()"));
    };
    struct Volta {
        std::function<void(bool)> leitura;
        ~Volta()
        {
            try {
                leitura(false);
            } catch (const std::exception &) {
            }
        }
    } volta{leitura};
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    const qint64 percebida = QuedaDoBanco(
        estacao, {940001}, {940002, 940003}, {940004}, [&] { leitura(true); },
        [&] {
            QThread::msleep(1500); // a few refused sessions in between
            leitura(false);
        },
        10000);
    EXPECT_GE(percebida, 0) << estacao.Saida().toStdString();
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

// A label printer on loopback TCP that keeps each job as a file of its folder.
class Impressora {
public:
    Impressora()
    {
        FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcesso.start(QStringLiteral(TAVRO_PRINTER_SIM),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dir"), FPasta.path()});
        waitUntil([&] {
            FSaida += QString::fromUtf8(FProcesso.readAllStandardOutput());
            return FSaida.contains(QLatin1Char('\n'));
        }, 10000);
        FPorta = FSaida.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1).toInt();
    }
    ~Impressora()
    {
        FProcesso.kill();
        FProcesso.waitForFinished(5000);
    }
    QString Url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(FPorta); }
    int Etiquetas() const { return static_cast<int>(QDir(FPasta.path()).entryList({QStringLiteral("*.prn")}).size()); }

private:
    QTemporaryDir FPasta;
    QProcess FProcesso;
    QString FSaida;
    int FPorta = 0;
};

// The printer is down when a good box arrives, and nobody is at the screen: the label's message
// waits for no one. The box ends as a failed print within the printer's time limit (ERROR_9992,
// its entry cancelled) and the codes after it are handled.
TEST_F(FalhasEstacao, APrinterDownWhenAGoodBoxArrivesHoldsNothing)
{
    quint16 porta = 0;
    ::close(listenOnLoopback(&porta)); // a port nobody listens on: the printer is off
    cluster->Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'tcp://127.0.0.1:%1'").arg(porta));
    struct Volta {
        ~Volta() { cluster->Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = '/dev/null'")); }
    } volta;
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    const QString boa = QStringLiteral("000001001%1R1012%").arg(400016, 10, 10, QLatin1Char('0'));
    estacao.Le(boa);
    estacao.Le(codigo(950001));
    ASSERT_TRUE(waitUntil([&] {
        const QList<Linha> linhas = estacao.Linhas();
        return !linhas.isEmpty() && linhas.last().stringPlc == codigo(950001);
    }, 30000)) << estacao.Saida().toStdString();
    QStringList daBoa;
    for (const Linha &l : estacao.Linhas())
        if (l.stringPlc.startsWith(boa))
            daBoa << l.mensagem;
    ASSERT_FALSE(daBoa.isEmpty());
    EXPECT_EQ(daBoa.first(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_TRUE(daBoa.last().startsWith(QStringLiteral("ERROR_9992"))) << daBoa.join(QLatin1Char('|')).toStdString();
    QSqlQuery entradas = cluster->Admin(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.lote_entrada le JOIN tavro_pcp.producao_automatica pa"
        " ON pa.id_lote_entrada = le.id_lote_entrada WHERE pa.id_pre_etiqueta = 400016"));
    entradas.next();
    EXPECT_EQ(entradas.value(0).toInt(), 0) << "the unlabelled box is not left in stock";
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

// The link dies at the worst points of a good box: between its recording's COMMIT reaching the
// server and the reply reaching the station, and while its label job runs. The box was recorded
// either way: once the database answers, the station finds its row, prints its label once, and
// gives the code no second outcome (no "already used" refusal, no error label).
TEST_F(FalhasEstacao, TheLinkIsCutBetweenARecordingsCommitAndItsReplyOrDuringItsLabel)
{
    if (!LigacaoRede::RedePropria())
        GTEST_SKIP() << "no network namespace of the suite's own here (tests/faults/rede_propria.sh needs root)";
    LigacaoRede ligacao(SocketDoCluster(*cluster));
    QTemporaryDir pasta;
    const QString configuracao = ConfiguracaoComLimite(*cluster, pasta);
    ASSERT_FALSE(configuracao.isEmpty());
    Impressora impressora;
    cluster->Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = '%1'").arg(impressora.Url()));
    struct Volta {
        ~Volta() { cluster->Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = '/dev/null'")); }
    } volta;
    Estacao estacao(*cluster, {{QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("PGPORT"), QString::number(ligacao.Porta())},
                               {QStringLiteral("TAVRO_SETTINGS"), configuracao}});
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();

    const struct {
        const char *nome;
        LigacaoRede::Corte corte;
        qint64 preEtiqueta; // a box of product 1001 on line 4, accepted at the scale's 12.345 kg
    } casos[] = {
        {"the COMMIT's reply lost", LigacaoRede::Corte::AposCommit, 400010},
        {"the label job's first statement lost", LigacaoRede::Corte::NaOutraConexao, 400013},
    };
    int perdas = 0;
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nome);
        const int etiquetas = impressora.Etiquetas();
        const QString lido = QStringLiteral("000001001%1R1012%").arg(caso.preEtiqueta, 10, 10, QLatin1Char('0'));
        ligacao.CortaNaGravacao("Gerado Lote Entrada", caso.corte);
        estacao.Le(lido);
        ASSERT_TRUE(waitUntil([&] { return ligacao.Cortou(); }, 15000)) << estacao.Saida().toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return estacao.Saida().count(QStringLiteral("conexão com o banco de dados perdida")) > perdas;
        }, 20000)) << estacao.Saida().toStdString();
        ++perdas;
        ligacao.Religa();

        ASSERT_TRUE(waitUntil([&] { return impressora.Etiquetas() > etiquetas; }, 30000)) << estacao.Saida().toStdString();
        QThread::msleep(1000);
        EXPECT_EQ(impressora.Etiquetas(), etiquetas + 1) << "one label for the box";
        QSqlQuery linhas = cluster->Admin(
            QStringLiteral("SELECT pa.mensagem_erro, le.quantidade FROM tavro_pcp.producao_automatica pa"
                           " LEFT JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
                           " WHERE pa.string_plc LIKE '%1%' ORDER BY pa.id_producao_automatica").arg(lido));
        QStringList mensagens;
        while (linhas.next()) {
            mensagens << linhas.value(0).toString();
            EXPECT_EQ(linhas.value(1).toInt(), 12) << "the entry is in stock with its pieces";
        }
        EXPECT_EQ(mensagens, QStringList{QStringLiteral("Gerado Lote Entrada")}) << estacao.Saida().toStdString();
        QSqlQuery entradas = cluster->Admin(
            QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada le JOIN tavro_pcp.producao_automatica pa"
                           " ON pa.id_lote_entrada = le.id_lote_entrada WHERE pa.id_pre_etiqueta = %1").arg(caso.preEtiqueta));
        entradas.next();
        EXPECT_EQ(entradas.value(0).toInt(), 1);
    }
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

TEST_F(FalhasEstacao, TheReaderGoesAwayAndComesBack)
{
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    estacao.Le(codigo(920001));
    ASSERT_EQ(estacao.EsperaLinhas(1).size(), 1);

    estacao.Leitor().kill();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("perdida"), 10000)) << estacao.Saida().toStdString();
    // a port whose device went away is not polled at full speed
    const qint64 antes = TempoProcessador(estacao.Pid());
    QThread::msleep(2000);
    const qint64 depois = TempoProcessador(estacao.Pid());
    EXPECT_LT(depois - antes, 100) << "clock ticks in 2 s (100 = one whole core)";

    estacao.IniciaLeitor();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("reaberta"), 10000)) << estacao.Saida().toStdString();
    estacao.Le(codigo(920002));
    estacao.Le(codigo(920003));
    UmaLinhaPorCodigo(estacao.EsperaLinhas(3), {codigo(920001), codigo(920002), codigo(920003)});
    EXPECT_EQ(estacao.Termina(), 0);
}

// A station started before its database (a power cut brings the PC up first): it says it waits,
// and starts once the server answers.
TEST_F(FalhasEstacao, AStationStartedBeforeItsDatabaseWaitsForIt)
{
    QSqlQuery ultimo = cluster->Admin(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM tavro_pcp.producao_automatica"));
    ultimo.next();
    const qint64 antes = ultimo.value(0).toLongLong();
    cluster->Para();
    struct Volta {
        ~Volta()
        {
            try {
                cluster->Inicia();
            } catch (const std::exception &) {
                // running already
            }
        }
    } volta;
    Estacao estacao(*cluster);
    estacao.ContaDepoisDe(antes);
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("Banco de dados inacessível - aguardando"), 15000))
        << estacao.Saida().toStdString();
    QThread::msleep(1500);
    EXPECT_FALSE(estacao.Saida().contains(QStringLiteral("Estação iniciada")));
    cluster->Inicia();
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    estacao.Le(codigo(970001));
    UmaLinhaPorCodigo(estacao.EsperaLinhas(1), {codigo(970001)});
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

// A reader plugged in after the station started (a USB adapter that appears late): it is waited
// for as one that went away, and read once it is there.
TEST_F(FalhasEstacao, AReaderMissingAtTheStartIsReadOnceItAppears)
{
    Estacao estacao(*cluster, {}, false);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("ausente ao iniciar"), 10000)) << estacao.Saida().toStdString();
    estacao.IniciaLeitor();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("reaberta"), 10000)) << estacao.Saida().toStdString();
    estacao.Le(codigo(960001));
    UmaLinhaPorCodigo(estacao.EsperaLinhas(1), {codigo(960001)});
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

TEST_F(FalhasEstacao, NulAndJunkFloodsAreBoundedAndThePortsStayRead)
{
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();

    // a NUL inside a code: refused with its row, made safe
    ASSERT_TRUE(estacao.Leitor().command(QStringLiteral("raw 000000001\\x00000400001R1012%\\r")).startsWith(QLatin1String("ok")));
    QList<Linha> linhas = estacao.EsperaLinhas(1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_TRUE(linhas.first().mensagem.endsWith(QStringLiteral(": 000000001\\x00000400001R1012%")))
        << linhas.first().mensagem.toStdString();

    // 2000 junk lines at once, then five lines of 10,000 characters: rows are bounded
    QString junk;
    for (int i = 0; i < 2000; ++i)
        junk += QStringLiteral("lixo%1\\r").arg(i);
    ASSERT_TRUE(estacao.Leitor().command(QStringLiteral("raw ") + junk).startsWith(QLatin1String("ok")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(estacao.Leitor().command(QStringLiteral("raw ") + QString(10000, QLatin1Char('z')) + QStringLiteral("\\r"))
                        .startsWith(QLatin1String("ok")));
    QElapsedTimer desde;
    desde.start();

    // Both ports are still read: a good code gets its row, and a box is weighed. The simulator
    // drops what does not fit into a full line (as a reader whose line is not read), so a code
    // is sent again, under a new id, until the station has drained the flood and one arrives.
    QStringList boas;
    ASSERT_TRUE(waitUntil([&] {
        if (boas.size() < 30 && desde.elapsed() > boas.size() * 1000) {
            boas << codigo(930001 + boas.size());
            estacao.Le(boas.last());
        }
        for (const Linha &l : estacao.Linhas())
            if (boas.contains(l.stringPlc))
                return true;
        return false;
    }, 40000)) << estacao.Saida().toStdString();
    for (const QString &c : boas) {
        int vezes = 0;
        for (const Linha &l : estacao.Linhas())
            vezes += l.stringPlc == c ? 1 : 0;
        EXPECT_LE(vezes, 1) << c.toStdString();
    }
    estacao.Le(codigo(400003));
    ASSERT_TRUE(waitUntil([&] { return estacao.Saida().contains(QStringLiteral("0000000010000400003R1012%12345g")); }, 30000))
        << "the scale port is read after the flood";

    linhas = estacao.Linhas();
    int lixo = 0;
    for (const Linha &l : linhas)
        lixo += l.mensagem.startsWith(QStringLiteral("ERROR_0019")) ? 1 : 0;
    const int limite = 1 + 20 + 2 * static_cast<int>(desde.elapsed() / 1000 + 1);
    EXPECT_LE(lixo, limite) << "junk rows are rate-limited";
    EXPECT_GE(lixo, 2);
    EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("leituras inválidas descartadas"))) << "the limit is logged";
    EXPECT_EQ(estacao.Termina(), 0);
}

TEST_F(FalhasEstacao, SigtermDuringAWeighingEndsCleanlyWithoutARow)
{
    cluster->Admin(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = 5000 WHERE id_linha_producao = 4"));
    struct Volta {
        ~Volta()
        {
            cluster->Admin(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = %1 WHERE id_linha_producao = 4")
                               .arg(kJanelaMs));
        }
    } volta;
    Estacao estacao(*cluster);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    estacao.Le(codigo(400004));
    QThread::msleep(800);
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
    EXPECT_LT(relogio.elapsed(), 4000) << "the stop did not wait for the 5 s window";
    EXPECT_TRUE(estacao.Linhas().isEmpty()) << "no false refusal for the interrupted box";
    EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("interrompido"))) << estacao.Saida().toStdString();
}

TEST_F(FalhasEstacao, SigtermAndTheTimeLimitWithAMessageBoxOpen)
{
    // The reader is missing at the start: the port warning waits for an operator (forced here,
    // offscreen) while the signal arrives.
    {
        Estacao estacao(*cluster, {{QStringLiteral("TAVRO_SEM_OPERADOR"), QStringLiteral("0")}}, false);
        ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("advertência ao operador"))) << estacao.Saida().toStdString();
        QThread::msleep(300);
        EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
    }
    // The time limit is honoured with the box open as well (exit 3).
    {
        Estacao estacao(*cluster, {{QStringLiteral("TAVRO_SEM_OPERADOR"), QStringLiteral("0")}}, false, 3);
        ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("advertência ao operador"))) << estacao.Saida().toStdString();
        EXPECT_EQ(estacao.Fim(20000), 3) << estacao.Saida().toStdString();
    }
    // Unattended (the default offscreen) nothing waits: the warning is logged and the station runs.
    {
        Estacao estacao(*cluster, {}, false);
        ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
        EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("não existe ou está indisponível")));
        EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
    }
}

} // namespace
