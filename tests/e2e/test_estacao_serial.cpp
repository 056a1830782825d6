// The serial station end to end: the screen offscreen, line chosen and started, a barcode reader
// and a scale simulated on pseudo-terminals (pointed at through the station's port map), the
// demo plant behind it. Each case starts its own cycle.

#include "db/query.h"
#include "db/u_tavro.h"
#include "peripherals/peripherals_support.h"
#include "production/ciclo_leitura.h"
#include "production/diario_codigos.h"
#include "production/estacao_teste.h"
#include "production/modelo_producao_automatica.h"
#include "production/perifericos_leitura.h"
#include "production/thread_leitura.h"
#include "suite_serial.h"
#include "rules/codigos_erro.h"
#include "rules/gravacao_lote_entrada.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace tavro;
using namespace tavro::test;

namespace {

// A reader code: product (9), pre-label id (10), "R", "1", pieces (3), "%".
QString codigo(qint64 preEtiqueta, const QString &produto = QStringLiteral("000000001"))
{
    return produto + QStringLiteral("%1").arg(preEtiqueta, 10, 10, QLatin1Char('0')) + QStringLiteral("R1012%");
}

class EstacaoSerial : public SuiteSerial {
protected:
    static void SetUpTestSuite()
    {
        CriaPlanta();
        TestDatabase &db = planta->db();
        // Line 5 is active and automated but not assigned to the demo user; it has one pre-label.
        db.exec(QStringLiteral(
            "INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,"
            " codigo_fabrica, codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,"
            " timeout_pesagem, imprime_etiqueta_erro)"
            " VALUES (5, 1, 'Linha 5 - de outro usuário', 1, 'D', '5', 1, 1, 'Serial', 700, 1)"));
        db.exec(QStringLiteral(
            "INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto,"
            " id_tabela_pcp, amostra, amostra_automatica, data_criacao, ultima_etiqueta_lote)"
            " VALUES (500001, 'P500001', 5, 1, NULL, 'N', 0, localtimestamp(0), 0)"));
        LigaEquipamento();
        db::Query q;
        q.prepare(QStringLiteral("SELECT session_user AS usuario, pg_backend_pid() AS pid"));
        q.exec();
        q.next();
        usuario = q.asString(QStringLiteral("usuario"));
        pidTela = q.asInteger(QStringLiteral("pid"));
    }

    void SetUp() override { desde = UltimoIdLog(planta->db()); }
    void TearDown() override
    {
        SuiteSerial::TearDown();
        EXPECT_TRUE(advertencias.warnings.empty()) << advertencias.texts().join(QLatin1Char('\n')).toStdString();
    }

    // The reading thread's own database sessions (every session of the demo user but the screen's).
    static int DerrubaConexaoDaLeitura()
    {
        return db().value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                         " WHERE datname = current_database() AND usename = ? AND pid <> ?"),
                          {usuario, pidTela})
            .toInt();
    }

    inline static QString usuario;
    inline static qint64 pidTela = 0;

    WarningCapture advertencias;
    qint64 desde = 0;
};

TEST_F(EstacaoSerial, RefusedCodesEachLeaveTheirRowAndTheCycleGoesOn)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(0)); // "TODAS": the grid shows rows without a line as well
    ASSERT_TRUE(tela.Inicia());

    const QString curto = codigo(400001).left(24);
    const struct {
        const char *caso;
        QString lido;
        QString mensagem;
        QString stringPlc;
        QVariant linha;
    } casos[] = {
        {"24 characters", curto, ErroTamanhoCodigo(curto), kItemZerado, QVariant()},
        {"positions 10-19 all zeros", codigo(0), ERROR_0001, codigo(0), QVariant()},
        {"an unknown pre-label", codigo(999999), ERROR_0004, codigo(999999), QVariant()},
        {"a line not assigned to the user", codigo(500001), ERROR_0014, codigo(500001), 5},
        // never charged to the line of the box before it
        {"an unknown pre-label after a box of line 5", codigo(999998), ERROR_0004, codigo(999998), QVariant()},
    };
    for (const auto &c : casos) {
        const qint64 antes = UltimoIdLog(db());
        Le(c.lido);
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1) << c.caso;
        const LinhaLog &l = linhas.first();
        EXPECT_EQ(l.mensagem_erro.toString(), c.mensagem) << c.caso;
        EXPECT_EQ(l.string_plc.toString(), c.stringPlc) << c.caso;
        EXPECT_TRUE(l.id_pre_etiqueta.isNull()) << c.caso << ": the acquisition parses no pre-label id";
        EXPECT_TRUE(l.id_lote_entrada.isNull()) << c.caso;
        EXPECT_TRUE(l.id_tabela_pcp.isNull()) << c.caso;
        EXPECT_TRUE(l.data_producao.isNull()) << c.caso;
        EXPECT_EQ(l.id_linha_producao.isNull(), c.linha.isNull()) << c.caso;
        if (!c.linha.isNull()) {
            EXPECT_EQ(l.id_linha_producao.toLongLong(), c.linha.toLongLong()) << c.caso;
        }
        EXPECT_EQ(l.usuario_criacao, usuario) << c.caso << ": the login, not the application role";
        EXPECT_TRUE(l.data_criacao.isValid()) << c.caso;

        // the grid is refreshed with the row on top, red
        ASSERT_TRUE(waitUntil([&] {
            return tela->MainTable()->rowCount() > 0
                   && tela->MainTable()->Texto(0, TModeloProducaoAutomatica::Mensagem) == c.mensagem;
        })) << c.caso;
        EXPECT_EQ(CorMensagem(c.mensagem), kCorErroGeral) << c.caso;
        EXPECT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }))
            << c.caso;
    }
    EXPECT_TRUE(tela.Para());
    EXPECT_EQ(LinhasLog(db(), desde).size(), 5) << "one row per refused code, none for the stop";
}

TEST_F(EstacaoSerial, AGoodCodeIsWeighedAndHandedToTheChainWhichStartsEveryItemClean)
{
    struct Captura {
        QMutex mutex;
        QList<TEstadoItem> estados;
        QStringList etiquetasErro;
    };
    auto captura = std::make_shared<Captura>();
    TCadeiaItem cadeia;
    // The first item is refused by the chain after filling what the recording would fill; the
    // second only shows what it found on entry.
    cadeia.Adiciona(QStringLiteral("teste"), [captura](TEstadoItem &item, TAmbienteCiclo &) {
        QMutexLocker trava(&captura->mutex);
        captura->estados << item;
        if (captura->estados.size() == 1) {
            item.numero_op = QStringLiteral("104");
            item.vIdLoteEntrada = 77;
            item.data_producao = QDate::currentDate();
            item.FNumeroCaixa = item.FRetorno.mid(9, 10);
            item.layout_padrao = false;
            item.vERRO = ERROR_0008;
        }
    });
    cadeia.DefineImpressaoErro([captura](const QString &id, double, TEstadoItem &, TAmbienteCiclo &) {
        QMutexLocker trava(&captura->mutex);
        captura->etiquetasErro << id;
    });

    TelaTeste tela;
    tela->DefineCadeiaItem(cadeia);
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    ASSERT_TRUE(balanca->command(QStringLiteral("weight 12.345")).startsWith(QLatin1String("ok")));

    Le(codigo(400001));
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 1);
    ASSERT_EQ(linhas.size(), 1);
    const LinhaLog &l = linhas.first();
    EXPECT_EQ(l.mensagem_erro.toString(), ERROR_0008);
    EXPECT_EQ(l.string_plc.toString(), codigo(400001) + QStringLiteral("12345g"));
    EXPECT_EQ(l.id_linha_producao.toLongLong(), 4);
    EXPECT_EQ(l.id_pre_etiqueta.toLongLong(), 400001);
    EXPECT_EQ(l.id_lote_entrada.toLongLong(), 77);
    EXPECT_EQ(l.id_tabela_pcp.toLongLong(), 104);
    EXPECT_EQ(l.data_producao.toDate(), QDate::currentDate());
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker trava(&captura->mutex);
        return !captura->etiquetasErro.isEmpty();
    }));
    {
        QMutexLocker trava(&captura->mutex);
        EXPECT_EQ(captura->etiquetasErro, QStringList{QString::number(l.id)}) << "line 4 prints error labels";
    }

    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    Le(codigo(400002, QStringLiteral("000000002")));
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker trava(&captura->mutex);
        return captura->estados.size() == 2;
    }));
    TEstadoItem primeiro;
    TEstadoItem segundo;
    {
        QMutexLocker trava(&captura->mutex);
        primeiro = captura->estados.at(0);
        segundo = captura->estados.at(1);
    }
    EXPECT_EQ(primeiro.FRetorno, codigo(400001) + QStringLiteral("12345g"));
    EXPECT_DOUBLE_EQ(primeiro.Peso_Gravar, 12.345);
    EXPECT_EQ(primeiro.vLinhaProducao, 4);
    EXPECT_EQ(primeiro.vLimite, kJanelaMs);
    EXPECT_EQ(primeiro.vImprimiEtiquetaErro, 1);

    // Nothing of the refused item is left on the next one.
    EXPECT_EQ(segundo.FRetorno, codigo(400002, QStringLiteral("000000002")) + QStringLiteral("12345g"));
    EXPECT_TRUE(segundo.vERRO.isEmpty());
    EXPECT_TRUE(segundo.numero_op.isEmpty());
    EXPECT_TRUE(segundo.FNumeroCaixa.isEmpty());
    EXPECT_EQ(segundo.vIdLoteEntrada, 0);
    EXPECT_TRUE(segundo.data_producao.isNull());
    EXPECT_TRUE(segundo.layout_padrao);

    // An item the chain lets pass is not recorded by anything yet: no row.
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    EXPECT_EQ(LinhasLog(db(), desde).size(), 1);
    EXPECT_FALSE(tela->ThreadLeitura()->Perifericos().pesagemAtiva);
    EXPECT_TRUE(tela.Para());
}

// With "TODAS" chosen a refused box still gets the error label of the line it belongs to.
TEST_F(EstacaoSerial, OnAllLinesARefusedBoxGetsTheErrorLabelOfItsOwnLine)
{
    struct Captura {
        QMutex mutex;
        QList<labels::TEtiqueta> jobs;
    };
    auto captura = std::make_shared<Captura>();
    TelaTeste tela;
    tela->DefineCadeiaItem(CadeiaItemEstacao([captura](const labels::TEtiqueta &e) {
        QMutexLocker trava(&captura->mutex);
        captura->jobs << e;
        return TResultadoEtiqueta {true, true};
    }));
    ASSERT_TRUE(tela.EscolheLinha(0));
    ASSERT_TRUE(tela.Inicia());
    ASSERT_TRUE(balanca->command(QStringLiteral("weight 12.345")).startsWith(QLatin1String("ok")));

    // product 1002 is sold at 18 kg: 11.145 kg net is outside its variation
    Le(codigo(400002, QStringLiteral("000001002")));
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0015);
    EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), 4);
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker trava(&captura->mutex);
        return !captura->jobs.isEmpty();
    }));
    const double layoutErro = db().value(QStringLiteral("SELECT id_layout_pre_etq_erro FROM tavro_pcp.linha_producao"
                                                       " WHERE id_linha_producao = 4")).toDouble();
    ASSERT_GT(layoutErro, 0);
    {
        QMutexLocker trava(&captura->mutex);
        ASSERT_EQ(captura->jobs.size(), 1);
        EXPECT_EQ(captura->jobs.first().idLayoutImpressao, layoutErro);
        EXPECT_EQ(captura->jobs.first().numeroCaixa, QString::number(linhas.first().id));
    }
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, AScaleSilentDuringTheWindowRefusesTheBoxWithoutWeight)
{
    // The scale sends while the station waits for a code, then goes silent before the box comes:
    // the frames it sent before the window are not this box's weight.
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    ASSERT_TRUE(balanca->command(QStringLiteral("weight 12.345")).startsWith(QLatin1String("ok")));
    waitUntil([] { return false; }, 500);
    ASSERT_TRUE(balanca->command(QStringLiteral("pause")).startsWith(QLatin1String("ok")));
    struct Retoma {
        ~Retoma() { balanca->command(QStringLiteral("resume")); }
    } retoma;
    waitUntil([] { return false; }, 200);

    // and a code read while that box is being weighed waits for its turn
    Le(codigo(400003, QStringLiteral("000000003")));
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("Lendo Peso..."); }));
    Le(codigo(999993));
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 2);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0002);
    EXPECT_EQ(linhas.first().string_plc.toString(), codigo(400003, QStringLiteral("000000003")));
    EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), 4);
    EXPECT_EQ(linhas.last().mensagem_erro.toString(), ERROR_0004);
    EXPECT_EQ(linhas.last().string_plc.toString(), codigo(999993));
    EXPECT_FALSE(tela->ThreadLeitura()->Perifericos().pesagemAtiva);
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, ACodeIsReadAndItsBoxHandledWhileTheScreenIsHeldUp)
{
    // The screen's thread may be busy for a while (a long grid refresh, a repaint, a dialog): the
    // reader and the scale are each read on a thread of their own, so a code is taken and a box
    // weighed meanwhile. A weight read late would leave the box's window without one (ERROR_0002).
    TCadeiaItem cadeia;
    cadeia.Adiciona(QStringLiteral("teste"), [](TEstadoItem &item, TAmbienteCiclo &) {
        if (item.vERRO.isEmpty())
            item.vERRO = ERROR_0008; // a row with the item as read, no recording
    });
    TelaTeste tela;
    tela->DefineCadeiaItem(cadeia);
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    ASSERT_TRUE(balanca->command(QStringLiteral("weight 12.345")).startsWith(QLatin1String("ok")));
    const struct {
        QString codigo;
        QString mensagem;
        QString stringPlc;
    } casos[] = {
        {codigo(999994), ERROR_0004, codigo(999994)},
        {codigo(400005, QStringLiteral("000000005")), ERROR_0008,
         codigo(400005, QStringLiteral("000000005")) + QStringLiteral("12345g")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo.toStdString());
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
        const qint64 antes = UltimoIdLog(db());
        Le(c.codigo);
        // this thread (the screen's) runs no event from here until the row is there or 5 s passed
        QElapsedTimer relogio;
        relogio.start();
        qsizetype linhas = 0;
        while (relogio.elapsed() < 5000 && (linhas = LinhasLog(db(), antes).size()) == 0)
            QThread::msleep(20);
        ASSERT_EQ(linhas, 1) << "no row while the screen's thread was held";
        const LinhaLog l = LinhasLog(db(), antes).first();
        EXPECT_EQ(l.mensagem_erro.toString(), c.mensagem);
        EXPECT_EQ(l.string_plc.toString(), c.stringPlc);
    }
    // and the screen catches up once its thread is free
    EXPECT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, AStationNameAlreadyRunningElsewhereDoesNotStart)
{
    // Another PC of the same station name holds its reservation (here: another session; the
    // reservations' lock class is "TAVR").
    const QString nome = tavro::NomeEstacao();
    const QString reserva = QStringLiteral("hashtext(upper(trim(?)))");
    auto outraSessao = [&](const QString &funcao) {
        return db().value(QStringLiteral("SELECT %1(1413568082, %2)").arg(funcao, reserva), {nome}).toBool();
    };
    ASSERT_TRUE(outraSessao(QStringLiteral("pg_try_advisory_lock")));
    {
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(4));
        EXPECT_THROW(tela->btnInicioClick(), TCriacaoAbortada);
        EXPECT_FALSE(tela->Executando());
        EXPECT_EQ(tela->EstadoCiclo(), TF_ProducaoAutomatizada::kEstadoParado);
        EXPECT_EQ(tela->ThreadsAtivas(), 0);
        ASSERT_EQ(advertencias.warnings.size(), 1u);
        EXPECT_TRUE(advertencias.warnings.front().text.startsWith(
            QStringLiteral("A estação %1 já está em execução em outro computador").arg(nome)))
            << advertencias.texts().join('|').toStdString();
        advertencias.warnings.clear();
    }
    ASSERT_TRUE(outraSessao(QStringLiteral("pg_advisory_unlock")));

    // Once the other one has gone, it starts, and holds the name while it runs (a recycle too).
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    EXPECT_FALSE(outraSessao(QStringLiteral("pg_try_advisory_lock")));
    tela->TimerThreadTimer();
    EXPECT_TRUE(tela->Executando());
    EXPECT_FALSE(outraSessao(QStringLiteral("pg_try_advisory_lock")));
    ASSERT_TRUE(tela.Para());
    EXPECT_TRUE(outraSessao(QStringLiteral("pg_try_advisory_lock"))) << "the stop lets the name go";
    EXPECT_TRUE(outraSessao(QStringLiteral("pg_advisory_unlock")));
}

TEST_F(EstacaoSerial, F10StopsACycleWaitingForACodeWithoutARow)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());

    // Running: no close box, line and date locked, the recycle timer on.
    EXPECT_FALSE(tela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(tela->DBLookupComboBox1()->isEnabled());
    EXPECT_FALSE(tela->cxDateEdit1()->isEnabled());
    EXPECT_TRUE(tela->TimerThread()->isActive());
    EXPECT_EQ(tela->btnInicio()->text(), QStringLiteral("Parar"));
    EXPECT_EQ(tela->pnInicio()->palette().color(QPalette::Window), TF_ProducaoAutomatizada::kCorExecutando);
    QPointer<TThreadLeitura> thread = tela->ThreadLeitura();
    ASSERT_TRUE(thread);

    QTest::keyClick(tela->cxGrid1(), Qt::Key_F10);
    EXPECT_EQ(tela->property("estadoCiclo").toString(), TF_ProducaoAutomatizada::kEstadoParado) << "a stop, not a failure";
    ASSERT_TRUE(tela.EsperaFimThreads(10000)) << "the wait for a code ends at once";
    EXPECT_TRUE(waitUntil([&] { return thread.isNull(); })) << "the ended thread frees itself";
    EXPECT_EQ(tela.status(), QStringLiteral("Parado"));
    EXPECT_TRUE(tela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tela->DBLookupComboBox1()->isEnabled());
    EXPECT_FALSE(tela->TimerThread()->isActive());
    EXPECT_EQ(tela->btnInicio()->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(tela->pnInicio()->palette().color(QPalette::Window), TF_ProducaoAutomatizada::kCorPronto);
    EXPECT_TRUE(LinhasLog(db(), desde).isEmpty());

    // The same station starts again, and the recycle (stop and start at once) leaves it running
    // on a new thread.
    ASSERT_TRUE(tela.Inicia());
    QPointer<TThreadLeitura> antes = tela->ThreadLeitura();
    tela->TimerThreadTimer();
    EXPECT_TRUE(tela->Executando());
    EXPECT_NE(tela->ThreadLeitura(), antes.data());
    EXPECT_TRUE(waitUntil([&] { return antes.isNull(); })) << "the recycled thread ends on its own";
    EXPECT_TRUE(tela->Executando()) << "the old thread's end does not stop the new one";
    Le(codigo(999998));
    EXPECT_EQ(EsperaLinhasLog(db(), desde, 1).size(), 1) << "the new thread reads the next code";
    EXPECT_TRUE(tela.Para());
}

// Codes read while a box is weighed wait for their turn; when the operator stops the station
// first, none of them may be weighed after the next start (whatever is on the scale then is not
// their box), and none may vanish: the log names each at the stop, and the next start refuses
// each as not handled.
TEST_F(EstacaoSerial, CodesStillQueuedAtAStopAreNamedAndRefusedAtTheNextStart)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    ASSERT_TRUE(balanca->command(QStringLiteral("pause")).startsWith(QLatin1String("ok")));
    struct Retoma {
        ~Retoma() { balanca->command(QStringLiteral("resume")); }
    } retoma;
    const QString naJanela = codigo(400006, QStringLiteral("000000006"));
    Le(naJanela);
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("Lendo Peso..."); }));
    const QStringList naFila = {codigo(999981), codigo(999982)};
    for (const QString &c : naFila)
        Le(c);
    ASSERT_TRUE(waitUntil([&] { return tela->CamposRecebidos()->CodigosPendentes() == 2; }));
    EXPECT_TRUE(tela.Para());

    const QString interrompido = QStringLiteral("Item %1 interrompido pela parada da estação").arg(naJanela);
    EXPECT_TRUE(waitUntil([&] { return tela->mmMonitorar()->toPlainText().contains(interrompido); }));
    const QString registro = tela->mmMonitorar()->toPlainText();
    for (const QString &c : naFila)
        EXPECT_TRUE(registro.contains(QStringLiteral("Código %1 não tratado: a estação parou antes de pesá-lo").arg(c)))
            << registro.toStdString();

    EXPECT_TRUE(LinhasLog(db(), desde).isEmpty());
    balanca->command(QStringLiteral("resume"));
    // the next start gives each its outcome before any new code: refused as not handled, the
    // weight unknown (never the weight on the scale now)
    ASSERT_TRUE(tela.Inicia());
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 3);
    ASSERT_EQ(linhas.size(), 3);
    QStringList lidos;
    for (const LinhaLog &l : linhas) {
        EXPECT_EQ(l.mensagem_erro.toString(), kMensagemCodigoInterrompido);
        EXPECT_EQ(l.id_linha_producao.toLongLong(), 4);
        lidos << l.string_plc.toString();
    }
    EXPECT_EQ(lidos, QStringList({naJanela}) + naFila);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(LinhasLog(db(), desde).size(), 3) << "one outcome each";
    EXPECT_TRUE(tela.Para());
}

// The journal's disk fills while the line waits for a code (this process may grow no file past a
// limit, and the journal's file is brought to it). The code that meets the fault is refused with
// its row, the line stops and is not started again by the restart option, and the screen keeps
// the fault; once there is room, the operator's start rewrites the journal and the line goes on.
TEST_F(EstacaoSerial, AJournalThatCannotWriteStopsTheLineUntilAStartFindsRoomAgain)
{
    TelaTeste tela;
    tela->cbReiniciaThread()->setChecked(true);
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    constexpr qint64 kLimite = 16 * 1024 * 1024;
    struct DiscoCheio {
        rlimit antes {};
        void (*sinal)(int) = ::signal(SIGXFSZ, SIG_IGN);
        DiscoCheio()
        {
            ::getrlimit(RLIMIT_FSIZE, &antes);
            const rlimit r{static_cast<rlim_t>(kLimite), antes.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        ~DiscoCheio() { Libera(); }
        void Libera()
        {
            ::setrlimit(RLIMIT_FSIZE, &antes);
            ::signal(SIGXFSZ, sinal);
        }
    } cheio;
    QFile diario(TDiarioCodigos::ArquivoEstacao(tela->NomeEstacaoTela()));
    ASSERT_TRUE(diario.resize(kLimite)) << diario.fileName().toStdString();

    const QString naoGuardado = codigo(999971);
    Le(naoGuardado);
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 2);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_TRUE(linhas.at(0).mensagem_erro.toString().startsWith(QStringLiteral("ERROR_9999: Erro geral (diário de códigos sem gravação: ")))
        << linhas.at(0).mensagem_erro.toString().toStdString();
    EXPECT_EQ(linhas.at(1).string_plc.toString(), naoGuardado);
    EXPECT_EQ(linhas.at(1).mensagem_erro.toString(), kMensagemCodigoNaoGuardado);
    ASSERT_TRUE(waitUntil([&] { return !tela->Executando() && !tela->ThreadLeitura(); }));
    waitUntil([] { return false; }, TF_ProducaoAutomatizada::kPausaReinicioMs + 500);
    EXPECT_FALSE(tela->Executando()) << "a full disk is not started again by itself";
    EXPECT_TRUE(tela->Falhas().Ativa(TFalhaEstacao::Diario));
    EXPECT_TRUE(tela->Falhas().Descricao(TFalhaEstacao::Diario).contains(QStringLiteral("File too large")))
        << tela->Falhas().Descricao(TFalhaEstacao::Diario).toStdString();

    // room again: the start rewrites the journal, the fault goes, and codes are handled
    cheio.Libera();
    ASSERT_TRUE(tela.Inicia());
    EXPECT_TRUE(waitUntil([&] { return !tela->Falhas().Ativa(TFalhaEstacao::Diario); }));
    EXPECT_LT(QFileInfo(diario.fileName()).size(), 4096);
    Le(codigo(999972));
    const QList<LinhaLog> depois = EsperaLinhasLog(db(), desde, 3);
    ASSERT_EQ(depois.size(), 3);
    EXPECT_EQ(depois.last().mensagem_erro.toString(), ERROR_0004);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(LinhasLog(db(), desde).size(), 3) << "one outcome each";
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, AClosedScreenStaysUntilItsThreadHasLetGoOfIt)
{
    QPointer<TF_ProducaoAutomatizada> tela;
    struct Libera {
        QPointer<TF_ProducaoAutomatizada> &t;
        ~Libera() { delete t.data(); }
    } libera {tela};

    // A screen that frees itself on close, closed while a box is being weighed.
    tela = new TF_ProducaoAutomatizada;
    tela->setAttribute(Qt::WA_DeleteOnClose);
    tela->show();
    TelaTeste controle(tela);
    ASSERT_TRUE(controle.EscolheLinha(4));
    ASSERT_TRUE(controle.Inicia());
    QPointer<TThreadLeitura> thread = tela->ThreadLeitura();
    ASSERT_TRUE(thread);
    Le(codigo(400005, QStringLiteral("000000002")));
    ASSERT_TRUE(waitUntil([&] { return controle.status() == QStringLiteral("Lendo Peso..."); }));
    QElapsedTimer fechamento;
    fechamento.start();
    tela->close();
    // the window looks at the stop before every pass: the thread ends within a pause, and the
    // box it was weighing is not refused (no false "no weight" row)
    ASSERT_TRUE(waitUntil([&] { return tela.isNull(); }, 20000)) << "freed once the thread ended";
    EXPECT_LT(fechamento.elapsed(), kJanelaMs) << "the stop did not wait for the window's end";
    EXPECT_TRUE(waitUntil([&] { return thread.isNull(); }));
    EXPECT_TRUE(LinhasLog(db(), desde).isEmpty());

    // A screen freed outright (as after a modal show) while running: its thread is told to stop
    // and given the time to end; nothing is left behind.
    tela = new TF_ProducaoAutomatizada;
    tela->show();
    TelaTeste outra(tela);
    ASSERT_TRUE(outra.EscolheLinha(4));
    ASSERT_TRUE(outra.Inicia());
    QPointer<TThreadLeitura> segunda = tela->ThreadLeitura();
    delete tela.data();
    EXPECT_TRUE(waitUntil([&] { return segunda.isNull(); }, 20000));
}

TEST_F(EstacaoSerial, ALostDatabaseConnectionIsReopenedAndTheBoxHandledOnce)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(0));
    ASSERT_TRUE(tela.Inicia());
    // a first item opens the thread's own session
    Le(codigo(999999));
    ASSERT_EQ(EsperaLinhasLog(db(), desde, 1).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    QPointer<TThreadLeitura> thread = tela->ThreadLeitura();
    const qint64 antes = UltimoIdLog(db());
    ASSERT_GE(DerrubaConexaoDaLeitura(), 1);

    // the next box's look-up finds the session gone: a new one is opened and the box handled
    Le(codigo(999995));
    Le(codigo(999994));
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 2);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas.at(0).string_plc.toString(), codigo(999995));
    EXPECT_EQ(linhas.at(0).mensagem_erro.toString(), ERROR_0004);
    EXPECT_EQ(linhas.at(1).string_plc.toString(), codigo(999994));
    EXPECT_TRUE(tela->Executando());
    EXPECT_EQ(tela->ThreadLeitura(), thread.data()) << "the same run goes on";
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(LinhasLog(db(), antes).size(), 2) << "one row per box, none for the lost connection";
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, ARefusedStatementStillEndsTheRunWithOneRowAndAStoppedScreen)
{
    for (const bool reinicia : {false, true}) {
        SCOPED_TRACE(reinicia ? "restart ticked" : "restart not ticked");
        const qint64 inicio = UltimoIdLog(db());
        TelaTeste tela;
        tela->cbReiniciaThread()->setChecked(reinicia);
        ASSERT_TRUE(tela.EscolheLinha(0));
        ASSERT_TRUE(tela.Inicia());
        QStringList estados; // what a host watching the screen sees
        QObject::connect(&*tela, &TF_ProducaoAutomatizada::EstadoCicloMudou, [&](const QString &e) { estados << e; });
        QPointer<TThreadLeitura> primeira = tela->ThreadLeitura();
        // the look-up of the line fails on the server (not a lost connection)
        db().exec(QStringLiteral("ALTER TABLE tavro_pcp.linha_producao RENAME COLUMN timeout_pesagem TO timeout_pesagem_x"));
        Le(codigo(400004));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), inicio, 1);
        db().exec(QStringLiteral("ALTER TABLE tavro_pcp.linha_producao RENAME COLUMN timeout_pesagem_x TO timeout_pesagem"));
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_TRUE(linhas.first().mensagem_erro.isNull()) << "not an item error";
        EXPECT_TRUE(linhas.first().string_plc.isNull());
        ASSERT_TRUE(waitUntil([&] { return primeira.isNull(); }));

        if (!reinicia) {
            EXPECT_FALSE(tela->Executando());
            EXPECT_EQ(tela.status(), QStringLiteral("Parado"));
            EXPECT_TRUE(tela->windowFlags() & Qt::WindowCloseButtonHint);
            waitUntil([] { return false; }, TF_ProducaoAutomatizada::kPausaReinicioMs + 500);
            EXPECT_FALSE(tela->Executando()) << "not started again";
            EXPECT_EQ(estados, QStringList{TF_ProducaoAutomatizada::kEstadoFalhou});
        } else {
            ASSERT_TRUE(waitUntil([&] { return tela->Executando() && tela->ThreadLeitura(); }, 20000));
            EXPECT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
            Le(codigo(999997));
            const QList<LinhaLog> depois = EsperaLinhasLog(db(), inicio, 2);
            ASSERT_EQ(depois.size(), 2);
            EXPECT_EQ(depois.last().mensagem_erro.toString(), ERROR_0004);
            EXPECT_TRUE(tela.Para());
            EXPECT_EQ(estados, (QStringList{TF_ProducaoAutomatizada::kEstadoFalhou, TF_ProducaoAutomatizada::kEstadoExecutando,
                                            TF_ProducaoAutomatizada::kEstadoParado}));
        }
        EXPECT_EQ(LinhasLog(db(), inicio).size(), reinicia ? 2 : 1);
    }
}

TEST_F(EstacaoSerial, ReaderFloodsAndGarbageEndInTheirRowsWithBoundedTexts)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(0));
    ASSERT_TRUE(tela.Inicia());

    // 5000 characters before the end of a packet: a code of the wrong length, kept to what the
    // log row holds.
    ASSERT_TRUE(leitor->command(QStringLiteral("raw ") + QString(5000, QLatin1Char('x')) + QStringLiteral("\\r"))
                    .startsWith(QLatin1String("ok")));
    QList<LinhaLog> linhas = EsperaLinhasLog(db(), desde, 1);
    ASSERT_GE(linhas.size(), 1);
    for (const LinhaLog &l : linhas) {
        EXPECT_TRUE(l.mensagem_erro.toString().startsWith(QStringLiteral("ERROR_0019"))) << l.mensagem_erro.toString().left(80).toStdString();
        EXPECT_LE(l.mensagem_erro.toString().size(), 4000);
        EXPECT_EQ(l.string_plc.toString(), kItemZerado);
    }
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));

    // the cycle goes on
    const qint64 antes = UltimoIdLog(db());
    Le(codigo(999996));
    linhas = EsperaLinhasLog(db(), antes, 1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0004);
    EXPECT_TRUE(tela->Executando());
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoSerial, MisreadAndHostileCodesAreRefusedWithTheirRowAndTheCycleGoesOn)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    const struct {
        const char *caso;
        QString lido; // what the reader sends (escaped for the simulator's raw command)
        QString bruto;
        QString mensagem;
        QString stringPlc;
    } casos[] = {
        {"letters in 10-19", QStringLiteral("000000001ABCDEFGHIJR1012%"), {}, ERROR_0001,
         QStringLiteral("000000001ABCDEFGHIJR1012%")},
        {"a space in 10-19", QStringLiteral("000000001 000499506R1012%"), {}, ERROR_0001,
         QStringLiteral("000000001 000499506R1012%")},
        {"a sign in 10-19", QStringLiteral("000000001+000499506R1012%"), {}, ERROR_0001,
         QStringLiteral("000000001+000499506R1012%")},
        {"a NUL inside the code", {}, QStringLiteral("000000001\\x00000400001R1012%\\r"),
         ErroTamanhoCodigo(QStringLiteral("000000001\\x00000400001R1012%")), kItemZerado},
        {"an escape and a byte that is no text", {}, QStringLiteral("00000\\x1b0001\\xff0000400001R1012%\\r"),
         ErroTamanhoCodigo(QStringLiteral("00000\\x1B0001\\xFF0000400001R1012%")), kItemZerado},
    };
    for (const auto &c : casos) {
        const qint64 antes = UltimoIdLog(db());
        if (!c.lido.isEmpty())
            Le(c.lido);
        else
            ASSERT_TRUE(leitor->command(QStringLiteral("raw ") + c.bruto).startsWith(QLatin1String("ok"))) << c.caso;
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1) << c.caso;
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), c.mensagem) << c.caso;
        EXPECT_EQ(linhas.first().string_plc.toString(), c.stringPlc) << c.caso;
        EXPECT_EQ(linhas.first().id_linha_producao.toLongLong(), 4) << c.caso << ": the station's line";
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }))
            << c.caso;
        EXPECT_TRUE(tela->Executando()) << c.caso;
    }
    EXPECT_TRUE(tela.Para());
}

} // namespace
