// Label jobs, on a thread of their own or the caller's: copies and box numbers, the port lock, second copies, the screen calls, the
// confirmation panel, stop requests and the completion a waiting caller observes.

#include "label_db_fixture.h"
#include "db/connection_pool.h"
#include "db/query.h"
#include "labels/campo_layout.h"
#include "labels/numero_caixa.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QRegularExpression>
#include <QStatusBar>

#include <future>
#include <thread>

using namespace tavro::labels;
using tavro::test::LabelDatabaseTest;
using tavro::test::PrinterSimulator;
using tavro::test::waitUntil;

namespace {

class LabelJobs : public LabelDatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        LabelDatabaseTest::SetUpTestSuite();
        // every label prints its box number; the primary/secondary pair names itself
        layout(9301, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"CAIXA\""), 1, 1,
               QStringLiteral("P:<<CAIXA>>"));
        layout(9302, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"CAIXA\""), 1, 1,
               QStringLiteral("S:<<CAIXA>>"));
        // a template layout the job refuses (a parameter it does not know)
        layout(9303, QStringLiteral("SELECT 1 AS \"N\" WHERE :DESCONHECIDO::int IS NULL"), 1, 1, QStringLiteral("<<N>>"));
    }

    static double sequenceValue()
    {
        return db->value(QStringLiteral("SELECT last_value FROM tavro_pcp.sq_numero_caixa")).toDouble();
    }
};

} // namespace

TEST_F(LabelJobs, CopiesKeepTheFirstBoxNumberAndDrawNewOnes)
{
    db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = '\"CX\"000000', "
                            "imprime_empresa = 1 WHERE codigo_empresa = 1"));
    db->exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET codigo_fabrica = '7' WHERE id_linha_producao = 1"));
    PrinterSimulator printer;
    QObject status;
    status.setObjectName(QStringLiteral("sb"));
    QObject gauge;
    QObject panel;
    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("DADO-1"));
    e.qtdEtiquetas = 3;
    e.BarraStatus = &status;
    e.BarraProgressao = &gauge;
    e.pnlConfirmaPesagem = &panel;
    auto c = run(e);

    ASSERT_TRUE(printer.waitForJobs(3));
    const QList<QByteArray> jobs = printer.jobs();
    EXPECT_EQ(jobs.at(0), QByteArray("P:DADO-1\r\n"));
    const QRegularExpression drawn(QStringLiteral("^P:CX(\\d{6})007\\r\\n$"));
    const auto second = drawn.match(QString::fromLatin1(jobs.at(1)));
    const auto third = drawn.match(QString::fromLatin1(jobs.at(2)));
    ASSERT_TRUE(second.hasMatch()) << jobs.at(1).toStdString();
    ASSERT_TRUE(third.hasMatch()) << jobs.at(2).toStdString();
    EXPECT_EQ(third.captured(1).toInt(), second.captured(1).toInt() + 1);
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_TRUE(c->RetornoValidacaoTesteira());
    EXPECT_EQ(c->EtiquetasProcessadas(), 3);

    EXPECT_EQ(capture->statusTexts,
              (QStringList{"sb|start:Etiquetas : 1 de 3", "sb|update:Etiquetas Impressas: 1 de 3",
                           "sb|update:Etiquetas Impressas: 2 de 3", "sb|update:Etiquetas Impressas: 3 de 3"}));
    EXPECT_EQ(capture->gaugeCalls, (QList<int>{3, -1, -1, -1}));
    // each good label shows the confirmation panel for 800 ms, then hides it
    ASSERT_EQ(capture->panelChanges.size(), 6);
    for (int i = 0; i < 6; i += 2) {
        EXPECT_TRUE(capture->panelChanges.at(i).visible);
        EXPECT_FALSE(capture->panelChanges.at(i + 1).visible);
        EXPECT_GE(capture->panelChanges.at(i + 1).atMs - capture->panelChanges.at(i).atMs, 790);
    }
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();

    // a factory code that is no number leaves a drawn box number empty
    db->exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET codigo_fabrica = 'X' WHERE id_linha_producao = 1"));
    TEtiqueta vazio = job(9301, printer.portName(), QString());
    EXPECT_EQ(NovoNumeroCaixa(static_cast<double>(vazio.idLinhaProducao), QStringLiteral("Data_Base"), &vazio.codigoFabricaCodBar), QString());
    EXPECT_EQ(vazio.codigoFabricaCodBar, QStringLiteral("X"));
    db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = NULL, "
                            "imprime_empresa = 0 WHERE codigo_empresa = 1"));
    const QString simples = NovoNumeroCaixa(static_cast<double>(vazio.idLinhaProducao), QStringLiteral("Data_Base"), nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(simples).hasMatch()) << simples.toStdString();
}

TEST_F(LabelJobs, WithoutAConfirmationPanelThereIsNoConfirmationPause)
{
    // the automated cycle's jobs carry no panel: nothing is shown, and the line is not held
    PrinterSimulator printer;
    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("SEMPAINEL"));
    e.qtdEtiquetas = 3;
    QElapsedTimer relogio;
    relogio.start();
    auto c = run(e);
    ASSERT_TRUE(printer.waitForJobs(3));
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_TRUE(capture->panelChanges.isEmpty());
    EXPECT_LT(relogio.elapsed(), 3 * 800) << "three labels took less than their pauses alone would";
}

TEST_F(LabelJobs, IsentoInAnyCaseNeverDrawsANumber)
{
    PrinterSimulator printer;
    const double before = sequenceValue();
    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("Isento"));
    e.qtdEtiquetas = 2;
    run(e);
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs(), (QList<QByteArray>{"P:Isento\r\n", "P:Isento\r\n"}));
    EXPECT_EQ(sequenceValue(), before);
}

TEST_F(LabelJobs, NoCopiesMeansOneLabel)
{
    PrinterSimulator printer;
    QObject status;
    TEtiqueta e = job(9301, printer.portName());
    e.qtdEtiquetas = 0;
    e.BarraStatus = &status;
    auto c = run(e);
    EXPECT_EQ(c->EtiquetasProcessadas(), 1);
    ASSERT_TRUE(printer.waitForJobs(1));
    // the start text still shows the count as asked for
    EXPECT_EQ(capture->statusTexts.first(), QStringLiteral("start:Etiquetas : 1 de 0"));
    EXPECT_EQ(capture->statusTexts.last(), QStringLiteral("update:Etiquetas Impressas: 1 de 1"));
}

TEST_F(LabelJobs, APortJobWaitsForAnotherPortJobToEnd)
{
    PrinterSimulator printer;
    QObject statusA;
    statusA.setObjectName(QStringLiteral("A"));
    QObject statusB;
    statusB.setObjectName(QStringLiteral("B"));
    QObject statusC;
    statusC.setObjectName(QStringLiteral("C"));

    TEtiqueta a = job(9301, printer.portName(), QStringLiteral("ISENTO"));
    a.BarraStatus = &statusA;
    TEtiqueta b = job(9301, printer.portName(), QStringLiteral("ISENTO"));
    b.BarraStatus = &statusB;
    TEtiqueta c = job(9301, printer.portName(), QStringLiteral("ISENTO"));
    c.BarraStatus = &statusC;
    c.usaSpoolImpressora = true; // a spooler job takes no lock (its template still goes to the port)

    std::shared_ptr<TConclusaoEtiqueta> jobB;
    std::shared_ptr<TConclusaoEtiqueta> jobC;
    bool bStartedWhileAHeldTheLock = false;
    bool cStartedWhileAHeldTheLock = false;
    capture->onStatus = [&](const QString &text) {
        if (text != QStringLiteral("A|start:Etiquetas : 1 de 1"))
            return;
        // Job A holds the lock while it waits for this call. Start B and C and give them time.
        jobB = TGeraEtiquetaTesteira::CriarEtq(b, false);
        jobC = TGeraEtiquetaTesteira::CriarEtq(c, false);
        cStartedWhileAHeldTheLock = waitUntil(
            [&] { return capture->statusTexts.contains(QStringLiteral("C|start:Etiquetas : 1 de 1")); });
        waitUntil([] { return false; }, std::chrono::milliseconds(1500));
        bStartedWhileAHeldTheLock = capture->statusTexts.contains(QStringLiteral("B|start:Etiquetas : 1 de 1"));
    };
    auto jobA = run(a);
    ASSERT_TRUE(jobB && jobC);
    ASSERT_TRUE(jobB->AguardaComEventos(std::chrono::seconds(60)));
    ASSERT_TRUE(jobC->AguardaComEventos(std::chrono::seconds(60)));

    EXPECT_TRUE(cStartedWhileAHeldTheLock);
    EXPECT_FALSE(bStartedWhileAHeldTheLock);
    // B began only after A's last screen call
    const qsizetype lastOfA = capture->statusTexts.indexOf(QStringLiteral("A|update:Etiquetas Impressas: 1 de 1"));
    const qsizetype firstOfB = capture->statusTexts.indexOf(QStringLiteral("B|start:Etiquetas : 1 de 1"));
    ASSERT_GE(lastOfA, 0);
    EXPECT_GT(firstOfB, lastOfA) << capture->statusTexts.join('\n').toStdString();
    EXPECT_TRUE(jobA->EtiquetaImpressa() && jobB->EtiquetaImpressa() && jobC->EtiquetaImpressa());
    EXPECT_TRUE(printer.waitForJobs(3));
}

TEST_F(LabelJobs, SecondCopiesAndTheSecondaryLayout)
{
    PrinterSimulator printer;
    // boxes of line 16001, one of the login's (a station flags second copies of its lines' boxes)
    db->exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                            "sequencial_produto, peso, id_linha_producao) VALUES (990101, 'SV1', localtimestamp(0), 1, 10, 16001), "
                            "(990102, 'SV1', localtimestamp(0), 1, 10, 16001), (990103, 'OUTRA', localtimestamp(0), 1, 10, 16001)"));
    const auto segundaVia = [] {
        return db->column(QStringLiteral("SELECT coalesce(segunda_via, -1) FROM tavro_pcp.lote_entrada "
                                         "WHERE id_lote_entrada BETWEEN 990101 AND 990103 ORDER BY id_lote_entrada"));
    };
    const auto registros = [] {
        return db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = 990101 "
                                        "AND id_motivo_segunda_via = 3 AND estacao = 'DEMO01'")).toInt();
    };

    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("SV1"));
    e.seta2ViaImpressa = true;
    e.idLoteEntrada = 990101;
    e.idMotivoSegundaVia = 3;
    e.nomeTerminal = QStringLiteral("DEMO01");
    e.idLayoutImpressaoSecundaria = 9302;
    auto c = run(e);
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs(), (QList<QByteArray>{"P:SV1\r\n", "S:SV1\r\n"}));
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_EQ(segundaVia(), (QStringList{"1", "1", "-1"}));
    EXPECT_EQ(registros(), 1);

    // a primary print that fails: no secondary, the boxes are no second copies after all (the
    // reason row stays)
    db->exec(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = NULL WHERE id_lote_entrada BETWEEN 990101 AND 990103"));
    e.idLayoutImpressao = 9303;
    c = run(e);
    EXPECT_FALSE(c->EtiquetaImpressa());
    EXPECT_FALSE(c->RetornoValidacaoTesteira());
    EXPECT_EQ(capture->messages.size(), 1);
    EXPECT_EQ(printer.jobs().size(), 2);
    EXPECT_EQ(segundaVia(), (QStringList{"0", "0", "-1"}));
    EXPECT_EQ(registros(), 2);

    // a secondary layout below 1 is none
    e.idLayoutImpressao = 9301;
    e.seta2ViaImpressa = false;
    e.idLayoutImpressaoSecundaria = 0.9;
    run(e);
    ASSERT_TRUE(printer.waitForJobs(3));
    EXPECT_EQ(printer.jobs().size(), 3);
}

TEST_F(LabelJobs, AStopRequestEndsTheJobBeforeTheNextLabel)
{
    PrinterSimulator printer;
    QObject status;
    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("ISENTO"));
    e.qtdEtiquetas = 3;
    e.BarraStatus = &status;
    std::shared_ptr<TConclusaoEtiqueta> c;
    capture->onStatus = [&](const QString &text) {
        if (text == QStringLiteral("update:Etiquetas Impressas: 1 de 3"))
            c->SolicitaTermino();
    };
    c = TGeraEtiquetaTesteira::CriarEtq(e, false);
    ASSERT_TRUE(c->AguardaComEventos(std::chrono::seconds(60)));
    EXPECT_EQ(c->EtiquetasProcessadas(), 1);
    EXPECT_TRUE(printer.waitForJobs(1));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(printer.jobs().size(), 1);
}

TEST_F(LabelJobs, TheCallersDataSetsAreReopenedOnTheMainThread)
{
    PrinterSimulator printer;
    db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.saldo_teste (codigo_produto varchar(10), n int)"));
    db->exec(QStringLiteral("GRANT SELECT ON public.saldo_teste TO tavro_user"));
    db->exec(QStringLiteral("DELETE FROM public.saldo_teste"));
    db->exec(QStringLiteral("INSERT INTO public.saldo_teste VALUES ('1001', 1), ('1002', 2)"));

    TConjuntoDados resumo(QStringLiteral("SELECT count(*) AS n FROM public.saldo_teste"));
    TConjuntoDados saldo(QStringLiteral("SELECT codigo_produto AS \"CODIGO_PRODUTO\", n FROM public.saldo_teste ORDER BY 1"));
    TConjuntoDados pallet(QStringLiteral("SELECT * FROM public.tabela_que_nao_existe"));
    resumo.Abre();
    saldo.Abre();
    ASSERT_TRUE(saldo.Localiza(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1002")));
    db->exec(QStringLiteral("INSERT INTO public.saldo_teste VALUES ('1000', 0)"));

    TEtiqueta e = job(9301, printer.portName(), QStringLiteral("ISENTO"));
    e.Q_Resumo = &resumo;
    e.Q_SaldoProducao = &saldo;
    e.Q_BuscaPallet = &pallet;
    run(e);

    EXPECT_EQ(resumo.ValorAtual(QStringLiteral("n")).toInt(), 3);
    // reopened with the new row first, and back on the product it showed
    EXPECT_EQ(saldo.QuantidadeRegistros(), 3);
    EXPECT_EQ(saldo.ValorAtual(QStringLiteral("CODIGO_PRODUTO")).toString(), QStringLiteral("1002"));
    // a pallet data set that cannot be opened is reported; the label printed all the same
    EXPECT_EQ(capture->messageTexts(), QStringList{QStringLiteral("Problemas com a impressão da Etiqueta Pallet!")});
    EXPECT_TRUE(printer.waitForJobs(1));

    // a balance left without rows is closed
    db->exec(QStringLiteral("DELETE FROM public.saldo_teste"));
    capture->messages.clear();
    e.Q_BuscaPallet = nullptr;
    run(e);
    EXPECT_FALSE(saldo.Ativo());
}

TEST_F(LabelJobs, CompletionOutlivesTheJobAndCanBeAwaitedFromAnotherThread)
{
    PrinterSimulator printer;
    // the way the reading thread waits: off the main thread, testing every 100 ms, while the
    // main thread keeps running the job's screen calls
    std::vector<std::shared_ptr<TConclusaoEtiqueta>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(TGeraEtiquetaTesteira::CriarEtq(job(i % 2 ? 9301 : 9303, printer.portName(), QStringLiteral("ISENTO")),
                                                       false));
    bool allEnded = false;
    std::thread waiter([&] {
        allEnded = true;
        for (const auto &j : jobs) {
            QElapsedTimer clock;
            clock.start();
            while (!j->ProcessoTerminado() && clock.elapsed() < 120000)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            allEnded = allEnded && j->ProcessoTerminado();
        }
    });
    waitUntil([&] {
        return std::all_of(jobs.begin(), jobs.end(), [](const auto &j) { return j->ProcessoTerminado(); });
    }, std::chrono::seconds(120));
    waiter.join();
    EXPECT_TRUE(allEnded);
    // the job objects are gone by now (each freed itself); their completions still answer
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(jobs[0]->EtiquetaImpressa(), false);
    EXPECT_EQ(jobs[1]->EtiquetaImpressa(), true);
    EXPECT_TRUE(jobs[2]->Aguarda(std::chrono::milliseconds(0)));
    EXPECT_EQ(capture->messages.size(), 2);
}

TEST_F(LabelJobs, ARunOnTheCallingThreadKeepsItsConnectionAndWaitsForNoScreen)
{
    // The reading thread's way: the job runs on that thread, with that thread's connection, and
    // its operator message is handed to the main thread without waiting. Here the main thread
    // is blocked for the whole run, as a screen busy with its grid would be.
    PrinterSimulator printer;
    struct Resultado {
        qint64 pidAntes = 0;
        qint64 pidDepois = 0;
        bool recusada = true;
        bool impressa = false;
        bool terminadas = false;
    };
    const int pooledBefore = tavro::db::PooledConnectionCount(QStringLiteral("Data_Base"));
    auto pid = [] {
        tavro::db::Query q;
        q.prepare(QStringLiteral("SELECT pg_backend_pid()"));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    std::packaged_task<Resultado()> tarefa([&] {
        Resultado r;
        r.pidAntes = pid();
        const auto recusa = TGeraEtiquetaTesteira::ExecutaEtq(job(9303, printer.portName(), QStringLiteral("ISENTO")), false);
        const auto boa = TGeraEtiquetaTesteira::ExecutaEtq(job(9301, printer.portName(), QStringLiteral("ISENTO")), false);
        r.recusada = !recusa->EtiquetaImpressa();
        r.impressa = boa->EtiquetaImpressa();
        r.terminadas = recusa->ProcessoTerminado() && boa->ProcessoTerminado();
        r.pidDepois = pid();
        return r;
    });
    std::future<Resultado> resultado = tarefa.get_future();
    std::thread leitura(std::move(tarefa));
    const bool concluiu = resultado.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!concluiu)
        waitUntil([&] { return resultado.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                  std::chrono::seconds(60));
    leitura.join();
    ASSERT_TRUE(concluiu) << "the job waited for the blocked main thread";
    const Resultado r = resultado.get();
    EXPECT_TRUE(r.terminadas);
    EXPECT_TRUE(r.recusada);
    EXPECT_TRUE(r.impressa);
    EXPECT_NE(r.pidAntes, 0);
    EXPECT_EQ(r.pidDepois, r.pidAntes) << "the thread's connection was handed away by the job";
    EXPECT_EQ(tavro::db::PooledConnectionCount(QStringLiteral("Data_Base")), pooledBefore);
    EXPECT_TRUE(printer.waitForJobs(1));
    // the refusal's message reaches the operator once the main thread runs again
    EXPECT_TRUE(waitUntil([&] { return capture->messages.size() == 1; }, std::chrono::seconds(5)))
        << capture->messageTexts().join('|').toStdString();
}

TEST_F(LabelJobs, OnlyTheFileThisPrintCreatedIsPrintedAndDeleted)
{
    // A field-definition layout whose data statement fails after a while; meanwhile a file
    // appears under the label's name (another job's box of the same number, or a planted one).
    layout(9304, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"CAIXA\" "
                                "WHERE 1 / (SELECT 0 FROM pg_sleep(1.5)) = 1"));
    const int r = registro(9304, 1, 0);
    campo(r, 1, QStringLiteral("V"), QStringLiteral("CAIXA"));
    const QString port = temporaria->filePath(QStringLiteral("porta-9304.out"));
    const QString planted = QDir(PastaEtiquetas()).filePath(QStringLiteral("etiqueta_PLANTADA"));
    QFile::remove(planted);

    auto conclusao = TGeraEtiquetaTesteira::CriarEtq(job(9304, port, QStringLiteral("PLANTADA")), false);
    QThread::msleep(500);
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        f.write("^XA^FDnot this label^FS^XZ\r\n");
    }
    ASSERT_TRUE(conclusao->AguardaComEventos(std::chrono::seconds(60)));
    EXPECT_FALSE(conclusao->EtiquetaImpressa());
    EXPECT_FALSE(QFile::exists(port)) << "another file was printed as this label";
    EXPECT_TRUE(QFile::exists(planted)) << "another file was deleted";
    ASSERT_FALSE(capture->messages.isEmpty());
    EXPECT_TRUE(capture->messages.at(0).text.startsWith(QStringLiteral("Erro ao Imprimir Etiqueta.")));
    QFile::remove(planted);
}
