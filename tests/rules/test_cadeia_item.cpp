// The station's item chain against the demo plant: every box judged as the checks say, the
// order it is bound to, its tare and net weight, its batch and whether it is a sample.

#include "cadeia_teste.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "rules/codigos_erro.h"
#include "rules/lote_separacao.h"
#include "rules/ordem_producao.h"
#include "rules/regras_peso.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace tavro;
using namespace tavro::test;

namespace {

// One demo plant serves the whole suite, so whatever a case updates is seen by the cases after it,
// and a case that changes an order item or a plant parameter must put the row back before it ends.
// The chain run here checks boxes without recording them, which is why the same pre-label, 1100001
// for example, can be accepted in several cases.
class Cadeia : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        planta = new PlantaRegras();
        TestDatabase &db = planta->db();
        // Line 17 is active and automated but not the demo user's: one plain pre-label and one
        // marked as a sample not yet collected.
        db.exec(QStringLiteral(
            "INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, tipo_processo,"
            " codigo_fabrica, codigo_almoxarifado_producao, utiliza_esteira_automatizada, fornecedor_esteira_automat,"
            " timeout_pesagem, imprime_etiqueta_erro) VALUES (17, 1, 'Linha 17', 1, 'D', '17', 1, 1, 'Serial', 3000, 0)"));
        // The two pre-labels differ, apart from their ids, only in the sample columns, which fixes
        // the order of two checks: 1700001 fails on its line with ERROR_0014, while 1700002 would
        // fail on both counts and must come out with ERROR_0018.
        db.exec(QStringLiteral(
            "INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, amostra,"
            " amostra_automatica, data_criacao) VALUES (1700001, 17, 1, 'N', 0, localtimestamp(0)),"
            " (1700002, 17, 1, 'S', 1, localtimestamp(0))"));
        // 400017 was recorded; 400018 only has a refusal in the log.
        db.exec(QStringLiteral(
            "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta, id_lote_entrada,"
            " data_criacao, mensagem_erro) VALUES (nextval('tavro_pcp.sq_producao_automatica'), 400017, 1, localtimestamp(0),"
            " 'Gerado Lote Entrada'), (nextval('tavro_pcp.sq_producao_automatica'), 400018, NULL, localtimestamp(0), ?)"),
            {ERROR_0008});
    }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }

    static PlantaRegras *planta;
};

PlantaRegras *Cadeia::planta = nullptr;

TEST_F(Cadeia, EachBoxEndsInItsErrorOrIsAcceptedWithItsOrderTareAndNetWeight)
{
    // gramas is the gross weight and liquido what is left after the tare: 12345 g less 1.2 kg
    // gives 11.145. The weight limits are inclusive: 6200 g leaves exactly 5.0 and passes, 6199 g
    // leaves 4.999 and fails, and 36200 and 36201 g do the same around 35.0. A standard weight is
    // judged on the net weight against 17.5 to 18.5, so 18600 g (17.4) and 19800 g (18.6) fail.
    const struct Caso {
        const char *caso;
        QString produto;
        qint64 preEtiqueta;
        int pecas;
        QString gramas;
        QString erro; // empty: accepted
        qint64 ordem = 0;
        // Trolley and hook are added to the box's tare: for product 1004 it is 1.2 + 1.8 + 0.5 =
        // 3.5, and 20 - 3.5 leaves 16.5.
        double tara = 0;
        double liquido = 0;
        // The value decides how a piece field of 00 is reported: ERROR_0010 for Asuan, ERROR_0011
        // for Serial.
        QString esteira = QStringLiteral("Serial");
    } casos[] = {
        // pre-label and line
        {"product code all zeros", "0", 400001, 12, "12345", ERROR_0001},
        {"no pre-label id", "1001", 0, 12, "12345", ERROR_0001},
        {"pre-label already boxed", "1001", 400017, 12, "12345", ERROR_0005},
        {"a refusal in the log does not block the pre-label", "1001", 400018, 12, "12345", {}, 104, 1.2, 11.145},
        {"unknown pre-label", "1001", 499999, 12, "12345", ERROR_0004},
        {"line not assigned to the user", "1001", 1700001, 12, "12345", ERROR_0014},
        {"uncollected sample on that line: the sample wins", "1001", 1700002, 12, "12345", ERROR_0018},
        {"uncollected sample", "1003", 1400019, 12, "12345", ERROR_0018},
        {"weight 0", "1001", 400004, 12, "0", ERROR_0002},
        {"weight not a number", "1001", 400004, 12, "abc", ERROR_0002},
        {"Asuan: piece field 00", "1001", 400004, 0, "12345", ERROR_0010, 0, 0, 0, QStringLiteral("Asuan")},
        // order
        {"a box of the line's order", "1001", 400001, 12, "12345", {}, 104, 1.2, 11.145},
        {"no order for the product on the line", "1005", 400001, 12, "12345", ERROR_0006},
        {"two orders: priority 1 before 2", "1001", 1100001, 12, "12345", {}, 112, 1.2, 11.145},
        {"the item of the product is concluded", "1002", 1100003, 12, "19200", ERROR_0006},
        {"process type I: by priority, not the default order", "1001", 1200001, 12, "12345", {}, 122, 1.2, 11.145},
        {"process type RE with no order held", "1001", 1300001, 12, "12345", ERROR_0006},
        // pieces, tare and weights
        {"no pieces (not Asuan)", "1001", 400004, 0, "12345", ERROR_0011},
        {"31 pieces", "1001", 400004, 31, "12345", ERROR_0012},
        {"plastic-packed, 3 pieces: 1.5 - (1.2 - 0.1)", "1003", 400003, 3, "10400", {}, 104, 0.4, 10.0},
        {"trolley 1.8 of the product, hook 0.5 of the plant", "1004", 1100002, 12, "20000", {}, 112, 3.5, 16.5},
        {"net weight equal to the minimum", "1001", 400004, 12, "6200", {}, 104, 1.2, 5.0},
        {"a gram below the minimum", "1001", 400004, 12, "6199", ERROR_0008},
        {"net weight equal to the maximum", "1001", 400004, 12, "36200", {}, 104, 1.2, 35.0},
        {"a gram above the maximum", "1001", 400004, 12, "36201", ERROR_0009},
        {"standard weight: 18.2 net is recorded at 18.0 (18 kg, 0.5 either way)", "1002", 400002, 12, "19400", {}, 104, 1.2, 18.0},
        {"standard weight below its variation", "1002", 400002, 12, "18600", ERROR_0015},
        {"standard weight above its variation", "1002", 400002, 12, "19800", ERROR_0015},
        {"4 pieces where the raw material left 3", "1005", 1600001, 4, "15000", ERROR_0017},
        {"3 pieces where the raw material left 3", "1005", 1600002, 3, "15000", {}, 161, 1.2, 13.8},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.caso);
        const TEstadoItem item = Processa(TextoItem(c.produto, c.preEtiqueta, c.pecas, c.gramas), c.esteira);
        EXPECT_EQ(item.vERRO, c.erro);
        // The remaining fields of a refused item are left open, so nothing more is compared for
        // it.
        if (!c.erro.isEmpty())
            continue;
        EXPECT_EQ(item.numero_op, QString::number(c.ordem));
        // The weights result from floating-point arithmetic; 1e-9 kg absorbs that error and is
        // still far below the single gram that separates the limit rows.
        EXPECT_NEAR(item.p_tara, c.tara, 1e-9);
        EXPECT_NEAR(item.Peso_Gravar, c.liquido, 1e-9);
        EXPECT_FALSE(item.FSequencialProduto.isEmpty());
        EXPECT_EQ(item.Origem, item.Operacao == QLatin1String("I") ? QStringLiteral("I") : QStringLiteral("P"));
        EXPECT_EQ(item.codigo_almoxarifado, 1);
    }
}

TEST_F(Cadeia, AnAcceptedBoxCarriesWhatItsRecordingAndLabelNeed)
{
    const QDate hoje = db().value(QStringLiteral("SELECT current_date")).toDate();

    // The standard-weight product keeps its real net weight beside the standard one.
    TEstadoItem padrao = Processa(TextoItem(QStringLiteral("1002"), 400002, 12, QStringLiteral("19400")));
    ASSERT_TRUE(padrao.vERRO.isEmpty()) << padrao.vERRO.toStdString();
    // Peso_Gravar is 18.0 for this box, so this field is where the weighed 19.4 - 1.2 = 18.2
    // survives. The limits are the standard 18 less and plus 0.5.
    EXPECT_NEAR(padrao.vPesoPadraoReal, 18.2, 1e-9);
    EXPECT_NEAR(padrao.pesopadraoMinimo, 17.5, 1e-9);
    EXPECT_NEAR(padrao.pesopadraoMaximo, 18.5, 1e-9);

    const TEstadoItem item = Processa(TextoItem(QStringLiteral("1003"), 400003, 3, QStringLiteral("10400")));
    ASSERT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();
    EXPECT_EQ(item.FCodigoProduto, QStringLiteral("1003"));
    EXPECT_EQ(item.FSequencialProduto, QStringLiteral("3"));
    // At this stage FNumeroCaixa is the pre-label id padded to ten digits, not the number of a
    // recorded box, which recording puts in numero_caixa.
    EXPECT_EQ(item.FNumeroCaixa, QStringLiteral("0000400003"));
    EXPECT_EQ(item.FPecas, QStringLiteral("03"));
    EXPECT_EQ(item.vLinhaProducao, 4);
    EXPECT_EQ(item.numero_op, QStringLiteral("104"));
    // Item ids in the demo plant are the order followed by the product's sequence: 104 and 3 here,
    // 112 and 1 for item 1121 below.
    EXPECT_EQ(item.vIdItemTabelaPCP, 1043);
    EXPECT_EQ(item.data_producao.toDateTime().date(), hoje);
    EXPECT_EQ(item.data_Validade.toDateTime().date(), hoje.addDays(365));
    EXPECT_EQ(item.tipo_movimento, 1);
    EXPECT_EQ(item.idioma_padrao, 14);
    EXPECT_EQ(item.parametro_lote, 1);
    EXPECT_EQ(item.numero_lote, QStringLiteral("1"));
    EXPECT_EQ(item.operacao_lote, QStringLiteral("PR"));
    EXPECT_EQ(item.Operacao, QStringLiteral("D"));
    EXPECT_EQ(item.peca_minima, 1);
    EXPECT_EQ(item.peca_maxima, 30);
    EXPECT_EQ(item.peso_minimo, 5);
    EXPECT_EQ(item.peso_maximo, 35);
    // the plastic bag stands in for the box
    EXPECT_EQ(item.vUtilizaEmbalagemPlastica, 1);
    // These parts give the 0.4 kg tare of the table row: 1.2 for the outer packing and 0.3 for the
    // 3 pieces make 1.5, less 1.2 - 0.1 = 1.1.
    EXPECT_NEAR(item.peso_embalagem_externa, 1.2, 1e-9);
    EXPECT_NEAR(item.taraAgregada, 1.2, 1e-9);
    EXPECT_NEAR(item.peso_embalagem_agregado, 0.1, 1e-9);
    EXPECT_NEAR(item.tara_embalagem, 0.3, 1e-9);
    EXPECT_FALSE(item.utilizaControlePC);
    EXPECT_EQ(item.regras.detalhes.Texto(QStringLiteral("descricao")), QStringLiteral("ACEM BOVINO CONGELADO"));
    // line 4's frozen product goes to a destination with batches
    EXPECT_GT(item.regras.id_lote_separacao, 0);
    EXPECT_EQ(item.regras.preEtiquetaReservada, 0) << "the reservation ends with the chain";

    // The trolley item has its own production date; the piece-controlled one its flag.
    const TEstadoItem carcaca = Processa(TextoItem(QStringLiteral("1004"), 1100002, 12, QStringLiteral("20000")));
    ASSERT_TRUE(carcaca.vERRO.isEmpty()) << carcaca.vERRO.toStdString();
    EXPECT_EQ(carcaca.data_producao.toDateTime().date(), hoje.addDays(-1));
    EXPECT_EQ(carcaca.data_Validade.toDateTime().date(), hoje.addDays(9)) << "10 days from its production date";
    EXPECT_NEAR(carcaca.p_pesoCarretilha, 1.8, 1e-9);
    EXPECT_NEAR(carcaca.p_pesoGancheira, 0.5, 1e-9);
    const TEstadoItem pecas = Processa(TextoItem(QStringLiteral("1005"), 1600002, 3, QStringLiteral("15000")));
    EXPECT_TRUE(pecas.utilizaControlePC);
}

TEST_F(Cadeia, AnRELineUsesThePreviousItemsOrderAndMeetsAConcludedItem)
{
    AmbienteTeste ambiente;
    // One item goes through all three calls, because a line of type RE takes the order that the
    // item still holds. With a fresh item the same pre-label 1300001 ends in ERROR_0006, as the
    // table case shows.
    TEstadoItem item;
    item.vEsteira = QStringLiteral("Serial");
    Processa(item, TextoItem(QStringLiteral("1001"), 1100001, 12, QStringLiteral("12345")), ambiente);
    ASSERT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();
    ASSERT_EQ(item.numero_op, QStringLiteral("112"));

    Processa(item, TextoItem(QStringLiteral("1001"), 1300001, 12, QStringLiteral("12345")), ambiente);
    EXPECT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();
    EXPECT_EQ(item.numero_op, QStringLiteral("112"));
    EXPECT_EQ(item.vLinhaProducao, 13);

    // the item got concluded meanwhile (another station recorded its last box)
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 1121"));
    // The held order is checked again for each box: item 1121 is now concluded, which gives
    // ERROR_0016 and not the ERROR_0006 of a missing order.
    Processa(item, TextoItem(QStringLiteral("1001"), 1300002, 12, QStringLiteral("12345")), ambiente);
    EXPECT_EQ(item.vERRO, ERROR_0016);
    // Other cases need order 112 open. The check before this is an EXPECT, so the row is restored
    // even when it fails; an ASSERT would return first.
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = 1121"));
}

TEST(DiaProducao, TimesBeforeTheStartOfTheDayBelongToThePreviousDay)
{
    // The start time itself belongs to the new day: with 06:00, 05:30 on 10 May counts as 9 May
    // and 06:00 as 10 May. An empty or blank start acts as midnight, so no time falls before it.
    const QDate dia(2024, 5, 10);
    const struct {
        const char *inicio;
        QTime agora;
        QDate esperado;
    } casos[] = {
        {"06:00", QTime(5, 30), dia.addDays(-1)},
        {"06:00", QTime(6, 0), dia},
        {"06:00", QTime(23, 59), dia},
        {"00:00", QTime(0, 0), dia},
        {"", QTime(0, 1), dia},
        {" ", QTime(3, 0), dia},
    };
    for (const auto &c : casos)
        EXPECT_EQ(DiaProducao(QString::fromLatin1(c.inicio), QDateTime(dia, c.agora)), c.esperado) << c.inicio;
}

TEST_F(Cadeia, BeforeTheStartOfTheDayTheBoxBelongsToThePreviousDayUnlessItsItemHasADate)
{
    // The session's clock is moved to the middle of a day so that the day starts after it.
    const QString original = [] {
        db::Query q;
        q.prepare(QStringLiteral("SELECT current_setting('TimeZone') AS z"));
        q.exec();
        q.next();
        return q.asString(QStringLiteral("z"));
    }();
    const int horaUtc = QDateTime::currentDateTimeUtc().time().hour();
    db::Query muda;
    // A numeric zone is an offset in hours from UTC, so 12 - horaUtc makes the session's local
    // hour 12 whatever the real time: at 21 UTC the offset is -9. It stays between -11 and 12. SET
    // accepts no bound parameters, hence the value written into the text.
    muda.execDirect(QStringLiteral("SET TIME ZONE %1").arg(12 - horaUtc));
    struct Volta {
        QString z;
        // The destructor puts the zone back even when a failed ASSERT leaves the test early. The
        // third argument, false, makes set_config last for the session and not just for the
        // transaction.
        ~Volta()
        {
            db::Query q;
            q.prepare(QStringLiteral("SELECT set_config('TimeZone', :z, false) AS z"));
            q.bind(QStringLiteral("z"), z);
            q.exec();
        }
    } volta {original};
    // Read after the zone has changed, since the shifted clock may already be on another date.
    const QDate hoje = DataServidor().date();
    // At about noon a day that starts at 23:30 has not begun, so the box counts as yesterday's.
    db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '23:30' WHERE codigo_empresa = 1"));
    const TEstadoItem noite = Processa(TextoItem(QStringLiteral("1001"), 1100001, 12, QStringLiteral("12345")));
    const TEstadoItem propria = Processa(TextoItem(QStringLiteral("1004"), 1100002, 12, QStringLiteral("20000")));
    // An empty start means midnight (the column takes it).
    db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '' WHERE codigo_empresa = 1"));
    const TEstadoItem dia = Processa(TextoItem(QStringLiteral("1001"), 1100001, 12, QStringLiteral("12345")));
    // Set back to midnight before the assertions, because a failed ASSERT would return and leave
    // the shared plant with an empty start.
    db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '00:00' WHERE codigo_empresa = 1"));

    ASSERT_TRUE(noite.vERRO.isEmpty()) << noite.vERRO.toStdString();
    EXPECT_EQ(noite.data_producao.toDateTime().date(), hoje.addDays(-1));
    EXPECT_EQ(noite.numero_op, QStringLiteral("112")) << "no order programmed yesterday: by priority";
    EXPECT_EQ(propria.data_producao.toDateTime().date(),
              db().value(QStringLiteral("SELECT data_producao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 1124"))
                  .toDate());
    ASSERT_TRUE(dia.vERRO.isEmpty()) << dia.vERRO.toStdString();
    EXPECT_EQ(dia.data_producao.toDateTime().date(), hoje);
}

} // namespace
