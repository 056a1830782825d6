// The automated production screen against the demo plant: what it shows before a start, the
// grid, the starts the set-up refuses, and the socket set-up of the controller lines (threads
// created but not started).

#include "db/u_tavro.h"
#include "peripherals/advertencia.h"
#include "peripherals/portas.h"
#include "peripherals/peripherals_support.h"
#include "production/estacao_teste.h"
#include "production/automacao_asuan.h"
#include "production/modelo_producao_automatica.h"
#include "production/perifericos_leitura.h"
#include "production/thread_leitura.h"
#include "rules/codigos_erro.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace tavro;
using namespace tavro::test;

namespace {

// The database is built once and shared by the suite, while the station, the error capture and the
// warning capture are built anew for each test. A test therefore starts with empty captures, but
// finds the rows and line settings that earlier tests wrote.
class Tela : public ::testing::Test {
protected:
    // Runs once, before the first fixture object exists, so the rows inserted here are in place
    // for each screen the tests build.
    static void SetUpTestSuite()
    {
        planta = new PlantaTeste();
        // Lines the demo user may not run: 5 is not assigned to the user, 6 is inactive, 7 is
        // not automated.
        planta->db().exec(QStringLiteral(
            "INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,"
            " codigo_fabrica, codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,"
            " timeout_pesagem, imprime_etiqueta_erro)"
            " VALUES (5, 1, 'Linha 5 - de outro usuário', 1, 'D', '5', 1, 1, 'Serial', 700, 1),"
            "        (6, 1, 'Linha 6 - inativa', 0, 'D', '6', 1, 1, 'Serial', 700, 1),"
            "        (7, 1, 'Linha 7 - manual', 1, 'D', '7', 1, 0, 'Serial', 700, 1)"));
        planta->db().exec(QStringLiteral(
            "INSERT INTO tavro_pcp.usuario_linha_producao (id_linha_producao, usuario)"
            " SELECT l, usuario FROM tavro_pcp.usuario_linha_producao, (VALUES (6), (7)) v(l)"
            "  WHERE id_linha_producao = 4"));
    }
    // Runs after the last test's fixture object is destroyed, so the database outlives the
    // stations and captures that were used with it.
    static void TearDownTestSuite()
    {
        delete planta;
        planta = nullptr;
    }

    // Reads the colour from the panel's palette, under the Window role, so the check needs no
    // painted window.
    static QColor corPainel(const TelaTeste &tela) { return tela->pnInicio()->palette().color(QPalette::Window); }

    // Changes made through this pointer stay until the suite ends. A test that alters a setting
    // others rely on has to put it back itself.
    static PlantaTeste *planta;
    TemporaryStation estacao; // PORT.INI and the port map of the test are its own
    // Kept apart from the operator warnings below: a refused start is expected to add a warning
    // and leave this list empty.
    CapturaErros capturados;
    WarningCapture advertencias;
};

PlantaTeste *Tela::planta = nullptr;

// Follows one screen from its opening state to a chosen line. The checks depend on this order,
// because the grey panel and the ignored key hold just while no line is selected.
TEST_F(Tela, BeforeTheStartTheUsersLinesAreListedAndALineMustBeChosen)
{
    TelaTeste tela;
    QStringList listadas;
    for (int i = 0; i < tela->DBLookupComboBox1()->count(); ++i)
        listadas << tela->DBLookupComboBox1()->itemText(i);
    EXPECT_EQ(listadas, (QStringList{"TODAS", "Linha 1 - Esteira Torfresma", "Linha 11 - Duas OPs por prioridade",
                                     "Linha 12 - Industrializados (I)", "Linha 13 - Reprocesso (RE)",
                                     "Linha 14 - Exportação com amostras", "Linha 15 - Lotes por OP",
                                     "Linha 16 - Controle de peças", "Linha 2 - Esteira Aplipack",
                                     "Linha 21 - Controlador Torfresma (conecta na estação)",
                                     "Linha 22 - Controlador Aplipack (a estação conecta)",
                                     "Linha 3 - Esteira Asuan (CLP)", "Linha 31 - Esteira Asuan (CLP OPC UA)",
                                     "Linha 4 - Leitor e balança serial"}));
    // The entry for all lines is a row like the others, with id 0, and it carries its own weighing
    // timeout and label flag, so code reading these fields from the chosen row finds values there
    // too.
    EXPECT_EQ(tela->Linhas().first().Inteiro(QStringLiteral("id_linha_producao")), 0);
    EXPECT_EQ(tela->Linhas().first().Inteiro(QStringLiteral("timeout_pesagem")), 7000);
    EXPECT_EQ(tela->Linhas().first().Inteiro(QStringLiteral("imprime_etiqueta_erro")), 1);

    EXPECT_EQ(tela->edtestacao()->text(), kEstacaoDemo);
    EXPECT_FALSE(tela->edtestacao()->isEnabled());
    // The day is compared with the server's date, not with the clock of the workstation.
    EXPECT_EQ(tela->cxDateEdit1()->date(), DataServidor().date());
    EXPECT_EQ(tela.status(), QStringLiteral("Aguardando iniciar o processo..."));
    // no line chosen yet: no equipment named
    EXPECT_EQ(tela->windowTitle(), QStringLiteral("Produção Automática"));
    EXPECT_TRUE(tela->windowFlags() & Qt::WindowCloseButtonHint);
    // The interval is in milliseconds: 1500000 / 1000 / 60 = 25 minutes. Opening the screen sets
    // it but does not start the timer.
    EXPECT_EQ(tela->TimerThread()->interval(), 1500000);
    EXPECT_FALSE(tela->TimerThread()->isActive());
    EXPECT_FALSE(tela->cbReiniciaThread()->isChecked());
    // isHidden() reports that the widget itself was hidden. isVisible() would also be false just
    // because a parent is not shown, and would prove nothing here.
    EXPECT_TRUE(tela->cbReiniciaThread()->isHidden());
    EXPECT_TRUE(tela->mmMonitorar()->isHidden());

    // No line chosen: grey, and F10 does nothing.
    EXPECT_EQ(tela->DBLookupComboBox1()->currentText(), QString());
    // The list has entries, yet none is preselected, not even TODAS, and this keeps the start
    // panel disabled.
    EXPECT_FALSE(tela->pnInicio()->isEnabled());
    EXPECT_EQ(corPainel(tela), TF_ProducaoAutomatizada::kCorIndisponivel);
    // The key is sent once to the grid and once to the screen itself, so the result does not
    // depend on which of them has the focus. It must be ignored silently: no thread object and no
    // warning.
    QTest::keyClick(tela->cxGrid1(), Qt::Key_F10);
    QTest::keyClick(tela.tela, Qt::Key_F10);
    EXPECT_EQ(tela->ThreadLeitura(), nullptr);
    EXPECT_FALSE(tela->Executando());
    EXPECT_TRUE(advertencias.warnings.empty());

    // A line chosen: green and ready.
    ASSERT_TRUE(tela.EscolheLinha(4));
    EXPECT_TRUE(tela->pnInicio()->isEnabled());
    EXPECT_EQ(corPainel(tela), TF_ProducaoAutomatizada::kCorPronto);
    EXPECT_EQ(tela->btnInicio()->text(), QStringLiteral("Iniciar"));

    // The status line is red only while it reads "Parado"; the log memo comes and goes.
    tela->edtprogresso()->setText(QStringLiteral("Parado"));
    // The colour follows the text by itself: between setting the text and reading the palette no
    // other call is made.
    EXPECT_EQ(tela->edtprogresso()->palette().color(QPalette::Text), QColor(Qt::red));
    tela->edtprogresso()->setText(QStringLiteral("Lendo Peso..."));
    EXPECT_EQ(tela->edtprogresso()->palette().color(QPalette::Text), QColor(Qt::black));
    // Logged while the box is still unticked. Whatever this leaves in the memo must be gone once
    // the box is ticked.
    tela->Monitoragem(QStringLiteral("antes"));
    tela->cbMonitorar()->setChecked(true);
    EXPECT_FALSE(tela->mmMonitorar()->isHidden());
    EXPECT_TRUE(tela->mmMonitorar()->toPlainText().isEmpty()) << "ticking clears the log";
    tela->Monitoragem(QStringLiteral("linha do ciclo"));
    // The pattern is anchored at both ends, so besides the timestamp format it proves that this is
    // the sole line in the memo.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d: linha do ciclo$)"))
                    .match(tela->mmMonitorar()->toPlainText())
                    .hasMatch())
        << tela->mmMonitorar()->toPlainText().toStdString();
    tela->cbMonitorar()->setChecked(false);
    EXPECT_TRUE(tela->mmMonitorar()->isHidden());
    EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
}

// Reads the same five inserted rows through three filters in turn: one line today, all lines
// today, and all lines yesterday. Each change of filter is followed by a click on the refresh
// button before the grid is read.
TEST_F(Tela, TheGridShowsTheDaysRowsOfTheLineColouredByTheirCode)
{
    TestDatabase &db = planta->db();
    // The net weight of 20.5 and the tare of 1.2 are stored; the gross weight is not, which
    // matters for the check further down.
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " quantidade, tara_total, id_tabela_pcp, data_etiqueta)"
        " VALUES (9001, '000000014', current_date, 1, 20.5, 10, 1.2, 104, localtimestamp(0))"));
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
        " id_lote_entrada, id_tabela_pcp, data_criacao, usuario_criacao, string_plc, mensagem_erro) VALUES"
        " (9101, 4, 400001, 9001, 104, localtimestamp(0) - interval '3 minutes', 'x', 'a', 'Gerado Lote Entrada'),"
        " (9102, 4, 400002, NULL, NULL, localtimestamp(0) - interval '2 minutes', 'x', 'b', ?),"
        " (9103, 4, NULL, NULL, NULL, localtimestamp(0) - interval '1 minute', 'x', 'c', ?),"
        " (9104, NULL, NULL, NULL, NULL, localtimestamp(0), 'x', 'd', ?),"
        " (9105, 1, 100001, NULL, NULL, localtimestamp(0), 'x', 'e', ?),"
        " (9106, 4, 400003, NULL, NULL, localtimestamp(0) - interval '1 day', 'x', 'f', ?)"),
        {ERROR_0005, ERROR_0004, ErroTamanhoCodigo(QStringLiteral("123")), ERROR_9992, ERROR_0002});

    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->btnatualizar()->click();
    TModeloProducaoAutomatica *grade = tela->MainTable();
    ASSERT_EQ(grade->rowCount(), 3);
    // Asks the model directly for the background of the row's first column, so no view has to be
    // painted.
    const auto fundo = [grade](int linha) { return grade->data(grade->index(linha, 0), Qt::BackgroundRole).value<QColor>(); };

    // newest first: 9103 (no pre-label), 9102 (box already used), 9101 (recorded)
    EXPECT_EQ(grade->Texto(0, TModeloProducaoAutomatica::Mensagem), ERROR_0004);
    EXPECT_EQ(grade->Texto(0, TModeloProducaoAutomatica::Serial), QString());
    EXPECT_EQ(fundo(0), kCorErroGeral);
    EXPECT_EQ(grade->Texto(1, TModeloProducaoAutomatica::Serial), QStringLiteral("400002"));
    // Row 9102 has neither a box entry nor an OP, so its product can come just from its pre-label
    // 400002.
    EXPECT_EQ(grade->Texto(1, TModeloProducaoAutomatica::Produto), QStringLiteral("1002"));
    EXPECT_EQ(fundo(1), kCorCaixaUtilizada);
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Mensagem), QStringLiteral("Gerado Lote Entrada"));
    // The raw variant is tested instead of the helper's colour: a row without colouring must
    // return no background at all, so that the view keeps its normal one.
    EXPECT_FALSE(grade->data(grade->index(2, 0), Qt::BackgroundRole).isValid()) << "a recorded box is not coloured";
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Serial), QStringLiteral("400001"));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Produto), QStringLiteral("1001"));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Descricao), QStringLiteral("PICANHA BOVINA RESFRIADA"));
    // The gross weight is derived: 20.5 net + 1.2 tare = 21.7, shown with three decimals. The
    // expected text goes through QLocale as well, so the test holds whatever the decimal separator
    // is.
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::PesoBruto), QLocale().toString(21.7, 'f', 3));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Tara), QLocale().toString(1.2, 'f', 3));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::PesoLiquido), QLocale().toString(20.5, 'f', 3));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Qtd), QStringLiteral("10"));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::OP), QStringLiteral("104"));
    EXPECT_EQ(grade->Texto(2, TModeloProducaoAutomatica::Numero), QStringLiteral("000000014"));
    EXPECT_EQ(grade->headerData(TModeloProducaoAutomatica::PesoLiquido, Qt::Horizontal).toString(),
              QStringLiteral("Peso Liquido"));
    EXPECT_EQ(grade->flags(grade->index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);

    // "TODAS": every line, rows without a line included.
    tela->DBLookupComboBox1()->setCurrentIndex(0);
    tela->btnatualizar()->click();
    ASSERT_EQ(grade->rowCount(), 5);
    // Rows 9104 and 9105 were inserted by one statement with the same localtimestamp(0). The later
    // id, 9105, is expected first, so equal times are settled by the higher id.
    EXPECT_EQ(grade->Texto(0, TModeloProducaoAutomatica::Mensagem), ERROR_9992);
    EXPECT_EQ(fundo(0), kCorErroGeral);
    EXPECT_EQ(grade->Texto(1, TModeloProducaoAutomatica::Mensagem), ErroTamanhoCodigo(QStringLiteral("123")));

    // Another day.
    tela->cxDateEdit1()->setDate(tela->cxDateEdit1()->date().addDays(-1));
    tela->btnatualizar()->click();
    // TODAS is still selected, so the date alone reduces the grid to 9106.
    ASSERT_EQ(grade->rowCount(), 1);
    EXPECT_EQ(grade->Texto(0, TModeloProducaoAutomatica::Mensagem), ERROR_0002);
    EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
}

// Each case breaks one condition of the set-up and then checks that the screen is back where it
// was before the click: no thread, the start caption restored, the line list enabled and the
// window closable.
TEST_F(Tela, AStartTheSetUpRefusesLeavesTheScreenStopped)
{
    const struct {
        const char *caso;
        QString estacao;
        bool semPortaSerial;
        QString advertencia;
    } casos[] = {
        {"a station without scales", QStringLiteral("SEM_BALANCAS"), false, kSemBalancas},
        {"a station marked without serial port", kEstacaoDemo, true, kTerminalSemPortaSerial},
    };
    for (const auto &c : casos) {
        // The environment variable names the station, so it is set before the screen is built.
        qputenv("ClientName", c.estacao.toUtf8());
        // There is no WHERE clause: the flag changes for all stations in the table, and the case
        // without it writes 0 explicitly.
        planta->db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET terminal_sem_porta_serial = ?"),
                          {c.semPortaSerial ? 1 : 0});
        // The capture lasts for the whole test, so the first case's warning would otherwise be
        // counted in the second.
        advertencias.warnings.clear();
        {
            // The inner block destroys the screen before the error list is checked, so errors
            // reported while it closes count too.
            TelaTeste tela;
            ASSERT_TRUE(tela.EscolheLinha(4)) << c.caso;
            tela->btnInicio()->click();
            ASSERT_EQ(advertencias.warnings.size(), 1u) << c.caso;
            EXPECT_EQ(advertencias.warnings.front().text, c.advertencia) << c.caso;
            EXPECT_EQ(advertencias.warnings.front().caption, kTituloAviso) << c.caso;
            EXPECT_EQ(tela->ThreadLeitura(), nullptr) << c.caso;
            EXPECT_EQ(tela->ThreadsAtivas(), 0) << c.caso;
            EXPECT_FALSE(tela->Executando()) << c.caso;
            EXPECT_EQ(tela->btnInicio()->text(), QStringLiteral("Iniciar")) << c.caso;
            EXPECT_TRUE(tela->windowFlags() & Qt::WindowCloseButtonHint) << c.caso;
            EXPECT_TRUE(tela->DBLookupComboBox1()->isEnabled()) << c.caso;
        }
        EXPECT_TRUE(capturados.erros().isEmpty()) << c.caso << ": a refused start is no error";
    }
    // The table and the environment both outlive this test, so the flag and the station name go
    // back to the demo's values for the tests that follow.
    planta->db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET terminal_sem_porta_serial = 0"));
    qputenv("ClientName", kEstacaoDemo.toUtf8());
}

// Unlike a refused start, a port that cannot be opened gives a warning and lets the cycle begin.
// The reader on COM2 is reported first, then the scale on COM3.
TEST_F(Tela, MissingReaderAndScalePortsAreReportedAndTheCycleRunsWithoutThem)
{
    // With an empty port map, neither COM2 nor COM3 can be opened on this station.
    estacao.mapOnly({});
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    // each warning names the device's role after the system's own sentence
    const QStringList textos = advertencias.texts();
    ASSERT_EQ(textos.size(), 2) << textos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(textos.at(0).startsWith(TextoPortaIndisponivel(QStringLiteral("COM2")) + QStringLiteral(" Leitor de código de barras: a porta ")))
        << textos.at(0).toStdString();
    EXPECT_TRUE(textos.at(1).startsWith(TextoPortaIndisponivel(QStringLiteral("COM3")) + QStringLiteral(" Balança: a porta ")))
        << textos.at(1).toStdString();
    EXPECT_TRUE(tela->Executando());
    // The state is also published as a property, which can be read by name without knowing the
    // screen's class.
    EXPECT_EQ(tela->property("estadoCiclo").toString(), TF_ProducaoAutomatizada::kEstadoExecutando);
    QStringList estados;
    // Connected after the start, so the list records just what the stop emits: exactly one change,
    // to the stopped state.
    QObject::connect(&*tela, &TF_ProducaoAutomatizada::EstadoCicloMudou, [&](const QString &e) { estados << e; });
    EXPECT_TRUE(tela.Para());
    EXPECT_EQ(tela.status(), QStringLiteral("Parado"));
    // the operator's stop is no failure: a host leaves the screen to the operator
    EXPECT_EQ(estados, QStringList{TF_ProducaoAutomatizada::kEstadoParado});
}

// A free TCP port of this machine (free a moment ago).
quint16 portaLivre()
{
    // Port 0 lets the system pick a port. The number is read while the server still listens, since
    // serverPort() gives 0 otherwise, and the port is released when the server is destroyed on
    // return.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Here the station is the server and the controller the client. The test plays the controller with
// a plain socket.
TEST_F(Tela, ATorfresmaLineListensForItsControllerAndStoresWhatArrives)
{
    const quint16 porta = portaLivre();
    // The port is stored in the line's row because the thread's set-up takes it from the line's
    // configuration.
    planta->db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET port_automatizacao = ? WHERE id_linha_producao = 1"),
                      {porta});
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(1));
    // Constructing the object already does the whole set-up, including opening the server. The
    // thread is not started, so its server can be examined from the test.
    auto thread = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
    QTcpServer *servidor = thread->Perifericos().ssServerAutomatizacao.data();
    ASSERT_NE(servidor, nullptr);
    EXPECT_TRUE(servidor->isListening());
    EXPECT_EQ(servidor->serverPort(), porta);
    EXPECT_TRUE(advertencias.warnings.empty());
    EXPECT_EQ(thread->Item().vEsteira, QStringLiteral("Torfresma"));

    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, porta);
    // Client and server live on the test's own thread, so the test has to wait on a condition and
    // let events be handled instead of blocking.
    ASSERT_TRUE(waitUntil([&] { return controlador.state() == QAbstractSocket::ConnectedState; }));
    // The text begins with a blank and ends with a blank and a carriage return. Comparing it whole
    // shows that none of them is removed.
    const QString mensagem = QStringLiteral(" 000000001000010000111012%20000g \r");
    controlador.write(mensagem.toLatin1());
    // as received: a controller's text is not trimmed by this handler
    EXPECT_TRUE(waitUntil([&] {
        return tela->CamposRecebidos()->Le(TCamposRecebidos::vRetornossServerAutomatizacao) == mensagem;
    }));

    // A second thread cannot listen on the same port: the two warnings of the set-up.
    {
        // The first server still holds the port. The constructor completes all the same and
        // reports the failure twice: once with the system's error appended, once with the bare
        // sentence.
        auto segunda = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
        ASSERT_EQ(advertencias.warnings.size(), 2u);
        EXPECT_TRUE(advertencias.warnings.at(0).text.startsWith(kFalhaAberturaLink));
        EXPECT_GT(advertencias.warnings.at(0).text.size(), kFalhaAberturaLink.size()) << "followed by the error";
        EXPECT_EQ(advertencias.warnings.at(1).text, kFalhaAberturaLink);
        EXPECT_EQ(advertencias.warnings.at(1).caption, kTituloAdvertencia);
    }

    // The screen's connection test sees the port open; once the thread object goes, its server
    // goes with it.
    EXPECT_TRUE(tela->PortIsOpen(porta, QStringLiteral("127.0.0.1")));
    // The server is destroyed with the thread object, so the raw pointer taken above must not be
    // used from here on.
    thread.reset();
    EXPECT_FALSE(tela->PortIsOpen(porta, QStringLiteral("127.0.0.1")));
    // Port 0 is not an endpoint that can be connected to, and the test reports it as closed.
    EXPECT_FALSE(tela->PortIsOpen(0, QStringLiteral("127.0.0.1")));
}

// The roles are the reverse of the Torfresma line: the test listens as the controller and the
// thread's set-up makes the connection.
TEST_F(Tela, AnAplipackLineConnectsToItsControllerAndStoresItsTrimmedText)
{
    QTcpServer controlador;
    ASSERT_TRUE(controlador.listen(QHostAddress::LocalHost, 0));
    planta->db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET host_automatizacao = '127.0.0.1',"
                                     " port_automatizacao = ? WHERE id_linha_producao = 2"),
                      {controlador.serverPort()});
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(2));
    // Gives the set-up something to clear: this line must be gone from the log read after the
    // thread is built.
    tela->Monitoragem(QStringLiteral("anterior"));
    auto thread = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
    EXPECT_TRUE(advertencias.warnings.empty()) << advertencias.texts().join(QLatin1Char('\n')).toStdString();
    const QString log = tela->mmMonitorar()->toPlainText();
    EXPECT_FALSE(log.contains(QStringLiteral("anterior"))) << "the set-up clears the log";
    // The leading colon and blank are the separator after the timestamp, so the match begins
    // exactly where the logged text begins.
    EXPECT_TRUE(log.contains(QStringLiteral(": Inicio Periferico ")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Client False")));

    ASSERT_TRUE(waitUntil([&] { return controlador.hasPendingConnections(); }));
    QTcpSocket *ligacao = controlador.nextPendingConnection();
    // Blanks at both ends and the line ending are there to be removed, while the blanks between
    // the fields must survive.
    ligacao->write("  P400001 000001012 20.50 \r\n");
    EXPECT_TRUE(waitUntil([&] {
        return tela->CamposRecebidos()->Le(TCamposRecebidos::vRetornossClientAutomatizacao)
               == QStringLiteral("P400001 000001012 20.50");
    }));

    // Nobody listening: the port-unavailable warning names the endpoint.
    const quint16 fechada = portaLivre();
    // The line is not chosen again on the screen, yet the next thread object tries the new port:
    // the set-up reads the line's configuration afresh each time.
    planta->db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET port_automatizacao = ? WHERE id_linha_producao = 2"),
                      {fechada});
    auto semControlador = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
    // The first set-up added no warning, so this must be the sole entry. An unreachable controller
    // does not stop the object from being built, unlike the Asuan line.
    EXPECT_EQ(advertencias.texts(),
              QStringList{TextoPortaIndisponivel(QStringLiteral("127.0.0.1:%1").arg(fechada))});
}

// Two set-ups on one screen: the Asuan line, whose construction is aborted, and then a serial
// line, which must still work after that abort.
TEST_F(Tela, AnAsuanLineWithoutAReachablePlcDoesNotStartAndSetsUpNoSerialPeripheral)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(3));
    // The demo station's PLC server is no endpoint this station reaches: the ERROR_9995 warning,
    // and the start is refused (the copies of a connected line: tests/e2e/test_estacao_asuan.cpp).
    TAutomacaoAsuan::DefinePastaBiblioteca(qEnvironmentVariable("TAVRO_BUILD_DIR") + QStringLiteral("/bin"));
    // The exception leaves the constructor, so no thread object exists afterwards and there is
    // nothing to release.
    EXPECT_THROW(std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador()), TCriacaoAbortada);
    // The folder is a static setting shared by the whole process, so it is reset as soon as the
    // attempt is over.
    TAutomacaoAsuan::DefinePastaBiblioteca(QString());
    EXPECT_EQ(advertencias.texts(), QStringList{ERROR_9995});
    advertencias.warnings.clear();

    // A serial line copies the scale queries as well, and lists the station's scale ports:
    // COM3 (serial, position 0, the default item's) and the TCP scale (position 1).
    estacao.mapOnly({});
    ASSERT_TRUE(tela.EscolheLinha(4));
    auto serial = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
    EXPECT_TRUE(serial->ConsultasCopiadas().contains(QStringLiteral("Q_Balanca")));
    ASSERT_EQ(serial->Perifericos().FListaDeBalanca.size(), 2);
    EXPECT_TRUE(qobject_cast<QSerialPort *>(serial->Perifericos().ObtemBalanca(0)));
    EXPECT_TRUE(qobject_cast<QTcpSocket *>(serial->Perifericos().ObtemBalanca(1)));
    // The port in use is the very object in the list, not a second one opened on the same name.
    // Both sides are compared as QObject pointers, since the list mixes serial ports and sockets.
    EXPECT_EQ(static_cast<QObject *>(serial->Perifericos().ComPortBalanca.data()), serial->Perifericos().ObtemBalanca(0));
    // The list has positions 0 and 1. An index past the end gives a null pointer instead of an
    // invalid access, and the choice of the default scale relies on that.
    EXPECT_EQ(serial->Perifericos().ObtemBalanca(2), nullptr);
    EXPECT_TRUE(serial->Perifericos().parametrizado);
    // The set-up configures the scale but leaves weighing inactive, as the thread has not been
    // started.
    EXPECT_FALSE(serial->Perifericos().pesagemAtiva);
    // the station's frame settings reached the scale protocol
    EXPECT_EQ(serial->Perifericos().objBalanca.PosicaoInicioPeso(), 2);
    EXPECT_EQ(serial->Perifericos().objBalanca.TamanhoPeso(), 6);
    EXPECT_EQ(serial->Perifericos().objBalanca.CasasDecimaisPeso(), 3);
    EXPECT_EQ(serial->Perifericos().objBalanca.CaracterPesoEstavel(), QStringLiteral("S"));
}

// The default scale is found by its position among the station's items, while the list holds port
// objects. The two positions agree just as long as each earlier item has added an object.
TEST_F(Tela, TheDefaultScaleIsTheListsPortAtItsIndexConfiguredWithTheDefaultItem)
{
    // Two stations copied from the demo's: one with scales on COM1 and COM4 (the default), one
    // that also has an item on COM2 that is neither serial nor TCP.
    TestDatabase &db = planta->db();
    // Each copy takes demo row 1 as JSON, overwrites the id and the station name, and turns it
    // back into a table row. All other columns carry over without being named here.
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.parametro_balanca SELECT (p).* FROM ("
        " SELECT jsonb_populate_record(NULL::tavro_pcp.parametro_balanca,"
        "        to_jsonb(pb) || jsonb_build_object('id_parametro_balanca', v.id, 'estacao', v.estacao)) AS p"
        "   FROM tavro_pcp.parametro_balanca pb, (VALUES (21, 'DUAS_BALANCAS'), (22, 'TRES_ITENS')) v(id, estacao)"
        "  WHERE pb.id_parametro_balanca = 1) x"));
    // The default item is the one with padrao 1: the second item of station 21 and the third of
    // station 22. Its speed of 19200 differs from the 4800 of COM1, so a mix-up of settings would
    // show.
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
        " descricao_balanca, padrao, comunicacao, porta, detectar_porta_serial, bits_segundos)"
        " VALUES (211, 21, 1, 'COM1', 0, 'S', 'COM1', 0, 4800), (212, 21, 1, 'COM4', 1, 'S', 'COM4', 0, 19200),"
        "        (221, 22, 1, 'COM1', 0, 'S', 'COM1', 0, 4800), (222, 22, 1, 'COM2', 0, 'X', 'COM2', 0, NULL),"
        "        (223, 22, 1, 'COM4', 1, 'S', 'COM4', 0, 19200)"));
    estacao.mapOnly({});

    // Both stations end with two port objects. In the first, the default item is at index 1 and so
    // is its port. In the second, the item is at index 2, while its COM4 object is at index 1
    // because COM2 added none.
    const struct {
        const char *estacao;
        int objetos;
        bool portaDaLista; // the list's object at INDICE is the port in use
    } casos[] = {
        {"DUAS_BALANCAS", 2, true},
        // COM2 adds no object: INDICE 2 points past the list, the thread's own port is used
        {"TRES_ITENS", 2, false},
    };
    for (const auto &c : casos) {
        qputenv("ClientName", c.estacao);
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(4)) << c.estacao;
        auto thread = std::make_unique<TThreadLeitura>(tela->ContextoCiclo(), tela->Controlador());
        TPerifericosLeitura &p = thread->Perifericos();
        ASSERT_EQ(p.FListaDeBalanca.size(), c.objetos) << c.estacao;
        // The pointer is dereferenced below, so a null one must end the test here.
        ASSERT_TRUE(p.ComPortBalanca) << c.estacao;
        // In the second case position 1 also holds a COM4 port, so the name alone would not tell
        // them apart. Comparing the objects shows that a separate port is in use.
        EXPECT_EQ(static_cast<QObject *>(p.ComPortBalanca.data()) == p.ObtemBalanca(1), c.portaDaLista) << c.estacao;
        EXPECT_EQ(NomePorta(*p.ComPortBalanca), QStringLiteral("COM4")) << c.estacao;
        EXPECT_EQ(p.ComPortBalanca->baudRate(), 19200) << c.estacao << ": the default item's settings";
        // Whichever object is used, the parameters come from the station's default item: 212 for
        // the first station and 223 for the second.
        EXPECT_EQ(p.parametroPeriferico.id_parametro_balanca_item, c.portaDaLista ? 212 : 223) << c.estacao;
    }
    // The variable belongs to the process, so the demo station is put back for whatever runs next.
    qputenv("ClientName", kEstacaoDemo.toUtf8());
}

} // namespace
