#pragma once

// What the fault suite's tests share: the suite's own PostgreSQL cluster (under BUILD/faults, so
// stopping it disturbs no other suite), the station (the host program offscreen on line 4 with its
// reader and scale simulated), a printer simulator, and the outage scenario with its row count.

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
#include <sys/resource.h>
#include <functional>
#include <memory>

namespace tavro::test {

inline const QString kBanco = QStringLiteral("tavro_falhas");
constexpr int kJanelaMs = 700;

inline const QString kErro0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
inline const QString kErro0004 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");

inline QString codigo(qint64 preEtiqueta)
{
    return QStringLiteral("000000001%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

inline QString pastaBuild()
{
    return qEnvironmentVariable("TAVRO_BUILD_DIR");
}

inline QString pastaFonte()
{
    return qEnvironmentVariable("TAVRO_SOURCE_DIR");
}

// The environment of the programs this suite starts: the caller's, without any libpq settings
// of another server, plus what is given.
inline QProcessEnvironment ambiente(const QList<QPair<QString, QString>> &extra = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *nome : {"PGHOST", "PGPORT", "PGSERVICE", "PGDATABASE", "PGUSER", "TAVRO_TEST_ENV", "TAVRO_SETTINGS"})
        e.remove(QString::fromLatin1(nome));
    for (const auto &[nome, valor] : extra)
        e.insert(nome, valor);
    return e;
}

inline QString executa(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &e, int *codigoSaida)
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
        // Good boxes are recorded and labelled: their labels go to LPT1, by default a sink that
        // always takes them (Impressora()), so a recorded box's one row is "Gerado Lote Entrada".
        Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1'"));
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

    // Where the next station's LPT1 leads (its port map): a file, a device or tcp://host:port.
    QString Impressora() const { return FImpressora; }
    void DefineImpressora(const QString &destino) { FImpressora = destino; }

    // One statement as the administrator, on a fresh connection (the server may have restarted);
    // `valores` bound to its named parameters.
    QSqlQuery Admin(const QString &sql, const QVariantMap &valores)
    {
        QSqlQuery q = Prepara(sql);
        for (auto v = valores.cbegin(); v != valores.cend(); ++v)
            q.bindValue(QLatin1Char(':') + v.key(), v.value());
        if (!q.exec()) {
            const QString erro = q.lastError().text();
            QSqlDatabase::database(QStringLiteral("falhas_admin"), false).close(); // reopened by the next call
            throw std::runtime_error((sql + QStringLiteral(": ") + erro).toStdString());
        }
        return q;
    }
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
    QSqlQuery Prepara(const QString &sql)
    {
        Admin(QStringLiteral("SELECT 1")); // opens the connection when needed
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("falhas_admin"), false));
        if (!q.prepare(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        return q;
    }
    void Controle(const QString &acao)
    {
        int codigoSaida = 0;
        const QString saida = executa(pastaFonte() + QStringLiteral("/scripts/pg.sh"), {acao, FPasta}, ambiente(), &codigoSaida);
        if (codigoSaida != 0)
            throw std::runtime_error(("pg.sh " + acao + ": " + saida).toStdString());
    }

    QString FPasta;
    QList<QPair<QString, QString>> FVariaveis;
    QString FImpressora = QStringLiteral("/dev/null");
};

// One row of the cycle log.
struct Linha {
    QString stringPlc;
    QString mensagem;
};

// How a station of the suite is run, beyond the defaults (line 4, reader and scale simulated).
struct OpcoesEstacao {
    QList<QPair<QString, QString>> extra; // environment
    bool comLeitor = true;                // the reader simulator plugged in at the start
    int tempoMaximo = 240;                // --tempo-maximo
    int linha = 4;                        // --linha (31: the PLC's line)
    // A file-size limit for the station's process (RLIMIT_FSIZE, with SIGXFSZ ignored): a write
    // that would grow a file past it fails with EFBIG, as on a full disk. 0: none.
    qint64 limiteArquivo = 0;
    // the station's core alone (--sem-tela), as a line's service runs it, instead of the screen
    bool semTela = false;
};

// The station: the host program offscreen, its reader and scale simulated.
class Estacao {
public:
    Estacao(Cluster &cluster, const QList<QPair<QString, QString>> &extra = {}, bool comLeitor = true,
            int tempoMaximo = 240)
        : Estacao(cluster, OpcoesEstacao{extra, comLeitor, tempoMaximo})
    {
    }
    Estacao(Cluster &cluster, const OpcoesEstacao &opcoes)
        : FCluster(cluster)
    {
        const auto &[extra, comLeitor, tempoMaximo, linha, limiteArquivo, semTela] = opcoes;
        FBalanca = std::make_unique<Simulator>(QStringLiteral(TAVRO_SCALE_SIM),
                                               QStringList{QStringLiteral("--weight"), QStringLiteral("12.345"),
                                                           QStringLiteral("--interval"), QStringLiteral("40")});
        FLinkLeitor = FPasta.path() + QStringLiteral("/leitor");
        if (comLeitor)
            IniciaLeitor();
        QFile mapa(FPasta.path() + QStringLiteral("/portas.ini"));
        mapa.open(QIODevice::WriteOnly | QIODevice::Text);
        mapa.write(QStringLiteral("[ports]\nCOM2=%1\nCOM3=%2\nLPT1=%3\n")
                       .arg(FLinkLeitor, FBalanca->announced(QStringLiteral("pty")), cluster.Impressora())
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
            // the journal of codes in hand (a test that restarts the station names one that
            // outlives this station)
            {QStringLiteral("TAVRO_DIARIO"), FPasta.path() + QStringLiteral("/diario")},
            // its log and its published state
            {QStringLiteral("TAVRO_LOG"), FPasta.path() + QStringLiteral("/log")},
            {QStringLiteral("TAVRO_ESTADO"), FPasta.path() + QStringLiteral("/estado")},
            {QStringLiteral("ClientName"), QStringLiteral("DEMO01")},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
            {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("station.*.debug=false")},
            // the station's clock in another zone than the server's default
            {QStringLiteral("TZ"), QStringLiteral("America/Sao_Paulo")},
        };
        variaveis << extra;
        FHost.setProcessEnvironment(FCluster.Ambiente(true, variaveis));
        FHost.setProcessChannelMode(QProcess::MergedChannels);
        if (limiteArquivo > 0)
            FHost.setChildProcessModifier([limite = limiteArquivo] {
                // in the child, before exec: an ignored signal stays ignored across it
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit r{static_cast<rlim_t>(limite), static_cast<rlim_t>(limite)};
                ::setrlimit(RLIMIT_FSIZE, &r);
            });
        FHost.start(QStringLiteral(TAVRO_ERP), {QStringLiteral("--linha"), QString::number(linha),
                                                semTela ? QStringLiteral("--sem-tela") : QStringLiteral("--iniciar"),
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
    // SIGKILL, as a crash or a power cut: nothing of the station's own clean-up runs.
    void Mata()
    {
        FHost.kill();
        FHost.waitForFinished(10000);
        Saida();
    }
    qint64 Inicio() const { return FInicio; }

    // `tavro_erp --estado` about this station (its exit code in `codigoSaida`).
    QString Estado(int *codigoSaida, const QStringList &extra = {}) const
    {
        return executa(QStringLiteral(TAVRO_ERP), QStringList{QStringLiteral("--estado"), QStringLiteral("--estacao"),
                                                              QStringLiteral("DEMO01")} + extra,
                       ambiente({{QStringLiteral("TAVRO_ESTADO"), FPasta.path() + QStringLiteral("/estado")}}), codigoSaida);
    }
    // The station's log file.
    QString Log() const
    {
        QFile f(FPasta.path() + QStringLiteral("/log/DEMO01.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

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
inline qint64 TempoProcessador(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QString texto = QString::fromLatin1(stat.readAll());
    const QStringList campos = texto.mid(texto.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return campos.value(11).toLongLong() + campos.value(12).toLongLong();
}

// Every code shows up in exactly one row.
inline void UmaLinhaPorCodigo(const QList<Linha> &linhas, const QStringList &codigos)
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
inline qint64 QuedaDoBanco(Estacao &estacao, const QList<qint64> &antes, const QList<qint64> &durante,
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

// The cluster's socket, which a link of the suite carries connections to.
inline QString SocketDoCluster(const Cluster &c)
{
    return QStringLiteral("%1/.s.PGSQL.%2").arg(c.Variavel(QStringLiteral("PGHOST")), c.Variavel(QStringLiteral("PGPORT")));
}

// The cluster's settings file with a link limit of 3 s, in `pasta`; empty when it cannot be made.
inline QString ConfiguracaoComLimite(const Cluster &c, const QTemporaryDir &pasta)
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

// A label printer on loopback TCP that keeps each job as a file of its folder; `modo` as the
// simulator's --mode ("stall": it takes the connection and never reads or answers).
class Impressora {
public:
    explicit Impressora(const QString &modo = QStringLiteral("accept"))
    {
        FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcesso.start(QStringLiteral(TAVRO_PRINTER_SIM), {QStringLiteral("--port"), QStringLiteral("0"),
                                                            QStringLiteral("--dir"), FPasta.path(),
                                                            QStringLiteral("--mode"), modo});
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
    // Waits for a line of the simulator's output that starts with `evento` ("STALLED", "JOB").
    bool EsperaEvento(const QString &evento, int ms = 30000)
    {
        return waitUntil([&] {
            FSaida += QString::fromUtf8(FProcesso.readAllStandardOutput());
            return FSaida.contains(QLatin1Char('\n') + evento);
        }, ms);
    }
    int Etiquetas() const { return static_cast<int>(QDir(FPasta.path()).entryList({QStringLiteral("*.prn")}).size()); }

private:
    QTemporaryDir FPasta;
    QProcess FProcesso;
    QString FSaida;
    int FPorta = 0;
};

// A station that reaches the cluster through a link the test can cut, with a link limit of 3 s.
struct EstacaoPelaLigacao {
    explicit EstacaoPelaLigacao(Cluster &c)
        : ligacao(SocketDoCluster(c))
        , estacao(c, {{QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1")},
                      {QStringLiteral("PGPORT"), QString::number(ligacao.Porta())},
                      {QStringLiteral("TAVRO_SETTINGS"), ConfiguracaoComLimite(c, pasta)}})
    {
    }
    LigacaoRede ligacao;
    QTemporaryDir pasta;
    Estacao estacao;
};

// The fault suites' base: one private cluster per suite, reached over the suite's own network
// namespace when it has one (whose loopback starts down).
class SuiteCluster : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (LigacaoRede::RedePropria())
            LigacaoRede::Loopback(true);
        cluster = new Cluster();
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    inline static Cluster *cluster = nullptr;
};

} // namespace tavro::test
