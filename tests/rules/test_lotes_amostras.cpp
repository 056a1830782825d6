// Separation batches, per-order control and sample boxes, each case on a product and destination
// of its own (line 14), so that no case sees another's batches.

#include "cadeia_teste.h"

#include "db/query.h"
#include "rules/codigos_erro.h"
#include "rules/lote_separacao.h"
#include "rules/ordem_producao.h"
#include "rules/regras_peso.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

// Snapshot of one pre-label row after weighing. The initial values stand for a missing row too, so
// a null lote means either no batch or no such row.
struct PreEtiqueta {
    // Kept as a QVariant so that SQL NULL, meaning a box in no batch, stays distinct from any
    // number, including the -1 that the per-order case writes.
    QVariant lote;
    int sequencia = 0;
    QString amostra;
    int automatica = 0;
    QString usuario;
    // Holds whether the timestamp is set, not its value, so the cases need not depend on the
    // clock.
    bool dataSeparacao = false;
    double liquido = 0;
    double tara = 0;
    int pecas = 0;
    qint64 ordem = 0;
};

// The suite shares one PlantaRegras and its database, and batches written by one case stay for the
// next. Batch numbers of the day are therefore compared with a value read at the start of the
// case, not with fixed numbers.
class Lotes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaRegras(); }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }

    // Weighs box i of the scenario with 12 pieces and returns the error text; an empty string
    // means accepted. An error does not by itself mean nothing was written: the sampling cases get
    // one for boxes that are placed in a batch. The index must be below the number of boxes the
    // scenario was created with.
    static QString Caixa(const Cenario &c, int i, double liquido = 10)
    {
        return Processa(TextoItem(c.produto, c.preEtiquetas.at(i), 12, GramasCenario(liquido))).vERRO;
    }
    static PreEtiqueta Le(qint64 id)
    {
        PreEtiqueta p;
        db::Query q;
        q.prepare(QStringLiteral("SELECT * FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = :id"));
        q.bind(QStringLiteral("id"), id);
        q.exec();
        if (!q.next())
            return p;
        p.lote = q.value(QStringLiteral("id_lote_separacao"));
        p.sequencia = static_cast<int>(q.asInteger(QStringLiteral("sequencia_etiqueta")));
        p.amostra = q.asString(QStringLiteral("amostra"));
        p.automatica = static_cast<int>(q.asInteger(QStringLiteral("amostra_automatica")));
        p.usuario = q.asString(QStringLiteral("user_separacao_amostra"));
        p.dataSeparacao = !q.isNull(QStringLiteral("data_separacao_amostra"));
        p.liquido = q.asReal(QStringLiteral("peso_liquido"));
        p.tara = q.asReal(QStringLiteral("tara"));
        p.pecas = static_cast<int>(q.asInteger(QStringLiteral("pecas")));
        p.ordem = q.asInteger(QStringLiteral("id_tabela_pcp"));
        return p;
    }
    // Gives the batch as five texts: 0 sequence, 1 produced weight, 2 situation, 3 total samples,
    // 4 weight limit. concat_ws skips NULLs, so a NULL column would shift the positions after it.
    // An unknown id gives an empty list, on which value(n) yields an invalid QVariant instead of
    // failing.
    static QVariantList Lote(const QVariant &id)
    {
        const QStringList v = db().column(QStringLiteral(
            "SELECT concat_ws('|', sequencia_lote, peso_produzido, situacao, total_amostras, peso_limite_lote)"
            "  FROM tavro_pcp.lote_separacao WHERE id_lote_separacao = ?"), {id});
        if (v.isEmpty())
            return {};
        QVariantList r;
        for (const QString &s : v.first().split(QLatin1Char('|')))
            r << s;
        return r;
    }
    // The coalesce gives 0 on a day without batches, so the next batch is expected at 1.
    static int MaiorSequenciaDoDia()
    {
        return db().value(QStringLiteral("SELECT coalesce(max(sequencia_lote), 0) FROM tavro_pcp.lote_separacao"
                                         " WHERE data_lote = current_date")).toInt();
    }

    static PlantaRegras *planta;
};

PlantaRegras *Lotes::planta = nullptr;

TEST_F(Lotes, ABatchFillsUpClosesAndTheNextBoxOpensTheNextOneOfTheDay)
{
    Destino d;
    d.limiteKg = 25;
    const Cenario c = NovoCenario(db(), d, 3);
    // Must be read before the first box, which opens a batch and raises the maximum.
    const int antes = MaiorSequenciaDoDia();

    // 10 kg produced plus another 10 is 20, within the limit of 25, so the batch stays open ("A").
    // After the second box, 20 + 10 = 30 exceeds 25 and it becomes "F".
    EXPECT_EQ(Caixa(c, 0), QString());
    const PreEtiqueta p1 = Le(c.preEtiquetas.at(0));
    ASSERT_FALSE(p1.lote.isNull());
    EXPECT_EQ(p1.sequencia, 1);
    EXPECT_EQ(p1.amostra, QStringLiteral("N"));
    EXPECT_DOUBLE_EQ(p1.liquido, 10);
    EXPECT_DOUBLE_EQ(p1.tara, 1.3);
    EXPECT_EQ(p1.pecas, 12);
    EXPECT_EQ(p1.ordem, c.ordem);
    EXPECT_EQ(Lote(p1.lote), (QVariantList{QString::number(antes + 1), "10.000", "A", "0", "25.000"}))
        << "sequence max + 1 of the day, produced = the box's net weight";

    // one more average box would not fit: the batch closes with this box
    EXPECT_EQ(Caixa(c, 1), QString());
    const PreEtiqueta p2 = Le(c.preEtiquetas.at(1));
    EXPECT_EQ(p2.lote, p1.lote);
    EXPECT_EQ(p2.sequencia, 2);
    EXPECT_EQ(Lote(p1.lote), (QVariantList{QString::number(antes + 1), "20.000", "F", "0", "25.000"}));

    EXPECT_EQ(Caixa(c, 2), QString());
    const PreEtiqueta p3 = Le(c.preEtiquetas.at(2));
    EXPECT_NE(p3.lote, p1.lote);
    EXPECT_EQ(p3.sequencia, 1);
    EXPECT_EQ(Lote(p3.lote), (QVariantList{QString::number(antes + 2), "10.000", "A", "0", "25.000"}));
}

// Guards against summing the boxes over a join with the items: two items would turn the first 10
// kg into 20, and 20 + 10 = 30 would close the 25 kg batch one box early.
TEST_F(Lotes, AnOrderWithTwoItemsOfTheProductCountsEachBoxOnce)
{
    Destino d;
    d.limiteKg = 25;
    const Cenario c = NovoCenario(db(), d, 2);
    // a second item of the same product on the same order (a later lot of it, say)
    db().exec(QStringLiteral(
                  "INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,"
                  " prioridade_producao, quantidade_produzir, tolerancia, tipo_unidade_medida, qtd_minima_pecas,"
                  " qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, id_ordem_venda, id_idioma, id_parametro_lote)"
                  " VALUES (?, ?, ?, 'A', 2, 1000, 0, 'P', 1, 30, 5, 35, ?, 14, 1)"),
              {c.ordem * 10 + 2, c.ordem, c.sequencial, c.destino});

    ASSERT_EQ(Caixa(c, 0), QString());
    ASSERT_EQ(Caixa(c, 1), QString());
    const PreEtiqueta p1 = Le(c.preEtiquetas.at(0));
    const PreEtiqueta p2 = Le(c.preEtiquetas.at(1));
    // 10 + 10 fits the 25 kg batch; counted twice, the first box would have filled it
    EXPECT_EQ(p2.lote, p1.lote);
    EXPECT_EQ(p2.sequencia, 2);
    EXPECT_EQ(Lote(p1.lote).value(1), QVariant(QStringLiteral("20.000")));
}

TEST_F(Lotes, ALineThatStoodStillLongerThanTheStopTimeStartsANewBatch)
{
    Destino d;
    // Half a day is 12 hours; the two gaps tried below, 13 and 11 hours, lie on either side of it.
    d.tempoParadaDias = 0.5;
    const Cenario c = NovoCenario(db(), d, 3);
    ASSERT_EQ(Caixa(c, 0), QString());
    const QVariant primeiro = Le(c.preEtiquetas.at(0)).lote;
    // Ages the weighed box in the database, so that the line appears to have stood still without
    // the test waiting.
    db().exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET data_criacao = data_criacao - interval '13 hours'"
                             " WHERE id_pre_etiqueta = ?"), {c.preEtiquetas.at(0)});
    ASSERT_EQ(Caixa(c, 1), QString());
    const QVariant segundo = Le(c.preEtiquetas.at(1)).lote;
    EXPECT_NE(segundo, primeiro) << "13 hours > half a day";
    // The stop closes the old batch although it holds a single 10 kg box.
    EXPECT_EQ(Lote(primeiro).value(2), QStringLiteral("F"));

    // The first box stays 13 hours old while the second becomes 11. Measuring the stop from the
    // first box would open a third batch here, so the case also fixes which box counts.
    db().exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET data_criacao = data_criacao - interval '11 hours'"
                             " WHERE id_pre_etiqueta = ?"), {c.preEtiquetas.at(1)});
    ASSERT_EQ(Caixa(c, 2), QString());
    EXPECT_EQ(Le(c.preEtiquetas.at(2)).lote, segundo) << "11 hours < half a day";
}

TEST_F(Lotes, SamplesAreTheFirstBoxOneEveryThirdOfTheBatchAndTheLast)
{
    // 100 kg batches of 10 kg boxes; 4 samples: the first, the periodic ones at 33 and 66 kg
    // already produced, the last (produced + average = the limit).
    Destino d;
    d.coleta = 1;
    d.primeira = 1;
    d.ultima = 1;
    d.aleatoria = 1;
    d.periodicas = 2;
    const Cenario c = NovoCenario(db(), d, 11);
    // Asks the database for the login name, so the expected user does not depend on how the test
    // connection is configured.
    const QString usuario = [] {
        db::Query q;
        q.prepare(QStringLiteral("SELECT session_user AS u"));
        q.exec();
        q.next();
        return q.asString(QStringLiteral("u"));
    }();

    // ERROR_0020 marks a box picked as a sample. Box 5 finds 40 kg produced (box 4 found 30, below
    // 33), box 8 finds 70 (box 7 found 60, below 66), and box 10 finds 90, which with the average
    // of 10 reaches 100. Box 11 is the first of the next batch. The sums work out only because
    // sampled boxes count towards the produced weight.
    const QString esperado[] = {ERROR_0020, {}, {}, {}, ERROR_0020, {}, {}, ERROR_0020, {}, ERROR_0020, ERROR_0020};
    // The boxes must go in this order, since each answer depends on the weight produced before it.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(Caixa(c, i), esperado[i]) << "box " << i + 1;

    const PreEtiqueta primeira = Le(c.preEtiquetas.at(0));
    EXPECT_EQ(primeira.amostra, QStringLiteral("S"));
    EXPECT_EQ(primeira.automatica, 1);
    EXPECT_EQ(primeira.usuario, usuario);
    EXPECT_TRUE(primeira.dataSeparacao);
    const PreEtiqueta segunda = Le(c.preEtiquetas.at(1));
    EXPECT_EQ(segunda.amostra, QStringLiteral("N"));
    EXPECT_EQ(segunda.automatica, 0);
    EXPECT_FALSE(segunda.dataSeparacao);
    // The range includes the samples at boxes 5, 8 and 10, so a refused sample takes a sequence
    // number like any other box.
    for (int i = 1; i < 10; ++i) {
        const PreEtiqueta p = Le(c.preEtiquetas.at(i));
        EXPECT_EQ(p.lote, primeira.lote) << "box " << i + 1 << ": a sample stays in its batch";
        EXPECT_EQ(p.sequencia, i + 1);
    }
    EXPECT_EQ(Lote(primeira.lote).value(2), QStringLiteral("F"));
    // Index 10 is the eleventh box.
    const PreEtiqueta decima = Le(c.preEtiquetas.at(10));
    EXPECT_NE(decima.lote, primeira.lote) << "full with its 4 samples taken: a new batch";
    EXPECT_EQ(decima.sequencia, 1);

    // Pending collection refuses the box; once collected, it is weighed into the current batch
    // after its highest sequence.
    EXPECT_EQ(Caixa(c, 0), ERROR_0018);
    db().exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET data_coleta_amostra = localtimestamp(0)"
                             " WHERE id_pre_etiqueta = ?"), {c.preEtiquetas.at(0)});
    // The box leaves the full batch for the one opened by the eleventh box, whose highest sequence
    // is 1, hence 2 below.
    EXPECT_EQ(Caixa(c, 0), QString());
    const PreEtiqueta coletada = Le(c.preEtiquetas.at(0));
    EXPECT_EQ(coletada.lote, decima.lote);
    EXPECT_EQ(coletada.sequencia, 2);
    EXPECT_EQ(coletada.amostra, QStringLiteral("N"));
    EXPECT_EQ(coletada.automatica, 1) << "the earlier selection's values are written back";
    EXPECT_TRUE(coletada.dataSeparacao);
}

// Here aleatoria and periodicas are left unset. In the case above the second box passed with an
// empty error; here it gets ERROR_0018 although it is no sample itself, and its batch and sequence
// are written all the same.
TEST_F(Lotes, SamplingWithoutThePeriodicRuleRefusesTheBoxesBetweenButStillPlacesThem)
{
    Destino d;
    d.coleta = 1;
    d.primeira = 1;
    const Cenario c = NovoCenario(db(), d, 2);
    EXPECT_EQ(Caixa(c, 0), ERROR_0020);
    EXPECT_EQ(Caixa(c, 1), ERROR_0018);
    const PreEtiqueta p = Le(c.preEtiquetas.at(1));
    EXPECT_EQ(p.lote, Le(c.preEtiquetas.at(0)).lote);
    EXPECT_EQ(p.sequencia, 2);
    EXPECT_EQ(p.amostra, QStringLiteral("N"));
}

// The rows fix the rule: the interval is the limit divided by total - 1 and rounded before it is
// multiplied, so 100 / 3 gives 33 and then 66, not 67. The produced weight is rounded as well
// before comparing. Half to even matters in the 1.5 row: with halves rounded up, 5 / 2 would give
// 3 and 1.5 only 2, and the box would not be selected.
TEST(AmostraPeriodica, EveryIntervalOfTheBatchLimitHalvesToEvenAndNoIntervalWithoutTwoSamples)
{
    const struct {
        double limite;
        int primeira;
        int total;
        // Samples already taken, the first box among them when primeira is 1. So 1 with primeira 1
        // aims at the first interval, as does 0 with primeira 0.
        double autos;
        double produzido;
        bool selecionada;
    } casos[] = {
        {100, 1, 4, 1, 32.9, true},   // 33 rounded: 33 >= 33
        {100, 1, 4, 1, 32.4, false},  // 32 < 33
        {100, 1, 4, 2, 65.0, false},  // the second interval: 66
        {100, 1, 4, 2, 66.0, true},
        {5, 0, 3, 0, 2.5, true},      // 5 / 2 = 2.5 -> 2; produced 2.5 -> 2
        {5, 0, 3, 0, 1.5, true},      // 1.5 -> 2
        {5, 0, 3, 0, 0.5, false},     // 0.5 -> 0
        {100, 1, 1, 0, 100, false},   // one sample: no interval
        {100, 0, 0, 0, 100, false},   // no samples at all (the count would be -1)
    };
    for (const auto &c : casos)
        EXPECT_EQ(AmostraPeriodica(c.limite, c.primeira, c.total, c.autos, c.produzido), c.selecionada)
            << c.limite << " " << c.total << " " << c.autos << " " << c.produzido;
}

TEST_F(Lotes, PerOrderControlRefusesAnOrderAtItsWeightAndNamesTheStartedOrderStillMissing)
{
    // Three orders of the day for one product and destination; the two after the chosen one
    // were started (boxes in batches) and are not finished.
    Destino d;
    d.porOrdem = 1;
    d.limiteKg = 1500.5;
    Cenario c = NovoCenario(db(), d, 1);
    QList<qint64> b, cc;
    NovaOrdem(db(), c, 2, 1, &b);
    const qint64 ordemC = NovaOrdem(db(), c, 3, 2, &cc);
    // The -1 makes the boxes count as weighed into a batch without creating a batch row.
    db().exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET id_lote_separacao = -1, peso_liquido = 10"
                             " WHERE id_pre_etiqueta = ?"), {b.first()});
    db().exec(QStringLiteral("UPDATE tavro_pcp.pre_etiqueta SET id_lote_separacao = -1, peso_liquido = 10"
                             " WHERE id_pre_etiqueta IN (?, ?)"), {cc.at(0), cc.at(1)});
    // Two 10 kg boxes are weighed on ordemC, so 1500.5 - 20 = 1480.5 is missing. The order of b is
    // started and unfinished too, yet the message names ordemC.
    EXPECT_EQ(Caixa(c, 0), ErroOrdemIncompleta(QString::number(ordemC), 1480.5));
    // The same box can be sent again because the refusal left it unchanged. The text uses a dot
    // for thousands, a comma for decimals and two places.
    EXPECT_TRUE(Caixa(c, 0).contains(QStringLiteral("falta pesar 1.480,50 Kg, é necessário concluir a mesma!")));
    EXPECT_TRUE(Le(c.preEtiquetas.at(0)).lote.isNull()) << "neither the batch nor the pre-label is touched";

    // An order's batch limit is its own quantity (15 kg): the second 10 kg box is refused.
    Destino quinze;
    quinze.porOrdem = 1;
    quinze.limiteKg = 60;
    const Cenario e = NovoCenario(db(), quinze, 2, 15);
    EXPECT_EQ(Caixa(e, 0), QString());
    // The order's 15 kg replaces the destination's 60 as the limit. The second box would bring 10
    // to 20, above 15, and unlike a sample it is left without a batch.
    EXPECT_EQ(Lote(Le(e.preEtiquetas.at(0)).lote).value(4), QStringLiteral("15.000"));
    EXPECT_EQ(Caixa(e, 1), ERROR_0021);
    EXPECT_TRUE(Le(e.preEtiquetas.at(1)).lote.isNull());

    // Without a batch yet, the destination's kilograms per order bound the first box.
    Destino oito;
    oito.porOrdem = 1;
    oito.limiteKg = 8;
    const Cenario f = NovoCenario(db(), oito, 1);
    EXPECT_EQ(Caixa(f, 0), ERROR_0021);
}

TEST_F(Lotes, AnItemIsConcludedByTheEntryThatReachesItsQuantity)
{
    Destino semLotes;
    semLotes.separacao = 0;
    const Cenario c = NovoCenario(db(), semLotes, 1, 25);
    const TEstadoItem item = Processa(TextoItem(c.produto, c.preEtiquetas.at(0), 12, GramasCenario(10)));
    ASSERT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();
    EXPECT_EQ(item.regras.id_lote_separacao, 0) << "a destination without batches";
    // Adds a 10 kg production entry; n is the production flag. c.ordem is passed twice because the
    // scenario's first item has the same id as its order.
    const auto entrada = [&](int n) {
        db().exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                                 " peso, producao, id_tabela_pcp, id_item_tabela_pcp)"
                                 " VALUES (nextval('tavro_pcp.sq_lote_entrada'), current_date, ?, 10, ?, ?, ?)"),
                  {c.sequencial, n, c.ordem, c.ordem});
    };
    entrada(1);
    entrada(1);
    entrada(0); // not production: not counted
    // Had the entry with flag 0 counted, the sum would be 30 and the item would be concluded here.
    // The same const item gives different answers below, so the sum comes from the database and
    // not from the item.
    EXPECT_FALSE(VerificaQuantidadeProduzida(item)) << "20 of 25 kg";
    entrada(1);
    EXPECT_TRUE(VerificaQuantidadeProduzida(item)) << "30 of 25 kg (the tolerance is not counted)";
    // True reports the change to concluded, not the state, so a caller can act on it once.
    EXPECT_FALSE(VerificaQuantidadeProduzida(item)) << "concluded once";
    EXPECT_EQ(db().value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = ?"),
                         {c.ordem}).toString(),
              QStringLiteral("C"));
    EXPECT_EQ(Processa(TextoItem(c.produto, c.preEtiquetas.at(0), 12, GramasCenario(10))).vERRO, ERROR_0006)
        << "the next box of the product finds no order";
}

// The product may be given as text or as a number. The weights 18 and 20 come from the shared
// plant's data, and an unknown code gives 0 rather than an error.
TEST_F(Lotes, SugerePesoPadraoIsTheProductsNetWeightOrZero)
{
    EXPECT_DOUBLE_EQ(SugerePesoPadrao(QStringLiteral("1002")), 18.0);
    EXPECT_DOUBLE_EQ(SugerePesoPadrao(1001), 20.0);
    EXPECT_DOUBLE_EQ(SugerePesoPadrao(QStringLiteral("nada")), 0.0);
}

} // namespace
