// Faults injected under a running station: the host program runs the demo serial line offscreen
// with the reader and scale simulators, against a private PostgreSQL of this suite (the pieces in
// estacao_falhas.h). After each fault the cycle log rows are counted: every code the reader sent
// ends as exactly one row, none twice.

#include "estacao_falhas.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace tavro::test;

namespace {

class FalhasEstacao : public SuiteCluster {};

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

// A line without an operator: the same station run by its core alone (--sem-tela), as the line's
// service runs it. The database stops and starts under it: every code one row; the log says what
// a screen would have shown, the monitor's state says it runs, and SIGTERM stops it cleanly.
TEST_F(FalhasEstacao, TheCoreAloneRunsTheLineThroughADatabaseRestart)
{
    OpcoesEstacao opcoes;
    opcoes.semTela = true;
    Estacao estacao(*cluster, opcoes);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    // while the database is away the monitor is told the line runs but produces nothing
    QString fora;
    int codigoFora = -1;
    const qint64 percebida = QuedaDoBanco(
        estacao, {910101, 910102}, {910103, 910104, 910105}, {910106, 910107}, [] { cluster->Para(); },
        [&] {
            waitUntil([&] { return (fora = estacao.Estado(&codigoFora)).contains(QStringLiteral("EXECUTANDO COM FALHAS")); },
                      10000);
            cluster->Inicia();
        },
        10000);
    EXPECT_EQ(codigoFora, 3) << fora.toStdString();
    EXPECT_TRUE(fora.contains(QStringLiteral("EXECUTANDO COM FALHAS: banco de dados inacessível"))) << fora.toStdString();
    EXPECT_GE(percebida, 0) << estacao.Saida().toStdString();
    EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("Caixa 2 tratada."))) << estacao.Saida().toStdString();
    int codigoEstado = -1;
    const QString estado = estacao.Estado(&codigoEstado);
    EXPECT_EQ(codigoEstado, 0) << estado.toStdString();
    EXPECT_TRUE(estado.contains(QStringLiteral("Executando"))) << estado.toStdString();
    // no grid here: the last box is the one the cycle reported
    EXPECT_TRUE(estado.contains(QStringLiteral("última caixa: 2"))) << estado.toStdString();
    const QString log = estacao.Log();
    for (const char *texto : {"status: ERP Disponível - Aguardando...", "status: Lendo Peso...",
                              "status: Banco de dados inacessível"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(texto))) << texto << "\n" << log.toStdString();
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
    const QString parada = estacao.Estado(&codigoEstado);
    EXPECT_EQ(codigoEstado, 1) << parada.toStdString();
    EXPECT_TRUE(parada.contains(QStringLiteral("PARADA: programa encerrado"))) << parada.toStdString();
}

// The database on another machine and the cable pulled: no word reaches either end, and a
// statement sent waits for TCP to give up (many minutes). The station takes the link for lost
// within its link limit, keeps taking codes, and once the link is mended every code has its one
// row, in the order read.
TEST_F(FalhasEstacao, TheLinkToTheDatabaseIsCutAndMendedUnderARunningStation)
{
    if (!LigacaoRede::RedePropria())
        GTEST_SKIP() << "no network namespace of the suite's own here (tests/faults/rede_propria.sh needs root)";
    EstacaoPelaLigacao pelaLigacao(*cluster);
    LigacaoRede &ligacao = pelaLigacao.ligacao;
    Estacao &estacao = pelaLigacao.estacao;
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

// The printer is down when a good box arrives, and nobody is at the screen: the label's message
// waits for no one. The box ends as a failed print within the printer's time limit (ERROR_9992,
// its entry cancelled) and the codes after it are handled.
TEST_F(FalhasEstacao, APrinterDownWhenAGoodBoxArrivesHoldsNothing)
{
    quint16 porta = 0;
    ::close(listenOnLoopback(&porta)); // a port nobody listens on: the printer is off
    cluster->DefineImpressora(QStringLiteral("tcp://127.0.0.1:%1").arg(porta));
    struct Volta {
        ~Volta() { cluster->DefineImpressora(QStringLiteral("/dev/null")); }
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
    Impressora impressora;
    cluster->DefineImpressora(impressora.Url());
    struct Volta {
        ~Volta() { cluster->DefineImpressora(QStringLiteral("/dev/null")); }
    } volta;
    EstacaoPelaLigacao pelaLigacao(*cluster); // with the printer in place: it is read at the start
    LigacaoRede &ligacao = pelaLigacao.ligacao;
    Estacao &estacao = pelaLigacao.estacao;
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();

    const struct {
        const char *nome;
        LigacaoRede::Corte corte;
        qint64 preEtiqueta; // a box of product 1001 on line 4, accepted at the scale's 12.345 kg
    } casos[] = {
        {"the COMMIT's reply lost", LigacaoRede::Corte::AposCommit, 400010},
        {"the label's first statement lost", LigacaoRede::Corte::NaEtiqueta, 400013},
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
// for as one that went away, on the port's own thread as a present one is read, and read once it
// is there.
TEST_F(FalhasEstacao, AReaderMissingAtTheStartIsReadOnceItAppears)
{
    Estacao estacao(*cluster, {}, false);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("ausente ao iniciar"), 10000)) << estacao.Saida().toStdString();
    EXPECT_TRUE(estacao.EsperaSaida(QStringLiteral("PortaLeitor: porta "), 10000))
        << estacao.Saida().toStdString();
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

// A crash or a power cut with codes in hand: SIGKILL, no clean-up. The station started again
// gives every code it had received its one outcome before it takes a new one: the box's row when
// it was written before the kill (recorded, or refused), else a refusal as not handled. Kill
// points: boxes streaming past (some recorded, one in its window or its recording, the rest
// queued) and a box in its window with codes queued behind it.
TEST_F(FalhasEstacao, AKilledStationGivesEveryCodeInHandItsOutcomeAfterTheRestart)
{
    QTemporaryDir diario; // the station's disk: it outlives the killed process
    const QList<QPair<QString, QString>> extra = {{QStringLiteral("TAVRO_DIARIO"), diario.filePath(QStringLiteral("d"))}};
    struct Caso {
        const char *nome;
        QList<qint64> codigos;
        bool balancaParada;
        int mataDepoisMs;
    };
    const Caso casos[] = {
        {"five good boxes 0.1 s apart, killed 0.4 s after", {400005, 400006, 400007, 400008, 400009}, false, 400},
        {"the same, killed 2 s after: boxes recorded, one in hand, some queued",
         {400012, 400014, 400015, 400017, 400018}, false, 2000},
        {"a box in its window, two codes queued", {400011, 930001, 930002}, true, 300},
    };
    int tratadas = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList enviados;
        qint64 inicio = 0;
        {
            Estacao estacao(*cluster, extra);
            ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
            inicio = estacao.Inicio();
            if (c.balancaParada) {
                ASSERT_TRUE(estacao.Balanca().command(QStringLiteral("pause")).startsWith(QLatin1String("ok")));
                QThread::msleep(300);
            }
            for (qint64 id : c.codigos) {
                enviados << codigo(id);
                estacao.Le(codigo(id));
                QThread::msleep(100);
            }
            QThread::msleep(c.mataDepoisMs);
            estacao.Mata();
        }
        QSqlQuery conta = cluster->Admin(
            QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_producao_automatica > %1").arg(inicio));
        conta.next();
        EXPECT_LT(conta.value(0).toInt(), c.codigos.size()) << "the kill came with codes in hand";

        Estacao reiniciada(*cluster, extra);
        reiniciada.ContaDepoisDe(inicio);
        ASSERT_TRUE(reiniciada.Pronta()) << reiniciada.Saida().toStdString();
        const QList<Linha> linhas = reiniciada.EsperaLinhas(int(c.codigos.size()));
        QThread::msleep(500); // and no second row comes
        UmaLinhaPorCodigo(reiniciada.Linhas(), enviados);
        // a box handled before the kill keeps the outcome it had (recorded, or refused by its
        // checks); only the others are refused as not handled
        for (const Linha &l : linhas)
            tratadas += l.mensagem.startsWith(QStringLiteral("ERROR_0002: Não leitura de peso na balança (código não tratado"))
                            ? 0
                            : 1;
        EXPECT_EQ(reiniciada.Termina(), 0) << reiniciada.Saida().toStdString();
    }
    EXPECT_GT(tratadas, 0) << "some box had its outcome before its station was killed";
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

// A failover: the plant's primary server and a streaming standby, the station pointed at both
// through a libpq service (two hosts, target_session_attrs=read-write). The primary is stopped
// while codes come, the standby is promoted, more codes come: the station reconnects to the new
// primary by itself and every code ends as exactly one row there.
TEST_F(FalhasEstacao, ThePrimaryStopsAndItsStandbyIsPromotedUnderARunningStation)
{
    const QString faults = pastaBuild() + QStringLiteral("/faults");
    const QString espelho = pastaFonte() + QStringLiteral("/tests/faults/espelho.sh");
    const QString portaEspelho = QStringLiteral("5433");
    int codigoSaida = 0;
    QString saida = executa(espelho, {QStringLiteral("criar"), faults, portaEspelho}, ambiente(), &codigoSaida);
    ASSERT_EQ(codigoSaida, 0) << saida.toStdString();
    // the next tests get the suite's cluster back, as it was before the failover
    struct Restaura {
        QString espelho, faults;
        ~Restaura()
        {
            int codigo = 0;
            executa(espelho, {QStringLiteral("remover"), faults}, ambiente(), &codigo);
            cluster->Inicia();
        }
    } restaura{espelho, faults};

    QTemporaryDir pasta;
    const QString servicos = pasta.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile f(servicos);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[tavro_falhas_ha]\nhost=%1,%2\nport=%3,%4\ndbname=%5\ntarget_session_attrs=read-write\n")
                    .arg(cluster->Variavel(QStringLiteral("PGHOST")), faults + QStringLiteral("/espelho/sock"),
                         cluster->Variavel(QStringLiteral("PGPORT")), portaEspelho, kBanco)
                    .toUtf8());
    }
    const QString configuracao = ConfiguracaoComLimite(*cluster, pasta);
    ASSERT_FALSE(configuracao.isEmpty());
    {
        QFile f(configuracao);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("server_name = tavro_falhas_ha\n");
    }
    Estacao estacao(*cluster, {{QStringLiteral("PGSERVICEFILE"), servicos}, {QStringLiteral("TAVRO_SETTINGS"), configuracao}});
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();

    QStringList enviados;
    const auto envia = [&](qint64 id) {
        enviados << codigo(id);
        estacao.Le(codigo(id));
        QThread::msleep(250);
    };
    for (qint64 id : {960001, 960002, 960003})
        envia(id);
    ASSERT_EQ(estacao.EsperaLinhas(3).size(), 3) << estacao.Saida().toStdString();

    // the primary goes (a clean stop sends the standby all it committed); the standby only reads
    cluster->Para();
    for (qint64 id : {960004, 960005})
        envia(id);
    QThread::msleep(1500);
    saida = executa(espelho, {QStringLiteral("promover"), faults}, ambiente(), &codigoSaida);
    ASSERT_EQ(codigoSaida, 0) << saida.toStdString();
    for (qint64 id : {960006, 960007})
        envia(id);

    // the rows, on the new primary
    QSqlDatabase novo = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("falhas_espelho"));
    novo.setHostName(faults + QStringLiteral("/espelho/sock"));
    novo.setPort(portaEspelho.toInt());
    novo.setUserName(QStringLiteral("postgres"));
    novo.setDatabaseName(kBanco);
    ASSERT_TRUE(novo.open()) << novo.lastError().text().toStdString();
    QList<Linha> linhas;
    waitUntil(
        [&] {
            linhas.clear();
            QSqlQuery q(novo);
            q.exec(QStringLiteral("SELECT string_plc, mensagem_erro FROM tavro_pcp.producao_automatica"
                                  " WHERE id_producao_automatica > %1 ORDER BY id_producao_automatica")
                       .arg(estacao.Inicio()));
            while (q.next())
                linhas << Linha{q.value(0).toString(), q.value(1).toString()};
            return linhas.size() >= enviados.size();
        },
        60000);
    QThread::msleep(500);
    UmaLinhaPorCodigo(linhas, enviados);
    for (const Linha &l : linhas)
        EXPECT_EQ(l.mensagem, kErro0004) << l.stringPlc.toStdString();
    novo.close();
    novo = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("falhas_espelho"));
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

} // namespace
