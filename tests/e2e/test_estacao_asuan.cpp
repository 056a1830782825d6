// The "Asuan" line end to end: the screen offscreen on the demo plant's line 31, the OPC client
// library loaded from the build's program folder, and a PLC simulated by an independent OPC UA
// server (node-opcua, tools/simulators/plc) with the line's write tag, identifier and 32 data tags.
// A box announced through the data tags is recorded and labelled with "1"/"0" on the write tag in
// the handshake's order; the link's failures give their codes, rows and screen states.

#include "db/query.h"
#include "label_test_support.h"
#include "peripherals/advertencia.h"
#include "peripherals/peripherals_support.h"
#include "production/automacao_asuan.h"
#include "production/diario_codigos.h"
#include "production/estacao_teste.h"
#include "production/thread_leitura.h"
#include "simulador_clp.h"
#include "rules/codigos_erro.h"
#include "rules/registro_ciclo.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kEsperaMs = 30000;
constexpr qint64 kLinha = 31;

// The item string of a box: product code, pre-label, "R1", pieces, "%", grams, "g".
QString item(int produto, qint64 preEtiqueta, int gramas = 12345, int pecas = 12)
{
    return QStringLiteral("%1%2R1%3%%4g")
        .arg(produto, 9, 10, QLatin1Char('0'))
        .arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, 10, QLatin1Char('0'))
        .arg(gramas);
}

class EstacaoAsuan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TAutomacaoAsuan::DefinePastaBiblioteca(QStringLiteral(TAVRO_OPC_LIB_DIR));
        planta = new PlantaTeste();
        clp = new SimuladorClp(qEnvironmentVariable("TAVRO_BUILD_DIR") + QStringLiteral("/node"));
        ASSERT_FALSE(clp->Url().isEmpty()) << clp->Erros().toStdString();
        DefineTags(QStringLiteral("ns=1;s=Linha31.Ident"));
        // error labels would go through the spooler: not asked for here
        db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0"));
        db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1'"));
        estacao = new TemporaryStation();
        impressora = new PrinterSimulator();
        estacao->mapOnly({{QStringLiteral("LPT1"), impressora->url()}});
    }
    static void TearDownTestSuite()
    {
        delete impressora;
        delete estacao;
        delete clp;
        delete planta;
        TAutomacaoAsuan::DefinePastaBiblioteca(QString());
    }
    void TearDown() override
    {
        EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
    }
    static TestDatabase &db() { return planta->db(); }
    // The station's tags: the simulator's endpoint and its Linha31 nodes (identifier as given).
    static void DefineTags(const QString &identificador)
    {
        db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET plc_tag_server = ?, plc_tag_identificador = ?,"
                                 " plc_tag_read_item1 = 'ns=1;s=Linha31.Dado', plc_tag_write_item1 = 'ns=1;s=Linha31.Escrita'"),
                  {clp->Url(), identificador});
    }
    // Starts line 31 and waits for the station's first "1".
    static bool Inicia(TelaTeste &tela)
    {
        const qsizetype escritas = clp->Escritas().size();
        if (!tela.EscolheLinha(kLinha))
            return false;
        tela->btnInicioClick();
        return tela->Executando() && clp->EsperaEscritas(escritas + 1) && clp->Escritas().last() == QLatin1String("1");
    }
    static int Contagem(const QString &mensagem, qint64 depoisDe)
    {
        int n = 0;
        for (const LinhaLog &l : LinhasLog(db(), depoisDe))
            n += l.mensagem_erro.toString() == mensagem;
        return n;
    }

    static PlantaTeste *planta;
    static SimuladorClp *clp;
    static TemporaryStation *estacao;
    static PrinterSimulator *impressora;

    CapturaErros capturados;
    LabelScreenCapture telaEtiquetas;
};

PlantaTeste *EstacaoAsuan::planta = nullptr;
SimuladorClp *EstacaoAsuan::clp = nullptr;
TemporaryStation *EstacaoAsuan::estacao = nullptr;
PrinterSimulator *EstacaoAsuan::impressora = nullptr;

TEST_F(EstacaoAsuan, ASetUpCopiesTheQueriesAndAddsTheTagsInSlotOrderWithoutSerialPeripherals)
{
    TelaTeste tela;
    EXPECT_EQ(tela->windowTitle(), QStringLiteral("Produção Automática"));
    ASSERT_TRUE(tela.EscolheLinha(kLinha));
    EXPECT_EQ(tela->windowTitle(), QStringLiteral("Produção Automática - Asuan"));
    const qint64 antes = UltimoIdLog(db());
    {
        TThreadLeitura thread(tela->ContextoCiclo(), tela->Controlador());
        const QStringList copias = thread.ConsultasCopiadas();
        EXPECT_TRUE(copias.contains(QStringLiteral("Q_LinhaProducao")));
        EXPECT_TRUE(copias.contains(QStringLiteral("Q_Aux")));
        EXPECT_FALSE(copias.contains(QStringLiteral("Q_Balanca")));
        EXPECT_EQ(thread.Perifericos().ComPortLeitor, nullptr);
        EXPECT_EQ(thread.Perifericos().ssServerAutomatizacao, nullptr);
        EXPECT_TRUE(thread.Asuan().Conectado());
        // the write tag, the identifier and the data tags 0 to 31
        EXPECT_EQ(thread.Asuan().ItensAdicionados(), 34);
        EXPECT_EQ(thread.Asuan().QtdeTagLeitura, 31);
        EXPECT_EQ(thread.Asuan().TagRead, QStringLiteral("ns=1;s=Linha31.Dado"));
    }
    EXPECT_TRUE(LinhasLog(db(), antes).isEmpty());
}

TEST_F(EstacaoAsuan, BoxesAnnouncedByThePlcAreRecordedAndLabelledWithTheHandshakeInOrder)
{
    TelaTeste tela;
    const qint64 inicio = UltimoIdLog(db());
    const qsizetype escritasAntes = clp->Escritas().size();
    ASSERT_TRUE(Inicia(tela));

    // the identifier stays "0": the line polls and nothing is taken
    QTest::qWait(1500);
    EXPECT_TRUE(LinhasLog(db(), inicio).isEmpty());

    int etiquetas = impressora->jobs().size();
    for (qint64 preEtiqueta : {3100001, 3100004}) {
        SCOPED_TRACE(preEtiqueta);
        const qint64 antes = UltimoIdLog(db());
        const qsizetype escritas = clp->Escritas().size();
        ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + item(1001, preEtiqueta)));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), kMensagemLoteEntrada);
        EXPECT_EQ(linhas.first().id_pre_etiqueta.toLongLong(), preEtiqueta);
        EXPECT_EQ(linhas.first().id_tabela_pcp.toLongLong(), 310);
        EXPECT_EQ(linhas.first().string_plc.toString(), item(1001, preEtiqueta));
        const QString numeroCaixa =
            db().value(QStringLiteral("SELECT numero_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = ?"),
                       {linhas.first().id_lote_entrada}).toString();
        ASSERT_FALSE(numeroCaixa.isEmpty());
        ASSERT_TRUE(impressora->waitForJobs(++etiquetas, std::chrono::milliseconds(kEsperaMs)));
        EXPECT_TRUE(impressora->jobs().last().contains(numeroCaixa.toLatin1()));
        // busy as soon as the item was read, waiting again once it was recorded
        ASSERT_TRUE(clp->EsperaEscritas(escritas + 2));
        EXPECT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }, kEsperaMs));
        EXPECT_EQ(clp->Escritas().mid(escritas), (QStringList{"0", "1"}));
    }

    // a box read again is refused as already used, through the same handshake
    {
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + item(1001, 3100001)));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0005);
    }
    // data tags holding "0" characters make an item of zeros, refused by the pre-label checks
    {
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + QString(31, QLatin1Char('0'))));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_TRUE(linhas.first().mensagem_erro.toString().startsWith(QLatin1String("ERROR_00")))
            << linhas.first().mensagem_erro.toString().toStdString();
        EXPECT_EQ(linhas.first().string_plc.toString(), QString(31, QLatin1Char('0')));
    }

    ASSERT_TRUE(clp->EsperaEscritas(escritasAntes + 9));
    EXPECT_TRUE(tela.Para());
    // the stop says "0" last
    ASSERT_TRUE(clp->EsperaEscritas(escritasAntes + 10));
    EXPECT_EQ(clp->Escritas().mid(escritasAntes),
              (QStringList{"1", "0", "1", "0", "1", "0", "1", "0", "1", "0"}));
    // every announced box has exactly one row
    EXPECT_EQ(LinhasLog(db(), inicio).size(), 4);
    EXPECT_EQ(Contagem(kMensagemLoteEntrada, inicio), 2);

    // each item taken by the handshake went to the journal of codes in hand, and was closed
    QFile diario(TDiarioCodigos::ArquivoEstacao(tela->NomeEstacaoTela()));
    ASSERT_TRUE(diario.open(QIODevice::ReadOnly)) << diario.fileName().toStdString();
    QSet<QString> recebidos;
    QSet<QString> concluidos;
    for (const QByteArray &linha : diario.readAll().split('\n')) {
        const QList<QByteArray> campos = linha.split(' ');
        if (campos.size() >= 5 && campos[0] == "R" && campos[3] == "clp")
            recebidos << QString::fromLatin1(campos[1]);
        else if (campos.size() >= 2 && campos[0] == "C")
            concluidos << QString::fromLatin1(campos[1]);
    }
    EXPECT_EQ(recebidos.size(), 4);
    EXPECT_TRUE(concluidos.contains(recebidos)) << "an item left open in the journal";
}

TEST_F(EstacaoAsuan, ADataTagThatCannotBeReadRefusesTheItemWithError9997)
{
    TelaTeste tela;
    ASSERT_TRUE(Inicia(tela));
    const qint64 antes = UltimoIdLog(db());
    ASSERT_TRUE(clp->Comando(QStringLiteral("falha 5")));
    // polled meanwhile with no item up (the data tags come in the same Read as the identifier):
    // a data tag that fails while the identifier says no item is no fault of any box
    EXPECT_FALSE(waitUntil([&] { return !LinhasLog(db(), antes).isEmpty(); }, 400)) << "a row before any item";
    ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + item(1001, 3100007)));
    QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_9997);
    EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), kLinha);
    // the item string as far as it was read
    EXPECT_EQ(linhas.first().string_plc.toString(), item(1001, 3100007).left(5));

    // the tag reads again: the next box is recorded
    ASSERT_TRUE(clp->Comando(QStringLiteral("normal")));
    ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + item(1001, 3100007)));
    linhas = EsperaLinhasLog(db(), antes, 2);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas.last().mensagem_erro.toString(), kMensagemLoteEntrada);
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoAsuan, ALinkThatDropsOrStallsIsReportedOnceAndTheLineCarriesOn)
{
    const struct {
        const char *caso;
        const char *falha;
        const char *volta;
        qint64 preEtiqueta;
    } casos[] = {
        {"connection dropped", "desligar", "ligar", 3100010},
        {"server stalls", "parar", "voltar", 3100013},
    };
    TelaTeste tela;
    ASSERT_TRUE(Inicia(tela));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(clp->Comando(QLatin1String(c.falha)));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_9996);
        // the outage goes on for a few rounds without more rows
        QTest::qWait(3000);
        EXPECT_EQ(LinhasLog(db(), antes).size(), 1);
        EXPECT_TRUE(tela->Executando());

        ASSERT_TRUE(clp->Comando(QLatin1String(c.volta)));
        ASSERT_TRUE(clp->Comando(QStringLiteral("anunciar ") + item(1001, c.preEtiqueta)));
        const QList<LinhaLog> depois = EsperaLinhasLog(db(), antes, 2);
        ASSERT_EQ(depois.size(), 2);
        EXPECT_EQ(depois.last().mensagem_erro.toString(), kMensagemLoteEntrada);
        EXPECT_TRUE(tela->mmMonitorar()->toPlainText().contains(QStringLiteral("Leitura do CLP restabelecida")));
    }
    // the stop is not held up by the link
    EXPECT_TRUE(tela.Para(10000));
}

TEST_F(EstacaoAsuan, SetUpFailuresGiveTheirCodesRowsAndScreenStates)
{
    // a PLC that cannot be reached: the warning, and the screen stays stopped
    {
        SCOPED_TRACE("server down");
        WarningCapture advertencias;
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(kLinha));
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(clp->Comando(QStringLiteral("desligar")));
        EXPECT_THROW(tela->btnInicioClick(), TCriacaoAbortada);
        ASSERT_TRUE(clp->Comando(QStringLiteral("ligar")));
        ASSERT_EQ(advertencias.warnings.size(), 1u);
        EXPECT_EQ(advertencias.warnings.front().text, ERROR_9995);
        EXPECT_EQ(advertencias.warnings.front().caption, kTituloAdvertencia);
        EXPECT_FALSE(tela->Executando());
        EXPECT_EQ(tela->ThreadsAtivas(), 0);
        EXPECT_TRUE(tela->CamposRecebidos()->ErroThread());
        EXPECT_FALSE(tela->CamposRecebidos()->ReiniciaThread());
        // a host watching the screen sees a cycle that never ran
        EXPECT_EQ(tela->property("estadoCiclo").toString(), TF_ProducaoAutomatizada::kEstadoParado);
        EXPECT_TRUE(LinhasLog(db(), antes).isEmpty());
    }
    // a tag the PLC does not have: its row at the set-up; the cycle runs and reports the
    // identifier it cannot read once
    {
        SCOPED_TRACE("missing node");
        DefineTags(QStringLiteral("ns=1;s=Linha31.NaoExiste"));
        TelaTeste tela;
        const qint64 antes = UltimoIdLog(db());
        ASSERT_TRUE(Inicia(tela));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 2);
        ASSERT_EQ(linhas.size(), 2);
        for (const LinhaLog &l : linhas) {
            EXPECT_EQ(l.mensagem_erro.toString(), ERROR_9996);
            EXPECT_EQ(l.id_linha_producao.toLongLong(), kLinha);
        }
        QTest::qWait(1000);
        EXPECT_EQ(LinhasLog(db(), antes).size(), 2);
        EXPECT_TRUE(tela.Para());
        DefineTags(QStringLiteral("ns=1;s=Linha31.Ident"));
    }
    // the library is not beside the program: ERROR_9994 with its row and the load failure on the
    // screen's log, then no connection
    {
        SCOPED_TRACE("library missing");
        QTemporaryDir vazia;
        TAutomacaoAsuan::DefinePastaBiblioteca(vazia.path());
        WarningCapture advertencias;
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(kLinha));
        const qint64 antes = UltimoIdLog(db());
        EXPECT_THROW(tela->btnInicioClick(), TCriacaoAbortada);
        TAutomacaoAsuan::DefinePastaBiblioteca(QStringLiteral(TAVRO_OPC_LIB_DIR));
        const QList<LinhaLog> linhas = LinhasLog(db(), antes);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_9994);
        EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), kLinha);
        EXPECT_TRUE(tela->mmMonitorar()->toPlainText().contains(
            QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"libtavro_opcclient.so\"!")));
        // operations bound by an earlier load in this process are not used after a failed one
        EXPECT_EQ(advertencias.texts(), QStringList{ERROR_9995});
        EXPECT_FALSE(tela->Executando());
    }
}

} // namespace
