// The station run by line controllers over TCP, end to end: the screen offscreen on the demo
// plant's controller lines (21: the controller connects to the station; 22: the station connects
// to the controller), the controller simulators, the label printer simulator. Every box a
// controller announced ends as exactly one log row; a controller that connects gets one reply
// per box.

#include "label_test_support.h"
#include "peripherals/peripherals_support.h"
#include "db/u_tavro.h"
#include "production/ciclo_leitura.h"
#include "production/estacao_sem_tela.h"
#include "production/estacao_teste.h"
#include "production/estado_estacao.h"
#include "rules/codigos_erro.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

// The bound in milliseconds for waits on the station, the database and the simulators. Tests that
// time a stop pass their own shorter limits, 5000 or 10000.
constexpr int kEsperaMs = 30000;
// The reply to an accepted box. A refusal is compared as "400: " followed by the error text that
// its log row also carries.
const QString kOk = QStringLiteral("200: Transação OK");

// Listening on port 0 makes the system pick an unused port. The server is a local, so its
// destructor closes the port on return and leaves the number for the station to listen on.
quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The item string a controller of line 21 sends for a box of product 1001.
QString item(qint64 preEtiqueta, const QString &gramas = QStringLiteral("12345"))
{
    // Product in 9 digits, pre-label in 10, "R", "1", 012 pieces, "%", then the grams:
    // item(2100001) gives 0000010010002100001R1012%12345g, 31 characters. The grams are appended
    // after arg() has run, because a "%" followed by digits inside the template would read as a
    // place marker.
    return QStringLiteral("000001001%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0')) + gramas + QLatin1Char('g');
}

// The plant, the station's settings and the printer simulator are made once and shared by the
// tests, so log rows pile up from one test to the next. Each test therefore takes the last log id
// first and looks at the rows after it. The error capture and the label screen capture are
// ordinary members, new for each test.
class EstacaoControladores : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The plant comes first because the updates below go through its database.
        planta = new PlantaTeste();
        // error labels are not this suite's subject; box labels go to the printer simulator
        planta->db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0"
                                         " WHERE id_linha_producao IN (21, 22)"));
        planta->db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1'"));
        estacao = new TemporaryStation();
        // The simulator has to exist before the port map is set, since the map sends LPT1 to the
        // simulator's own URL.
        impressora = new PrinterSimulator();
        estacao->mapOnly({{QStringLiteral("LPT1"), impressora->url()}});
    }
    static void TearDownTestSuite()
    {
        // Torn down in the reverse of the order in which they were made, so the database goes
        // last.
        delete impressora;
        delete estacao;
        delete planta;
    }
    void TearDown() override
    {
        // Runs after each test body, also one that an ASSERT cut short: an error captured on the
        // way fails the test even when its own checks passed.
        EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
    }
    // Valid between SetUpTestSuite and TearDownTestSuite; outside them the plant pointer is null
    // or already deleted.
    static TestDatabase &db() { return planta->db(); }

    // Line 21 listening on a free port for the controller at `host`; the station started.
    static quint16 preparaTorfresma(TelaTeste &tela, const QString &host = QStringLiteral("127.0.0.1"))
    {
        // The port and the permitted host go into the line's row before the line is chosen and
        // started, so that the station listens with these values. The port is returned for the
        // controller to connect to.
        const quint16 porta = portaLivre();
        db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET port_automatizacao = ?, host_automatizacao = ?"
                                 " WHERE id_linha_producao = 21"),
                  {porta, host});
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function that
        // returns the port cannot do.
        EXPECT_TRUE(tela.EscolheLinha(21));
        EXPECT_TRUE(tela.Inicia());
        EXPECT_EQ(tela.status(), QStringLiteral("ERP Disponível - Aguardando..."));
        return porta;
    }

    // Starts a simulator that connects to the station, and retries if the station is not listening
    // yet. The caller owns it; destroying it ends that controller.
    static std::unique_ptr<Simulator> controladorTorfresma(quint16 porta)
    {
        auto sim = std::make_unique<Simulator>(
            QStringLiteral(TAVRO_TORFRESMA_SIM),
            QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(porta), QStringLiteral("--retry"),
                        QStringLiteral("100")});
        // Waits until the simulator itself reports the link, so that a test's first command does
        // not go out before there is a connection to carry it.
        EXPECT_TRUE(waitUntil([&] { return sim->command(QStringLiteral("status")).startsWith(QLatin1String("ok connected")); },
                              kEsperaMs));
        return sim;
    }

    // The replies the simulator received, in order.
    static QStringList respostas(Simulator &sim)
    {
        // The answer is one line with its pieces parted by " | ". The first piece belongs to the
        // command's own answer and is dropped: three pieces mean two replies. A split gives at
        // least one piece, so removeFirst has something to remove even before the first reply.
        QStringList partes = sim.command(QStringLiteral("replies")).split(QStringLiteral(" | "));
        partes.removeFirst();
        return partes;
    }
    static bool esperaRespostas(Simulator &sim, int quantas)
    {
        // The count is over the simulator's whole life, not since the last command, and more
        // replies than asked for also end the wait. Tests that need an exact number compare the
        // size afterwards.
        return waitUntil([&] { return respostas(sim).size() >= quantas; }, kEsperaMs);
    }

    static PlantaTeste *planta;
    static TemporaryStation *estacao;
    static PrinterSimulator *impressora;

    // Collects the errors that TearDown requires to be none.
    CapturaErros capturados;
    // Stands in for the label jobs' message windows, so that no job waits for someone to close
    // one.
    LabelScreenCapture telaEtiquetas;
};

PlantaTeste *EstacaoControladores::planta = nullptr;
TemporaryStation *EstacaoControladores::estacao = nullptr;
PrinterSimulator *EstacaoControladores::impressora = nullptr;

// Drives one connection through a good box, a refusal, repeats and a split message, keeping a
// running count of replies. The same controller stays connected throughout, so its reply list can
// be checked as a whole at the end.
TEST_F(EstacaoControladores, TorfresmaBoxesGetOneReplyEachAndRepeatsAreTakenOnce)
{
    TelaTeste tela;
    const quint16 porta = preparaTorfresma(tela);
    // until the controller connects, the fault banner says the line has none
    const QString semControlador =
        TFalhasEstacao::Texto(TFalhaEstacao::Controlador) + QStringLiteral(" (porta %1)").arg(porta);
    // Checked before the controller is made, because the banner goes away once it connects.
    ASSERT_TRUE(waitUntil([&] { return tela->lbFalha()->isVisible() && tela->lbFalha()->text() == semControlador; }, kEsperaMs))
        << tela->lbFalha()->text().toStdString();
    EXPECT_EQ(tela->lbFalha()->palette().color(QPalette::Window), TFalhasEstacao::Cor(TFalhaEstacao::Controlador));
    auto controlador = controladorTorfresma(porta);
    EXPECT_TRUE(waitUntil([&] { return !tela->lbFalha()->isVisible(); }, kEsperaMs)) << tela->lbFalha()->text().toStdString();
    const qint64 inicio = UltimoIdLog(db());

    // The order of the cases matters: the last one sends 2100004 again and expects "already used"
    // because the case before it recorded that box. "raw" with two items puts both messages in a
    // single write.
    const struct {
        const char *caso;
        QString comando;   // sent to the simulator
        int linhas;        // log rows it adds
        QString mensagem;  // the last row's mensagem_erro
        QString resposta;  // the last reply
        qint64 linha;      // the last row's line (the station's when the pre-label is unknown)
    } casos[] = {
        {"a good box is recorded and acknowledged", QStringLiteral("send ") + item(2100001), 1,
         QStringLiteral("Gerado Lote Entrada"), kOk, 21},
        {"an unknown pre-label is refused with its error text", QStringLiteral("send ") + item(2199999), 1, ERROR_0004,
         QStringLiteral("400: ") + ERROR_0004, 21},
        {"the same message twice: taken once", QStringLiteral("raw ") + item(2100004) + item(2100004), 1,
         QStringLiteral("Gerado Lote Entrada"), kOk, 21},
        {"a different message in between makes the repeat count again (already used)",
         QStringLiteral("raw ") + item(2100007) + item(2100004), 2, ERROR_0005, QStringLiteral("400: ") + ERROR_0005, 21},
    };
    int respostasEsperadas = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(controlador->command(c.comando).startsWith(QLatin1String("ok")));
        // One reply is due for each log row, so the same number serves both. The expected total
        // runs 1, 2, 3 and 5 over the four cases.
        respostasEsperadas += c.linhas;
        ASSERT_TRUE(esperaRespostas(*controlador, respostasEsperadas));
        // Read without a wait of its own: the row has to be in the log by the time the reply has
        // arrived.
        const QList<LinhaLog> linhas = LinhasLog(db(), antes);
        ASSERT_EQ(linhas.size(), c.linhas);
        EXPECT_EQ(linhas.last().mensagem_erro.toString(), c.mensagem);
        EXPECT_EQ(linhas.last().id_linha_producao.toLongLong(), c.linha);
        EXPECT_EQ(respostas(*controlador).last(), c.resposta);
    }

    // A box cut in two writes is one box; the half alone is none.
    {
        const qint64 antes = UltimoIdLog(db());
        const QString caixa = item(2100010);
        // The first 14 characters are the product and half of the pre-label, 00000100100021; the
        // other 17 follow in a second write.
        ASSERT_TRUE(controlador->command(QStringLiteral("raw ") + caixa.left(14)).startsWith(QLatin1String("ok")));
        // A condition that stays false turns the wait into a plain pause of 300 ms, and its false
        // result is ignored. It gives the station time to mistake the half for a box.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(LinhasLog(db(), antes).size(), 0) << "half a message is no box";
        ASSERT_TRUE(controlador->command(QStringLiteral("raw ") + caixa.mid(14)).startsWith(QLatin1String("ok")));
        ASSERT_TRUE(esperaRespostas(*controlador, ++respostasEsperadas));
        const QList<LinhaLog> linhas = LinhasLog(db(), antes);
        ASSERT_EQ(linhas.size(), 1);
        // The row holds the whole string, which shows that the two halves were joined and neither
        // was dropped.
        EXPECT_EQ(linhas.first().string_plc.toString(), caixa);
        EXPECT_EQ(respostas(*controlador).last(), kOk);
    }

    // The stop below has to fall while the station waits for a message, not while it still
    // finishes the last box.
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }, kEsperaMs));
    // A stop while the station waits for a message ends the wait at once: no timeout is waited
    // for, and no row is written.
    const qint64 antesParada = UltimoIdLog(db());
    QElapsedTimer parada;
    parada.start();
    EXPECT_TRUE(tela.Para(5000));
    EXPECT_LT(parada.elapsed(), 5000);
    EXPECT_EQ(UltimoIdLog(db()), antesParada);
    // Rows over the whole test: 1 + 1 + 1 + 2 from the cases and 1 from the split box. Counting
    // again here also catches a row that came late, after its own case was checked.
    EXPECT_EQ(LinhasLog(db(), inicio).size(), 6);
    EXPECT_EQ(respostas(*controlador).size(), 6) << "one reply per box";
}

// A controller line served by the station's core alone, as its service runs it: no window is
// made; the boxes get their rows and replies, the cycle reports each box once (the host counts
// them so) and the monitor reads the last one; the stop ends with the reading thread.
TEST_F(EstacaoControladores, ALineServedByTheCoreAloneWithoutAScreen)
{
    // The station's state goes to a directory of this test's own. Locals are destroyed in reverse
    // order, so the station goes first, then the variable gets its former value back, then the
    // directory is removed. The guard does this also when an ASSERT leaves the test early.
    QTemporaryDir pastaEstado;
    const QByteArray estadoAntes = qgetenv("TAVRO_ESTADO");
    qputenv("TAVRO_ESTADO", QFile::encodeName(pastaEstado.path()));
    const auto restauraEstado = qScopeGuard([&] { qputenv("TAVRO_ESTADO", estadoAntes); });
    const quint16 porta = portaLivre();
    db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET port_automatizacao = ?, host_automatizacao = ?"
                             " WHERE id_linha_producao = 21"),
              {porta, QStringLiteral("127.0.0.1")});
    auto estacaoSemTela = std::make_unique<TEstacaoSemTela>(21, NomeEstacao());
    QStringList status;
    // Both signals are connected before Inicia, so that the first status and the first box are not
    // missed. Texts are collected in a list because a short-lived status may have passed before
    // the test looks.
    QObject::connect(&estacaoSemTela->Controlador(), &TControladorEstacao::StatusMudou,
                     [&status](const QString &texto) { status << texto; });
    QList<std::pair<TCaixaTratada, int>> caixas;
    QObject::connect(&estacaoSemTela->Controlador(), &TControladorEstacao::CaixaTratada,
                     [&caixas](const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &, int total) {
                         caixas.append({caixa, total});
                     });
    estacaoSemTela->Inicia();
    ASSERT_TRUE(waitUntil([&] { return estacaoSemTela->Controlador().Executando(); }, kEsperaMs));
    ASSERT_TRUE(waitUntil([&] { return status.contains(QStringLiteral("ERP Disponível - Aguardando...")); }, kEsperaMs));
    // topLevelWidgets covers the whole application; the other tests keep their screen as a local,
    // so none is left over from them.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "the core alone makes no window";

    auto controlador = controladorTorfresma(porta);
    const qint64 antes = UltimoIdLog(db());
    ASSERT_TRUE(controlador->command(QStringLiteral("send ") + item(2100002)).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(esperaRespostas(*controlador, 1));
    ASSERT_TRUE(controlador->command(QStringLiteral("send ") + item(2199998)).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(esperaRespostas(*controlador, 2));
    const QList<LinhaLog> linhas = LinhasLog(db(), antes);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(linhas.last().mensagem_erro.toString(), ERROR_0004);
    EXPECT_EQ(respostas(*controlador), (QStringList{kOk, QStringLiteral("400: ") + ERROR_0004}));
    EXPECT_TRUE(status.contains(QStringLiteral("Lendo Peso..."))) << status.join(QLatin1Char('\n')).toStdString();
    // The replies do not prove that the signals have been handled, hence a separate wait. The
    // exact comparison after it fails if a box was reported twice.
    ASSERT_TRUE(waitUntil([&] { return caixas.size() >= 2; }, kEsperaMs));
    ASSERT_EQ(caixas.size(), 2);
    EXPECT_EQ(caixas[0].first.mensagem, QStringLiteral("Gerado Lote Entrada"));
    EXPECT_FALSE(caixas[0].first.numeroCaixa.isEmpty());
    EXPECT_GT(caixas[0].first.pesoLiquido.toDouble(), 0);
    EXPECT_EQ(caixas[1].first.mensagem, ERROR_0004);
    // The refused box has no net weight but still counts: the total that comes with it is 2.
    EXPECT_TRUE(caixas[1].first.pesoLiquido.isNull());
    EXPECT_EQ(caixas[1].second, 2);
    QString estado;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Evaluated afresh at each try, as the monitor would read it. The text is kept outside
            // the lambda so that a failure can print the last state seen.
            estado = AvaliaEstado(NomeEstacao(), 60, QDateTime::currentDateTimeUtc()).linhas.join(QLatin1Char('\n'));
            return estado.contains(QStringLiteral("última caixa: ")) && estado.contains(QStringLiteral("RECUSADA  ERROR_0004"));
        },
        kEsperaMs))
        << estado.toStdString();

    // -1 stands for "not ended yet". The signal is connected before Encerra so that the exit code
    // cannot slip by, and 0 is the code expected of an ordered stop.
    int codigo = -1;
    QObject::connect(estacaoSemTela.get(), &TEstacaoSemTela::Encerrada, [&codigo](int c) { codigo = c; });
    estacaoSemTela->Encerra();
    EXPECT_TRUE(waitUntil([&] { return codigo >= 0; }, 10000));
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(estacaoSemTela->Controlador().ThreadsAtivas(), 0);
}

// Messages still queued when the station stops leave with their link: the controller gets no
// reply for them, and the journal keeps them, so the next start refuses each as not handled.
// However the stop falls, every message sent ends as exactly one row.
TEST_F(EstacaoControladores, MessagesQueuedAtAStopGetOneRowEachAfterTheNextStart)
{
    TelaTeste tela;
    const quint16 porta = preparaTorfresma(tela);
    // until the controller connects, the fault banner says the line has none
    const QString semControlador =
        TFalhasEstacao::Texto(TFalhaEstacao::Controlador) + QStringLiteral(" (porta %1)").arg(porta);
    // As in the first test, the banner is checked while no controller is connected yet.
    ASSERT_TRUE(waitUntil([&] { return tela->lbFalha()->isVisible() && tela->lbFalha()->text() == semControlador; }, kEsperaMs))
        << tela->lbFalha()->text().toStdString();
    EXPECT_EQ(tela->lbFalha()->palette().color(QPalette::Window), TFalhasEstacao::Cor(TFalhaEstacao::Controlador));
    auto controlador = controladorTorfresma(porta);
    EXPECT_TRUE(waitUntil([&] { return !tela->lbFalha()->isVisible(); }, kEsperaMs)) << tela->lbFalha()->text().toStdString();
    const qint64 inicio = UltimoIdLog(db());
    QStringList enviados;
    // Boxes 2100014 to 2100018 joined into one string, so that all five messages leave in a single
    // write and queue up behind the first.
    QString rajada;
    // boxes that are recorded and labelled, so that some still wait when the stop comes
    for (int n = 14; n <= 18; ++n) {
        enviados << item(2100000 + n);
        rajada += enviados.last();
    }
    ASSERT_TRUE(controlador->command(QStringLiteral("raw ") + rajada).startsWith(QLatin1String("ok")));
    // The first row is the signal to stop: the station is then at work on the burst and messages
    // are still waiting.
    ASSERT_TRUE(waitUntil([&] { return !LinhasLog(db(), inicio).isEmpty(); }, kEsperaMs));
    EXPECT_TRUE(tela.Para(10000));

    ASSERT_TRUE(tela.Inicia());
    // All five rows must exist in the end, whether written before the stop or after the new start.
    ASSERT_TRUE(waitUntil([&] { return LinhasLog(db(), inicio).size() >= enviados.size(); }, kEsperaMs));
    // The wait above ends as soon as there are five rows; this pause gives a surplus row time to
    // appear before the count.
    waitUntil([] { return false; }, 500);
    const QList<LinhaLog> linhas = LinhasLog(db(), inicio);
    // Matched by item string, since a total of five alone would also fit one box logged twice and
    // another lost.
    for (const QString &e : enviados) {
        int vezes = 0;
        for (const LinhaLog &l : linhas)
            vezes += l.string_plc.toString() == e ? 1 : 0;
        EXPECT_EQ(vezes, 1) << e.toStdString();
    }
    EXPECT_EQ(linhas.size(), enviados.size());
    // With two boxes handled before the stop, for example, three rows carry the interrupted
    // message. Were there none, the stop would have come too late and the test would have shown
    // nothing about queued messages.
    int naoTratadas = 0;
    for (const LinhaLog &l : linhas)
        naoTratadas += l.mensagem_erro.toString() == kMensagemCodigoInterrompido ? 1 : 0;
    EXPECT_GT(naoTratadas, 0) << "the stop came with messages still queued";
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoControladores, ALostReplyKeepsTheBoxRecordedAndTheLineRunning)
{
    TelaTeste tela;
    const quint16 porta = preparaTorfresma(tela);
    const qint64 antes = UltimoIdLog(db());

    // the controller announces a box and goes away before the station can answer
    {
        // A bare socket in place of the simulator: it can send one box and leave without waiting
        // for its reply.
        QTcpSocket efemero;
        efemero.connectToHost(QHostAddress::LocalHost, porta);
        ASSERT_TRUE(waitUntil([&] { return efemero.state() == QAbstractSocket::ConnectedState; }, kEsperaMs));
        efemero.write(item(2100013).toLatin1());
        // flush hands the bytes to the system and disconnectFromHost still sends what is pending
        // before it closes, so the box reaches the station although its sender is gone.
        efemero.flush();
        efemero.disconnectFromHost();
        waitUntil([&] { return efemero.state() == QAbstractSocket::UnconnectedState; }, kEsperaMs);
    }
    // The box stays recorded although its reply has nowhere to go; the lost reply shows in the
    // monitor text, not in a further log row.
    QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), QStringLiteral("Gerado Lote Entrada"));
    ASSERT_TRUE(waitUntil([&] { return tela->mmMonitorar()->toPlainText().contains(QStringLiteral("Resposta não enviada")); },
                          kEsperaMs));

    // the line goes on: the controller back, its next box is recorded and acknowledged
    auto controlador = controladorTorfresma(porta);
    // Here the simulator builds the item string itself from product, pre-label and kilograms.
    ASSERT_TRUE(controlador->command(QStringLiteral("item 1001 2100016 12.345")).startsWith(QLatin1String("ok")));
    ASSERT_TRUE(esperaRespostas(*controlador, 1));
    // This is a new simulator with an empty reply list. Exactly one reply also shows that the
    // answer to the earlier box was not delivered late to the new connection.
    EXPECT_EQ(respostas(*controlador), QStringList{kOk});
    linhas = LinhasLog(db(), antes);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas.last().mensagem_erro.toString(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_TRUE(tela->Executando());
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoControladores, APeerThatIsNotTheLinesControllerIsTurnedAway)
{
    TelaTeste tela;
    // The line expects its controller at an address reserved for documentation, so a peer on this
    // machine cannot match it.
    const quint16 porta = preparaTorfresma(tela, QStringLiteral("192.0.2.1"));
    const qint64 antes = UltimoIdLog(db());
    QTcpSocket intruso;
    intruso.connectToHost(QHostAddress::LocalHost, porta);
    intruso.write(item(2100019).toLatin1()); // sent as soon as the connection is up
    // Both conditions are needed: a socket that never got through is unconnected too, and the
    // monitor text shows that the station received the connection and turned it down.
    EXPECT_TRUE(waitUntil(
        [&] {
            return intruso.state() == QAbstractSocket::UnconnectedState
                   && tela->mmMonitorar()->toPlainText().contains(QStringLiteral("Conexão recusada de "));
        },
        kEsperaMs));
    // Time for a row to appear if the message sent on the refused connection had been taken as a
    // box after all.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(LinhasLog(db(), antes).size(), 0);
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoControladores, AplipackMessagesBecomeItemStringsOrRefusals)
{
    // the worked example's pre-label: code AB12345, id 4711, on line 22
    db().exec(QStringLiteral("INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,"
                             " sequencial_produto, id_tabela_pcp, amostra, amostra_automatica, data_criacao,"
                             " ultima_etiqueta_lote) VALUES (4711, 'AB12345', 22, 1, 220, 'N', 0, localtimestamp(0), 0)"
                             " ON CONFLICT DO NOTHING"));
    // Port 0 lets the system choose; the simulator then announces its address, whose part after
    // the last colon is the port for the line's row. It has to be known before the station starts.
    Simulator controlador(QStringLiteral(TAVRO_APLIPACK_SIM), {QStringLiteral("--port"), QStringLiteral("0")});
    const QString endereco = controlador.announced(QStringLiteral("tcp"));
    db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET host_automatizacao = '127.0.0.1', port_automatizacao = ?"
                             " WHERE id_linha_producao = 22"),
              {endereco.section(QLatin1Char(':'), -1).toInt()});
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(22));
    ASSERT_TRUE(tela.Inicia());
    EXPECT_EQ(tela.status(), QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    // One client at the simulator is the station itself. A box sent before that would have no
    // connection to travel on.
    ASSERT_TRUE(waitUntil([&] { return controlador.command(QStringLiteral("status")).startsWith(QLatin1String("ok clients 1")); },
                          kEsperaMs));

    // In the worked example AB12345 is looked up as pre-label 4711, product 123 is padded to 9
    // digits, 12 pieces become 012 and 1.25 kg becomes 1250 g: 0000001230000004711R1012%1250g. An
    // empty string means "not compared" in the loop; the split message is compared there
    // separately.
    const struct {
        const char *caso;
        QString comando;
        QString stringPlc; // empty: the refusal keeps no item string
        QString mensagem;  // mensagem_erro (prefix)
    } casos[] = {
        {"the worked example gives its item string", QStringLiteral("box AB12345 123 1.25 12"),
         QStringLiteral("0000001230000004711R1012%1250g"), QString()},
        {"a box of the line's order is recorded", QStringLiteral("box AP00001 1001 12.5 12"),
         QStringLiteral("0000010010002200001R1012%12500g"), QStringLiteral("Gerado Lote Entrada")},
        {"a weight that is no number is refused", QStringLiteral("send \\s\\sAP00004\\s001001012\\s1.2AB"), QString(),
         ERROR_0002},
        {"a product code that is no number is refused", QStringLiteral("send \\s\\sAP00004\\s00X001012\\s12.50"),
         QString(), ERROR_0019},
        {"an unknown code is refused", QStringLiteral("box ZZ99999 1001 12.5"), QString(), ERROR_0004},
        {"a message cut in two writes is one box", QStringLiteral("raw \\s\\sAP00007\\s001"), QString(), QString()},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(controlador.command(c.comando).startsWith(QLatin1String("ok")));
        if (c.comando.startsWith(QLatin1String("raw"))) {
            // the second half
            waitUntil([] { return false; }, 300);
            EXPECT_EQ(LinhasLog(db(), antes).size(), 0) << "half a message is no box";
            // The halves meet inside the product and pieces field: 001 and 001012 give 001001012,
            // product 1001 with 12 pieces. The line end in this half completes the message.
            ASSERT_TRUE(controlador.command(QStringLiteral("raw 001012\\s12.50\\r\\n")).startsWith(QLatin1String("ok")));
        }
        // No replies are counted on this line, so the log row itself is what the test waits for.
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        if (!c.stringPlc.isEmpty()) {
            EXPECT_EQ(linhas.first().string_plc.toString(), c.stringPlc);
        }
        if (!c.mensagem.isEmpty()) {
            EXPECT_TRUE(linhas.first().mensagem_erro.toString().startsWith(c.mensagem))
                << linhas.first().mensagem_erro.toString().toStdString();
        }
        if (c.comando.startsWith(QLatin1String("raw"))) {
            // The joined message reads AP00007, 001001012 and 12.50: product 1001, pre-label
            // 2200007, 12 pieces and 12500 g.
            EXPECT_EQ(linhas.first().string_plc.toString(), QStringLiteral("0000010010002200007R1012%12500g"));
        }
        EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), 22);
        // The next box is sent after the station is waiting again, so that a row of this case
        // cannot fall into the count of the next.
        ASSERT_TRUE(waitUntil(
            [&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."); },
            kEsperaMs));
    }
    const QString log = tela->mmMonitorar()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(": Aplipack")));
    // The monitor shows the received values before they become an item string: product 000123 and
    // pieces 012 in one field, the weight with three decimals.
    EXPECT_TRUE(log.contains(QStringLiteral(": Valor: AB12345 000123012 1.250")));
    EXPECT_TRUE(tela->Executando()) << "refusals never stop the line";
    EXPECT_TRUE(tela.Para());
}

} // namespace
