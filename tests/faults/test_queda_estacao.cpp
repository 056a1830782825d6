// The points the journal of codes in hand is there for, each staged under the host program and
// followed by a start on the same journal: a station killed between a box's recording and its
// label, or while its label waits for the printer; a PLC line killed with an item its handshake
// took (and one the PLC still shows); the journal's disk full under a running line. Afterwards
// every code has exactly one outcome: one row, a recorded box one entry, and no label printed on
// a guess.

#include "estacao_falhas.h"
#include "simulador_clp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace tavro::test;

namespace {

const QString kGerado = QStringLiteral("Gerado Lote Entrada");
// The start's refusal of a code that had no outcome, and the refusal of a code the journal
// could not take.
const QString kNaoTratado = QStringLiteral("ERROR_0002: Não leitura de peso na balança (código não tratado");
const QString kNaoGuardado = QStringLiteral("ERROR_0002: Não leitura de peso na balança (código não guardado");
const QString kAvisoEtiqueta = QStringLiteral("gravada antes de a estação parar: a etiqueta pode não ter sido impressa");

// A box of product 1001 on a pre-label of product 1001 (line 4: 400001, 400004...), accepted at
// the scale's 12.345 kg.
QString caixaBoa(qint64 preEtiqueta)
{
    return QStringLiteral("000001001%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

// The item string a PLC presents: product, pre-label, "R1", pieces, "%", grams, "g".
QString itemClp(qint64 preEtiqueta)
{
    return QStringLiteral("000001001%1R1012%12345g").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

class QuedaEstacao : public SuiteCluster {
protected:
    // The messages of the rows after `depoisDe` whose item string starts with `codigo`, in order.
    static QStringList Mensagens(const QString &codigo, qint64 depoisDe)
    {
        QSqlQuery q = cluster->Admin(QStringLiteral("SELECT mensagem_erro FROM tavro_pcp.producao_automatica"
                                                    " WHERE id_producao_automatica > :inicio AND starts_with(string_plc, :codigo)"
                                                    " ORDER BY id_producao_automatica"),
                                     {{QStringLiteral("inicio"), depoisDe}, {QStringLiteral("codigo"), codigo}});
        QStringList mensagens;
        while (q.next())
            mensagens << q.value(0).toString();
        return mensagens;
    }
    // The production entries in stock of a pre-label.
    static int Entradas(qint64 preEtiqueta)
    {
        QSqlQuery q = cluster->Admin(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada le"
                                                    " JOIN tavro_pcp.producao_automatica pa ON pa.id_lote_entrada = le.id_lote_entrada"
                                                    " WHERE pa.id_pre_etiqueta = :pre_etiqueta"),
                                     {{QStringLiteral("pre_etiqueta"), preEtiqueta}});
        q.next();
        return q.value(0).toInt();
    }
    static QString NumeroCaixa(qint64 preEtiqueta)
    {
        QSqlQuery q = cluster->Admin(QStringLiteral("SELECT le.numero_caixa FROM tavro_pcp.lote_entrada le"
                                                    " JOIN tavro_pcp.producao_automatica pa ON pa.id_lote_entrada = le.id_lote_entrada"
                                                    " WHERE pa.id_pre_etiqueta = :pre_etiqueta"),
                                     {{QStringLiteral("pre_etiqueta"), preEtiqueta}});
        return q.next() ? q.value(0).toString() : QString();
    }
    // The messages of the rows after `depoisDe` that carry no code (the station's own).
    static QStringList MensagensDaEstacao(qint64 depoisDe)
    {
        QSqlQuery q = cluster->Admin(QStringLiteral("SELECT mensagem_erro FROM tavro_pcp.producao_automatica"
                                                    " WHERE id_producao_automatica > :inicio AND coalesce(string_plc, '') = ''"
                                                    " ORDER BY id_producao_automatica"),
                                     {{QStringLiteral("inicio"), depoisDe}});
        QStringList mensagens;
        while (q.next())
            mensagens << q.value(0).toString();
        return mensagens;
    }
    static bool Comeca(const QStringList &mensagens, const QString &inicio)
    {
        return mensagens.size() == 1 && mensagens.first().startsWith(inicio);
    }
};

// The box is recorded, its label not printed, when the station dies: once between the
// recording's COMMIT and the label (the label's first statement held on its way to the server),
// once while the label job waits for the printer's status answer (a printer that takes the
// connection and never answers). Codes read after it wait in the queue. After the start: the box
// keeps its one row and one entry, nothing is printed again, and the log, the screen's log and the
// operator's message name the box whose label may be missing; the queued codes are refused as not
// handled.
TEST_F(QuedaEstacao, KilledBetweenARecordingAndItsLabelOrDuringItTheBoxKeepsItsEntryAndIsNamed)
{
    QTemporaryDir diario; // the station's disk: it outlives the killed process
    const QPair<QString, QString> noDiario{QStringLiteral("TAVRO_DIARIO"), diario.filePath(QStringLiteral("d"))};
    struct Caso {
        const char *nome;
        bool retemAposCommit; // else the printer stalls
        qint64 preEtiqueta;
        QList<qint64> naFila;
    };
    const Caso casos[] = {
        {"between the recording's COMMIT and its label", true, 400001, {981001, 981002}},
        {"while the label waits for the printer's status", false, 400004, {981003}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Impressora impressora(c.retemAposCommit ? QStringLiteral("accept") : QStringLiteral("stall"));
        cluster->DefineImpressora(impressora.Url());
        struct Volta {
            ~Volta() { cluster->DefineImpressora(QStringLiteral("/dev/null")); }
        } volta;
        const QString boa = caixaBoa(c.preEtiqueta);
        QStringList codigos{boa};
        for (qint64 id : c.naFila)
            codigos << codigo(id);

        qint64 inicio = 0;
        {
            std::unique_ptr<LigacaoRede> ligacao;
            QList<QPair<QString, QString>> extra{noDiario};
            if (c.retemAposCommit) {
                ligacao = std::make_unique<LigacaoRede>(SocketDoCluster(*cluster));
                extra << qMakePair(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"))
                      << qMakePair(QStringLiteral("PGPORT"), QString::number(ligacao->Porta()));
            }
            Estacao estacao(*cluster, extra);
            ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
            inicio = estacao.Inicio();
            if (ligacao)
                ligacao->CortaNaGravacao(kGerado.toUtf8(), LigacaoRede::Corte::RetemAposCommit);
            for (const QString &codigoLido : codigos)
                estacao.Le(codigoLido);
            if (ligacao)
                ASSERT_TRUE(waitUntil([&] { return ligacao->Cortou(); }, 30000)) << estacao.Saida().toStdString();
            else
                ASSERT_TRUE(impressora.EsperaEvento(QStringLiteral("STALLED"))) << estacao.Saida().toStdString();
            QThread::msleep(300);
            estacao.Mata();
        } // the link goes with the station, and the session it held with it
        ASSERT_EQ(Mensagens(boa, inicio), QStringList{kGerado}) << "the box was recorded before the kill";
        const QString numeroCaixa = NumeroCaixa(c.preEtiqueta);
        ASSERT_FALSE(numeroCaixa.isEmpty());
        EXPECT_EQ(impressora.Etiquetas(), 0);

        Estacao reiniciada(*cluster, {noDiario});
        reiniciada.ContaDepoisDe(inicio);
        ASSERT_TRUE(reiniciada.Pronta()) << reiniciada.Saida().toStdString();
        reiniciada.EsperaLinhas(int(codigos.size()));
        QThread::msleep(500); // and no second row comes
        UmaLinhaPorCodigo(reiniciada.Linhas(), codigos);
        EXPECT_EQ(Mensagens(boa, inicio), QStringList{kGerado});
        EXPECT_EQ(Entradas(c.preEtiqueta), 1) << "one entry, none cancelled, none made again";
        for (qint64 id : c.naFila)
            EXPECT_TRUE(Comeca(Mensagens(codigo(id), inicio), kNaoTratado)) << id;
        // named for the plant: the box number and its pre-label, in the log and to the operator
        const QString aviso = QStringLiteral("Caixa %1 (pré-etiqueta %2) %3").arg(numeroCaixa).arg(c.preEtiqueta).arg(kAvisoEtiqueta);
        EXPECT_TRUE(reiniciada.EsperaSaida(aviso, 10000)) << reiniciada.Saida().toStdString();
        EXPECT_TRUE(reiniciada.Log().contains(numeroCaixa)) << reiniciada.Log().toStdString();
        EXPECT_EQ(impressora.Etiquetas(), 0) << "no label printed on a guess";
        EXPECT_EQ(reiniciada.Termina(), 0) << reiniciada.Saida().toStdString();
    }
}

// An "Asuan" line: the PLC shows an item, the station's handshake ("0") takes it and the PLC
// moves on, so from then on the item is the station's alone. Killed after the handshake and
// before the item's first statement reached the database (held on its way), the start refuses
// that item as not handled, and the item queued behind it at the PLC is handled as usual. Killed
// with an item up at the PLC that it could not take (the PLC stopped answering), the start takes
// that item from the PLC and handles it once.
TEST_F(QuedaEstacao, APlcLineKilledWithAnItemInHandGivesEachItemOneOutcome)
{
    SimuladorClp clp(pastaBuild() + QStringLiteral("/node"));
    ASSERT_FALSE(clp.Url().isEmpty()) << clp.Erros().toStdString();
    cluster->Admin(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET plc_tag_server = :servidor,"
                                  " plc_tag_identificador = :identificador, plc_tag_read_item1 = :dados,"
                                  " plc_tag_write_item1 = :escrita"),
                   {{QStringLiteral("servidor"), clp.Url()},
                    {QStringLiteral("identificador"), QStringLiteral("ns=1;s=Linha31.Ident")},
                    {QStringLiteral("dados"), QStringLiteral("ns=1;s=Linha31.Dado")},
                    {QStringLiteral("escrita"), QStringLiteral("ns=1;s=Linha31.Escrita")}});
    QTemporaryDir diario;
    const QPair<QString, QString> noDiario{QStringLiteral("TAVRO_DIARIO"), diario.filePath(QStringLiteral("d"))};
    const auto linhaClp = [](const QList<QPair<QString, QString>> &extra) {
        OpcoesEstacao o;
        o.extra = extra;
        o.comLeitor = false;
        o.linha = 31;
        return o;
    };
    const QString tomado = itemClp(3100001);    // taken by the handshake, then the kill
    const QString naFila = itemClp(3100004);    // waits at the PLC behind it
    const QString naoTomado = itemClp(3100007); // up at the PLC, the station cut off from it

    qint64 inicio = 0;
    {
        LigacaoRede ligacao(SocketDoCluster(*cluster));
        Estacao estacao(*cluster, linhaClp({noDiario, {QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1")},
                                            {QStringLiteral("PGPORT"), QString::number(ligacao.Porta())}}));
        ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
        ASSERT_TRUE(waitUntil([&] { return clp.Escritas().value(clp.Escritas().size() - 1) == QLatin1String("1"); }, 30000))
            << "the station waits for an item";
        inicio = estacao.Inicio();
        // the item's first statement (its pre-label's checks) is held: taken, and nothing written
        ligacao.CortaNaGravacao("3100001", LigacaoRede::Corte::RetemMarca);
        ASSERT_TRUE(clp.Comando(QStringLiteral("anunciar ") + tomado));
        ASSERT_TRUE(clp.Comando(QStringLiteral("anunciar ") + naFila));
        ASSERT_TRUE(waitUntil([&] { return ligacao.Cortou(); }, 30000)) << estacao.Saida().toStdString();
        EXPECT_EQ(clp.Escritas().last(), QStringLiteral("0")) << "the handshake took the item";
        estacao.Mata();
    }
    EXPECT_TRUE(Mensagens(tomado, inicio).isEmpty());

    {
        Estacao reiniciada(*cluster, linhaClp({noDiario}));
        reiniciada.ContaDepoisDe(inicio);
        ASSERT_TRUE(reiniciada.Pronta()) << reiniciada.Saida().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !Mensagens(naFila, inicio).isEmpty(); }, 30000)) << reiniciada.Saida().toStdString();
        EXPECT_TRUE(Comeca(Mensagens(tomado, inicio), kNaoTratado)) << Mensagens(tomado, inicio).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Mensagens(naFila, inicio), QStringList{kGerado});
        // waiting again ("1") once the box was recorded; then the PLC stops answering and shows
        // the next item, which the station cannot take
        ASSERT_TRUE(waitUntil([&] { return clp.Escritas().last() == QLatin1String("1"); }, 30000));
        const qsizetype escritas = clp.Escritas().size();
        ASSERT_TRUE(clp.Comando(QStringLiteral("parar")));
        ASSERT_TRUE(clp.Comando(QStringLiteral("anunciar ") + naoTomado));
        QThread::msleep(1500);
        reiniciada.Mata();
        EXPECT_EQ(clp.Escritas().size(), escritas) << "no handshake for it";
        ASSERT_TRUE(clp.Comando(QStringLiteral("voltar")));
    }
    EXPECT_TRUE(Mensagens(naoTomado, inicio).isEmpty());

    Estacao terceira(*cluster, linhaClp({noDiario}));
    terceira.ContaDepoisDe(inicio);
    ASSERT_TRUE(terceira.Pronta()) << terceira.Saida().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !Mensagens(naoTomado, inicio).isEmpty(); }, 30000)) << terceira.Saida().toStdString();
    QThread::msleep(500); // and no second row comes
    EXPECT_EQ(Mensagens(naoTomado, inicio), QStringList{kGerado});
    EXPECT_EQ(Mensagens(tomado, inicio).size(), 1);
    EXPECT_EQ(Mensagens(naFila, inicio).size(), 1);
    EXPECT_EQ(Entradas(3100001), 0);
    EXPECT_EQ(Entradas(3100004), 1);
    EXPECT_EQ(Entradas(3100007), 1);
    EXPECT_EQ(terceira.Termina(), 0) << terceira.Saida().toStdString();
}

// The journal's disk fills under a running line (the station's process may grow no file past a
// limit, and the journal's file is brought to it: every record from then on fails with EFBIG, as
// on a full disk with ENOSPC). A box is in its weighing window and a code is read after the disk
// filled. The line stops and stays stopped with the fault on its screen and in its log; the code
// read after the fault is refused with its row (never handled without its record); the box in
// its window, whose outcome could not be noted, is refused once at the next start, when the disk
// has room again. Every code one row.
TEST_F(QuedaEstacao, TheJournalsDiskFullStopsTheLineWithItsFaultAndLosesNoCode)
{
    // past the log's rotation size, so the station's log never meets the limit: only the journal
    constexpr qint64 kLimite = 16 * 1024 * 1024;
    QTemporaryDir pasta;
    const QPair<QString, QString> noDiario{QStringLiteral("TAVRO_DIARIO"), pasta.filePath(QStringLiteral("d"))};
    const QStringList antes{codigo(982001), codigo(982002)};
    const QString naJanela = codigo(400010); // a pre-label of the line: weighed, while the scale is paused
    const QString depois = codigo(982004);
    qint64 inicio = 0;
    {
        OpcoesEstacao o;
        o.extra = {noDiario};
        o.limiteArquivo = kLimite;
        Estacao estacao(*cluster, o);
        ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
        inicio = estacao.Inicio();
        for (const QString &c : antes)
            estacao.Le(c);
        ASSERT_EQ(estacao.EsperaLinhas(2).size(), 2) << estacao.Saida().toStdString();
        ASSERT_TRUE(estacao.Balanca().command(QStringLiteral("pause")).startsWith(QLatin1String("ok")));
        QThread::msleep(300);
        estacao.Le(naJanela);
        QThread::msleep(200);
        QFile arquivo(pasta.filePath(QStringLiteral("d/codigos_DEMO01.diario")));
        ASSERT_TRUE(arquivo.exists());
        ASSERT_TRUE(arquivo.resize(kLimite)); // the disk is full from here
        estacao.Le(depois);

        EXPECT_EQ(estacao.Fim(30000), 2) << "the cycle stopped by itself and was not started again\n"
                                         << estacao.Saida().toStdString();
        const QString falha = QStringLiteral("diário de códigos sem gravação, a linha para: gravação no diário de códigos");
        EXPECT_TRUE(estacao.Saida().contains(falha)) << estacao.Saida().toStdString();
        EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("File too large")));
        EXPECT_TRUE(estacao.Log().contains(falha)) << estacao.Log().toStdString();
        // the screen's fault banner, with the error
        EXPECT_TRUE(estacao.Saida().contains(QStringLiteral("falha: Diário de códigos sem gravação (gravação no diário")))
            << estacao.Saida().toStdString();
    }
    for (const QString &c : antes)
        EXPECT_EQ(Mensagens(c, inicio), QStringList{kErro0004}) << c.toStdString();
    EXPECT_TRUE(Mensagens(naJanela, inicio).isEmpty()) << Mensagens(naJanela, inicio).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Comeca(Mensagens(depois, inicio), kNaoGuardado)) << Mensagens(depois, inicio).join(QLatin1Char('|')).toStdString();
    // the stop's own row says why
    EXPECT_TRUE(Comeca(MensagensDaEstacao(inicio), QStringLiteral("ERROR_9999: Erro geral (diário de códigos sem gravação: ")))
        << MensagensDaEstacao(inicio).join(QLatin1Char('|')).toStdString();

    // room on the disk again (no limit): the start refuses the box that was in its window once
    Estacao reiniciada(*cluster, {noDiario});
    reiniciada.ContaDepoisDe(inicio);
    ASSERT_TRUE(reiniciada.Pronta()) << reiniciada.Saida().toStdString();
    const QString novo = codigo(982005);
    reiniciada.Le(novo);
    ASSERT_TRUE(waitUntil([&] { return !Mensagens(novo, inicio).isEmpty(); }, 30000)) << reiniciada.Saida().toStdString();
    QThread::msleep(500);
    EXPECT_TRUE(Comeca(Mensagens(naJanela, inicio), kNaoTratado)) << Mensagens(naJanela, inicio).join(QLatin1Char('|')).toStdString();
    for (const QString &c : antes + QStringList{depois, novo})
        EXPECT_EQ(Mensagens(c, inicio).size(), 1) << c.toStdString();
    EXPECT_EQ(reiniciada.Termina(), 0) << reiniciada.Saida().toStdString();
}

// The same disk fault under the station's core alone (a line's service): nobody is there to start
// the line again, so the core retries the start; once the journal can be rewritten the line runs
// again by itself, and every code still ends as exactly one outcome.
TEST_F(QuedaEstacao, TheCoreAloneStartsTheLineAgainOnceTheJournalWritesAgain)
{
    constexpr qint64 kLimite = 16 * 1024 * 1024;
    QTemporaryDir pasta;
    const QString antes = codigo(983001);
    const QString depois = codigo(983002);
    const QString novo = codigo(983003);
    OpcoesEstacao o;
    o.extra = {{QStringLiteral("TAVRO_DIARIO"), pasta.filePath(QStringLiteral("d"))}};
    o.limiteArquivo = kLimite;
    o.semTela = true;
    Estacao estacao(*cluster, o);
    ASSERT_TRUE(estacao.Pronta()) << estacao.Saida().toStdString();
    const qint64 inicio = estacao.Inicio();
    estacao.Le(antes);
    ASSERT_EQ(estacao.EsperaLinhas(1).size(), 1) << estacao.Saida().toStdString();
    // the journal meets the limit; the compaction of the next start writes a new, small file
    QFile arquivo(pasta.filePath(QStringLiteral("d/codigos_DEMO01.diario")));
    ASSERT_TRUE(arquivo.resize(kLimite));
    estacao.Le(depois);
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("diário de códigos sem gravação, a linha para"), 30000))
        << estacao.Saida().toStdString();
    // the monitor sees it until the next try (5 s later) mends it
    int codigoEstado = -1;
    const QString estado = estacao.Estado(&codigoEstado);
    EXPECT_TRUE(estado.contains(QStringLiteral("Diário de códigos sem gravação"))) << estado.toStdString();
    EXPECT_TRUE(estado.contains(QStringLiteral("FALHOU"))) << estado.toStdString();
    EXPECT_EQ(codigoEstado, 1) << "the line stopped: " << estado.toStdString();
    ASSERT_TRUE(estacao.EsperaSaida(QStringLiteral("diário de códigos de volta"), 30000)) << estacao.Saida().toStdString();
    ASSERT_TRUE(waitUntil([&] { return estacao.Saida().count(QStringLiteral("ciclo: Executando")) >= 2; }, 30000))
        << estacao.Saida().toStdString();
    estacao.Le(novo);
    ASSERT_TRUE(waitUntil([&] { return !Mensagens(novo, inicio).isEmpty(); }, 30000)) << estacao.Saida().toStdString();
    QThread::msleep(500);
    EXPECT_TRUE(Comeca(Mensagens(depois, inicio), kNaoGuardado)) << Mensagens(depois, inicio).join(QLatin1Char('|')).toStdString();
    for (const QString &c : {antes, depois, novo})
        EXPECT_EQ(Mensagens(c, inicio).size(), 1) << c.toStdString();
    EXPECT_EQ(estacao.Termina(), 0) << estacao.Saida().toStdString();
}

} // namespace
