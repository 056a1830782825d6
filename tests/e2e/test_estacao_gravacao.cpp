// The serial station recording boxes end to end: the screen offscreen on the demo plant, a
// simulated reader, scale and label printer. A good box becomes one production entry, one
// "Gerado Lote Entrada" row and one label at the printer; a standard-weight box keeps both
// weights; the box that completes an order item concludes it; a box whose label the printer
// refuses, or whose printer says it is out of paper, leaves its failure rows and nothing in
// stock; a refused box gets an error label only where its line asks for one.

#include "db/query.h"
#include "label_test_support.h"
#include "peripherals/peripherals_support.h"
#include "production/estacao_teste.h"
#include "suite_serial.h"
#include "rules/codigos_erro.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kEsperaMs = 30000;

QString codigo(int produto, qint64 preEtiqueta, int pecas = 12)
{
    return QStringLiteral("%1%2R1%3%").arg(produto, 9, 10, QLatin1Char('0')).arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, 10, QLatin1Char('0'));
}

class EstacaoGravacao : public SuiteSerial {
protected:
    static void SetUpTestSuite()
    {
        CriaPlanta();
        // no error labels but where a case asks for them
        db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0"));
        // the station's label port is a name of the port map, as on a plant's workstation
        db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1'"));
        impressora = new PrinterSimulator();
        LigaEquipamento({{QStringLiteral("LPT1"), impressora->url()}});
    }
    static void TearDownTestSuite()
    {
        SuiteSerial::TearDownTestSuite();
        delete impressora;
        impressora = nullptr;
    }

    // The entries recorded for a pre-label: "numero_caixa|peso|id_tabela_pcp".
    static QStringList entradas(qint64 preEtiqueta)
    {
        return db().column(QStringLiteral(
                               "SELECT concat_ws('|', l.numero_caixa, l.peso, l.id_tabela_pcp) FROM tavro_pcp.lote_entrada l"
                               " JOIN tavro_pcp.producao_automatica pa ON pa.id_lote_entrada = l.id_lote_entrada"
                               " WHERE pa.id_pre_etiqueta = ? AND pa.mensagem_erro = 'Gerado Lote Entrada'"),
                           {preEtiqueta});
    }

    inline static PrinterSimulator *impressora = nullptr;

    // the label jobs' operator messages, recorded instead of waiting for someone to close them
    LabelScreenCapture telaEtiquetas;
};


TEST_F(EstacaoGravacao, GoodBoxesAreRecordedOnceLoggedAndLabelled)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());

    const struct {
        const char *caso;
        QString lido;
        qint64 preEtiqueta;
        qint64 ordem;
    } casos[] = {
        {"plastic-packed box of line 4's export order", codigo(1003, 400006), 400006, 104},
        {"box of line 11's first order", codigo(1004, 1100002), 1100002, 112},
    };
    const qint64 inicio = UltimoIdLog(db());
    int etiquetas = impressora->jobs().size();
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        Le(c.lido);
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), QStringLiteral("Gerado Lote Entrada"));
        EXPECT_EQ(linhas.first().id_tabela_pcp.toLongLong(), c.ordem);
        EXPECT_FALSE(linhas.first().id_lote_entrada.isNull());

        const QStringList gravadas = entradas(c.preEtiqueta);
        ASSERT_EQ(gravadas.size(), 1);
        const QString numeroCaixa = gravadas.first().section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(gravadas.first().section(QLatin1Char('|'), 2, 2).toLongLong(), c.ordem);
        ASSERT_FALSE(numeroCaixa.isEmpty());

        ASSERT_TRUE(impressora->waitForJobs(++etiquetas, std::chrono::milliseconds(kEsperaMs)));
        const QByteArray etiqueta = impressora->jobs().last();
        EXPECT_TRUE(etiqueta.contains(numeroCaixa.toLatin1())) << etiqueta.toStdString();
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                              kEsperaMs));
    }
    // the same box read again is refused as already used, and printed nothing
    {
        const qint64 antes = UltimoIdLog(db());
        Le(casos[0].lido);
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0005);
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                              kEsperaMs));
    }
    EXPECT_TRUE(tela.Para());
    EXPECT_EQ(impressora->jobs().size(), etiquetas);
    EXPECT_EQ(LinhasLog(db(), inicio).size(), 3);
    EXPECT_EQ(entradas(400006).size(), 1);
    EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database"
                                         " WHERE l.locktype = 'advisory' AND d.datname = current_database()")).toInt(), 0);
}

TEST_F(EstacaoGravacao, AStandardWeightBoxStoresTheStandardWeightAndWhatTheScaleGave)
{
    // 19.4 kg on the scale less the 1.2 kg box: 18.2 kg net, inside 18 +- 0.5 kg of product 1002
    balanca->command(QStringLiteral("weight 19.4"));
    struct Retoma {
        ~Retoma() { balanca->command(QStringLiteral("weight 12.345")); }
    } retoma;
    QTest::qWait(300);
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    const qint64 antes = UltimoIdLog(db());
    Le(codigo(1002, 400005));
    const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas.first().mensagem_erro.toString(), QStringLiteral("Gerado Lote Entrada"));
    ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                          kEsperaMs));
    EXPECT_TRUE(tela.Para());
    EXPECT_EQ(db().value(QStringLiteral("SELECT concat_ws('|', peso, peso_padrao_real) FROM tavro_pcp.lote_entrada"
                                        " WHERE id_lote_entrada = ?"),
                         {linhas.first().id_lote_entrada})
                  .toString(),
              QStringLiteral("18.000|18.200"));
}

TEST_F(EstacaoGravacao, AnOrderItemReachingItsQuantityIsConcludedAndTakesNoFurtherBox)
{
    // line 4's order 104 lacks one box of product 1001 (item 1041, counted in boxes)
    const qint64 item = 1041;
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp it SET tipo_unidade_medida = 'U', quantidade_produzir ="
                             " 1 + (SELECT count(*) FROM tavro_pcp.lote_entrada le"
                             "       WHERE le.id_item_tabela_pcp = it.id_item_tabela_pcp AND le.producao = 1)"
                             " WHERE id_item_tabela_pcp = ?"),
              {item});
    struct Retoma {
        qint64 item;
        ~Retoma()
        {
            db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 500"
                                     " WHERE id_item_tabela_pcp = ?"),
                      {item});
        }
    } retoma {item};
    const QString situacao = QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = ?");

    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    const struct {
        const char *caso;
        qint64 preEtiqueta;
        QString mensagem;
        int entradas;
        const char *situacao;
    } casos[] = {
        {"the last box of the item is recorded and concludes it", 400004, QStringLiteral("Gerado Lote Entrada"), 1, "C"},
        // the order look-up passes over concluded items, so no order is left for the product
        {"the next box of the product finds no order", 400007, ERROR_0006, 0, "C"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        Le(codigo(1001, c.preEtiqueta));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), c.mensagem);
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                              kEsperaMs));
        EXPECT_EQ(entradas(c.preEtiqueta).size(), c.entradas);
        EXPECT_EQ(db().value(situacao, {item}).toString(), QLatin1String(c.situacao));
    }
    EXPECT_TRUE(tela.Para());
}

TEST_F(EstacaoGravacao, RefusedLabelLeavesTheFailureRowsAndNoEntry)
{
    // a printer that refuses the connection, and one that answers its status as out of paper
    // (the label is then never sent); the second case reads the pre-label the first released
    const struct {
        const char *falha;
        const char *volta;
        const char *mensagem;
    } casos[] = {
        {"refuse", "accept", "Problemas ao abrir a porta"},
        {"flags paper", "flags none", "não pode imprimir: sem papel (etiquetas) !"},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.falha);
        impressora->command(QString::fromLatin1(caso.falha));
        telaEtiquetas.messages.clear();
        const qsizetype etiquetasAntes = impressora->jobs().join().size();
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(4));
        ASSERT_TRUE(tela.Inicia());

        const qint64 antes = UltimoIdLog(db());
        const qint64 ultimaEntrada =
            db().value(QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada")).toLongLong();
        Le(codigo(1004, 1100005));
        // recorded box, the cancellation of its entry, the label failure, the error tail
        EsperaLinhasLog(db(), antes, 4);
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                              kEsperaMs));
        // the printer's failure stays on the fault banner, in its colour, after the status moved on
        ASSERT_TRUE(waitUntil([&] { return tela->lbFalha()->isVisible(); }, kEsperaMs));
        // named by its plant port, as the station's parameters name it (the port map sends it on)
        EXPECT_EQ(tela->lbFalha()->text(), TFalhasEstacao::Texto(TFalhaEstacao::Impressora) + QStringLiteral(" (LPT1)"));
        EXPECT_EQ(tela->lbFalha()->palette().color(QPalette::Window), TFalhasEstacao::Cor(TFalhaEstacao::Impressora));
        EXPECT_TRUE(tela.Para());
        EXPECT_FALSE(tela->lbFalha()->isVisible()) << "a stop closes the printer's link";
        impressora->command(QString::fromLatin1(caso.volta));

        QStringList mensagens;
        for (const LinhaLog &l : LinhasLog(db(), antes))
            mensagens << l.mensagem_erro.toString().section(QLatin1Char(' '), 0, 1);
        ASSERT_EQ(mensagens.size(), 4) << mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(mensagens[0], QStringLiteral("Gerado Lote"));
        EXPECT_EQ(mensagens.count(ERROR_9992.section(QLatin1Char(' '), 0, 1)), 2);
        EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > ?"),
                             {ultimaEntrada})
                      .toInt(),
                  0)
            << "no entry of the unlabelled box is left in stock";
        EXPECT_EQ(entradas(1100005).size(), 0);
        ASSERT_EQ(telaEtiquetas.messages.size(), 1) << telaEtiquetas.messageTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(telaEtiquetas.messages.at(0).text.contains(QString::fromUtf8(caso.mensagem)))
            << telaEtiquetas.messages.at(0).text.toStdString();
        EXPECT_TRUE(telaEtiquetas.messages.at(0).errorSound);
        EXPECT_EQ(impressora->jobs().join().size(), etiquetasAntes) << "no label bytes reached the printer";
    }
}

TEST_F(EstacaoGravacao, ARefusedBoxPrintsOneErrorLabelWithItsRowIdWhereTheLineAsksForIt)
{
    // the line's error layout is a ZPL template: its labels go to the line's label port
    struct Retoma {
        ~Retoma() { db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0")); }
    } retoma;

    const struct {
        const char *caso;
        int imprimeEtiquetaErro;
        int etiquetas;
    } casos[] = {
        {"a line with error labels prints one for the refused box", 1, 1},
        {"a line without prints none", 0, 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = ? WHERE id_linha_producao = 4"),
                  {c.imprimeEtiquetaErro});
        const int antes = impressora->jobs().size();
        TelaTeste tela;
        ASSERT_TRUE(tela.EscolheLinha(4));
        ASSERT_TRUE(tela.Inicia());
        const qint64 ultimo = UltimoIdLog(db());
        // 12.345 kg is outside the standard weight of product 1002
        Le(codigo(1002, 400002));
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), ultimo, 1);
        ASSERT_EQ(linhas.size(), 1);
        EXPECT_EQ(linhas.first().mensagem_erro.toString(), ERROR_0015);
        // the cycle waits for the error label's job before it takes the next code
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); },
                              kEsperaMs));
        EXPECT_TRUE(tela.Para());
        if (c.etiquetas > 0) {
            ASSERT_TRUE(impressora->waitForJobs(antes + c.etiquetas, std::chrono::milliseconds(kEsperaMs)));
            EXPECT_TRUE(impressora->jobs().last().contains(QByteArray::number(linhas.first().id)))
                << "the row id is the error label's box number: " << impressora->jobs().last().toStdString();
        }
        EXPECT_EQ(impressora->jobs().size(), antes + c.etiquetas);
        EXPECT_EQ(LinhasLog(db(), ultimo).size(), 1) << "a printed error label adds no row";
    }
}

} // namespace
