// Which order a box is bound to: the company's default order, production control, limits taken
// from the product when the item has none, and an item counted in boxes being concluded. Each
// case on a product of its own (line 14).

#include "cadeia_teste.h"

#include "rules/codigos_erro.h"
#include "rules/ordem_producao.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

class Ordens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaRegras(); }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }
    static PlantaRegras *planta;

    // The plant's parameters as the demo has them, whatever a case changed.
    void TearDown() override
    {
        db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET id_tabela_pcp = 120, utiliza_controle_producao = 0"
                                 " WHERE codigo_empresa = 1"));
    }
    static TEstadoItem Caixa(const Cenario &c, double liquido = 10, int i = 0)
    {
        return Processa(TextoItem(c.produto, c.preEtiquetas.at(i), 12, GramasCenario(liquido)));
    }
    static Destino SemLotes()
    {
        Destino d;
        d.separacao = 0;
        return d;
    }
};

PlantaRegras *Ordens::planta = nullptr;

TEST_F(Ordens, TheDefaultOrderAndProductionControlDecideAmongTheCandidates)
{
    // A: programmed today, priority 1. G: generic (no date), priority 0, the company's default.
    const Cenario c = NovoCenario(db(), SemLotes(), 1);
    QList<qint64> g;
    const qint64 generica = NovaOrdem(db(), c, 0, 0, &g);
    db().exec(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET data_programacao = NULL WHERE id_tabela_pcp = ?"), {generica});

    TEstadoItem item = Caixa(c);
    EXPECT_EQ(item.numero_op, QString::number(c.ordem)) << "a generic order that is not the default is not a candidate";
    EXPECT_EQ(item.generica, 0);

    db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET id_tabela_pcp = ? WHERE codigo_empresa = 1"), {generica});
    item = Caixa(c);
    EXPECT_EQ(item.numero_op, QString::number(generica));
    EXPECT_EQ(item.generica, 1);

    // With production control the default order must have been started; an order awaiting its
    // start may be produced.
    db().exec(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_controle_producao = 1 WHERE codigo_empresa = 1"));
    item = Caixa(c);
    EXPECT_EQ(item.numero_op, QString::number(c.ordem));
    db().exec(QStringLiteral("INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio, situacao)"
                             " VALUES (?, localtimestamp(0) - interval '1 hour', 'S')"), {generica});
    item = Caixa(c);
    EXPECT_EQ(item.numero_op, QString::number(generica));
    EXPECT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();

    // Both stopped: no order at all.
    db().exec(QStringLiteral("INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio, situacao)"
                             " VALUES (?, localtimestamp(0), 'P'), (?, localtimestamp(0), 'P')"), {generica, c.ordem});
    item = Caixa(c);
    EXPECT_EQ(item.vERRO, ERROR_0006);
    EXPECT_TRUE(item.numero_op.isEmpty());
}

TEST_F(Ordens, AnItemWithoutWeightLimitsTakes70And170PercentOfTheProductsGrossWeight)
{
    // The scenario's product weighs 11.2 kg gross: 7.84 to 19.04 kg net.
    const Cenario c = NovoCenario(db(), SemLotes(), 1);
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET limite_minimo_peso = NULL, limite_maximo_peso = 0"
                             " WHERE id_tabela_pcp = ?"), {c.ordem});
    const struct {
        double liquido;
        QString erro;
    } casos[] = {{7.839, ERROR_0008}, {7.84, QString()}, {19.04, QString()}, {19.041, ERROR_0009}};
    for (const auto &caso : casos) {
        const TEstadoItem item = Caixa(c, caso.liquido);
        EXPECT_EQ(item.vERRO, caso.erro) << caso.liquido;
        EXPECT_NEAR(item.peso_minimo, 7.84, 1e-9);
        EXPECT_NEAR(item.peso_maximo, 19.04, 1e-9);
    }
}

TEST_F(Ordens, AnItemCountedInBoxesIsConcludedByTheEntryThatReachesItsCount)
{
    const Cenario c = NovoCenario(db(), SemLotes(), 1);
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET tipo_unidade_medida = 'U', quantidade_produzir = 2,"
                             " tolerancia = 50 WHERE id_tabela_pcp = ?"), {c.ordem});
    const TEstadoItem item = Caixa(c);
    ASSERT_TRUE(item.vERRO.isEmpty()) << item.vERRO.toStdString();
    const auto entrada = [&] {
        db().exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                                 " peso, producao, id_tabela_pcp, id_item_tabela_pcp)"
                                 " VALUES (nextval('tavro_pcp.sq_lote_entrada'), current_date, ?, 500, 1, ?, ?)"),
                  {c.sequencial, c.ordem, c.ordem});
    };
    entrada();
    EXPECT_FALSE(VerificaQuantidadeProduzida(item)) << "1 of 2 boxes (500 kg do not count)";
    entrada();
    EXPECT_TRUE(VerificaQuantidadeProduzida(item)) << "2 of 2 boxes; the 50 % tolerance is not counted";
}

} // namespace
