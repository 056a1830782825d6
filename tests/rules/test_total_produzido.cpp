// The produced total an order item keeps on its row (boxes and kilograms of its production
// entries) against a fresh count of the entries, whoever writes them: the station recording and
// cancelling boxes, other programs of the plant inserting, changing and deleting entries, one at
// a time or many in one statement, committed or rolled back, and stations recording on the same
// item at once.

#include "cadeia_teste.h"

#include "db/connection_registry.h"
#include "rules/codigos_erro.h"
#include "rules/gravacao_lote_entrada.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

using namespace tavro;
using namespace tavro::test;

namespace {

// An item's total as kept and as counted now, "boxes|kilograms boxes|kilograms".
const QString kSqlTotalItem = QStringLiteral(
    "SELECT it.caixas_produzidas || '|' || it.peso_produzido || ' ' ||"
    "       (SELECT count(*) || '|' || coalesce(sum(le.peso), 0)::numeric(18,3) FROM tavro_pcp.lote_entrada le"
    "         WHERE le.id_item_tabela_pcp = it.id_item_tabela_pcp AND le.producao = 1)"
    "  FROM tavro_pcp.item_tabela_pcp it WHERE it.id_item_tabela_pcp = ?");

// Items of the whole plant whose total is not their count.
const QString kSqlItensDivergentes = QStringLiteral(
    "SELECT count(*) FROM tavro_pcp.item_tabela_pcp it"
    "  LEFT JOIN (SELECT id_item_tabela_pcp, count(*) AS caixas, sum(peso) AS peso FROM tavro_pcp.lote_entrada"
    "              WHERE producao = 1 GROUP BY 1) le USING (id_item_tabela_pcp)"
    " WHERE it.caixas_produzidas <> coalesce(le.caixas, 0) OR it.peso_produzido <> coalesce(le.peso, 0)");

class TotalProduzido : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaRegras(); }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }
    static PlantaRegras *planta;

    void TearDown() override { EXPECT_EQ(db().value(kSqlItensDivergentes).toInt(), 0) << "items of the plant"; }

    // A printer that answers `impressa` at every `falhaCada`-th label (0: never fails).
    static TExecutaEtiqueta Impressora(int falhaCada = 0)
    {
        auto n = std::make_shared<int>(0);
        return [n, falhaCada](const labels::TEtiqueta &) {
            ++*n;
            return TResultadoEtiqueta {true, falhaCada == 0 || *n % falhaCada != 0};
        };
    }
    static QString Grava(const QString &texto, const TExecutaEtiqueta &impressora)
    {
        AmbienteTeste ambiente;
        TEstadoItem item;
        item.LimparDadosItem();
        item.FRetorno = texto;
        CadeiaItemEstacao(impressora).Executa(item, ambiente);
        return item.vERRO;
    }
    static QStringList Total(qint64 item)
    {
        const QStringList t = db().column(kSqlTotalItem, {item});
        return t.isEmpty() ? QStringList() : t.first().split(QLatin1Char(' '));
    }
    static qint64 Caixas(qint64 item)
    {
        return db().value(QStringLiteral("SELECT caixas_produzidas FROM tavro_pcp.item_tabela_pcp"
                                         " WHERE id_item_tabela_pcp = ?"),
                          {item})
            .toLongLong();
    }
};

PlantaRegras *TotalProduzido::planta = nullptr;

TEST_F(TotalProduzido, EveryWriteOfAnItemsEntriesKeepsItsTotalAtTheirCount)
{
    // Two items of one product (two orders on line 14); the order of the first takes the boxes.
    Destino semLotes;
    semLotes.separacao = 0;
    const Cenario c = NovoCenario(db(), semLotes, 4);
    const qint64 a = c.ordem;
    const qint64 b = NovaOrdem(db(), c, 9, 0, nullptr);
    const QVariantList produto {c.sequencial};
    // Entries of another program: `n` of them (7.251 kg, 7.252 kg, ...) in one statement, on item
    // `item` (null: none).
    const auto insere = [&](int n, const QVariant &item, int producao) {
        db().exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                                 " peso, producao, id_tabela_pcp, id_item_tabela_pcp)"
                                 " SELECT nextval('tavro_pcp.sq_lote_entrada'), current_date, ?, 7.25 + g * 0.001, ?, ?,"
                                 "        CAST(? AS bigint) FROM generate_series(1, ?) AS g"),
                  {c.sequencial, producao, c.ordem, item, n});
    };
    // The newest production entry of an item (the last parameter), for a change.
    const QString ultimaDoItem = QStringLiteral(" WHERE id_lote_entrada = (SELECT max(id_lote_entrada)"
                                                " FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = ? AND producao = 1)");
    const QString altera = QStringLiteral("UPDATE tavro_pcp.lote_entrada SET ");

    const struct {
        const char *caso;
        std::function<void()> faz;
        int caixasA, caixasB; // what the step changes in each item's boxes
    } passos[] = {
        {"a box recorded by the station", [&] { EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(10.5)), Impressora()), QString()); }, 1, 0},
        {"a box whose label failed: its entry cancelled", [&] { EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[1], 12, GramasCenario(11.25)), Impressora(1)), ERROR_9992); }, 0, 0},
        {"the same pre-label recorded again", [&] { EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[1], 12, GramasCenario(9.75)), Impressora()), QString()); }, 1, 0},
        {"an entry that is not production", [&] { insere(1, a, 0); }, 0, 0},
        {"an entry of no item", [&] { insere(1, QVariant(QMetaType::fromType<qint64>()), 1); }, 0, 0},
        {"a load of 300 entries over both items, 1 statement", [&] {
             db().exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                                      " peso, producao, id_tabela_pcp, id_item_tabela_pcp)"
                                      " SELECT nextval('tavro_pcp.sq_lote_entrada'), current_date, ?,"
                                      "        CASE WHEN g <= 200 THEN 7.25 + g * 0.001 ELSE 3 + (g - 200) * 0.001 END, 1, ?,"
                                      "        CASE WHEN g <= 200 THEN CAST(? AS bigint) ELSE CAST(? AS bigint) END"
                                      "   FROM generate_series(1, 300) AS g"),
                       {c.sequencial, c.ordem, a, b});
         }, 200, 100},
        {"a rolled-back entry", [&] { db().exec(QStringLiteral("BEGIN")); insere(5, a, 1); db().exec(QStringLiteral("ROLLBACK")); }, 0, 0},
        {"an entry made production", [&] { db().exec(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET producao = 1 WHERE id_item_tabela_pcp = ? AND producao = 0"), {a}); }, 1, 0},
        {"an entry no longer production", [&] { db().exec(altera + QStringLiteral("producao = 0") + ultimaDoItem, {a}); }, -1, 0},
        {"an entry reweighed", [&] { db().exec(altera + QStringLiteral("peso = peso + 0.125") + ultimaDoItem, {a}); }, 0, 0},
        {"an entry moved to the other item", [&] { db().exec(altera + QStringLiteral("id_item_tabela_pcp = ?") + ultimaDoItem, {b, a}); }, -1, 1},
        {"an entry flagged cancelled and reprocessed (a replaced box) still counts", [&] { db().exec(altera + QStringLiteral("cancelado = 1, reprocessamento = 1") + ultimaDoItem, {a}); }, 0, 0},
        {"every entry of the product changed in other columns", [&] { db().exec(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET liberado = 1 WHERE sequencial_produto = ?"), produto); }, 0, 0},
        {"an entry of the other item deleted by another program", [&] { db().exec(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = (SELECT min(id_lote_entrada) FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = ?)"), {b}); }, 0, -1},
        {"entries of both items under 7.3 kg deleted, 1 statement", [&] { db().exec(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE sequencial_produto = ? AND producao = 1 AND peso < 7.3"), produto); }, -50, -100},
        {"the station's box after all that", [&] { EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[2], 12, GramasCenario(10)), Impressora()), QString()); }, 1, 0},
    };
    for (const auto &p : passos) {
        SCOPED_TRACE(p.caso);
        const qint64 antesA = Caixas(a), antesB = Caixas(b);
        p.faz();
        const QStringList ta = Total(a), tb = Total(b);
        ASSERT_EQ(ta.size(), 2);
        ASSERT_EQ(tb.size(), 2);
        EXPECT_EQ(ta[0], ta[1]) << "item A: kept | counted";
        EXPECT_EQ(tb[0], tb[1]) << "item B: kept | counted";
        EXPECT_EQ(Caixas(a) - antesA, p.caixasA);
        EXPECT_EQ(Caixas(b) - antesB, p.caixasB);
    }
}

TEST_F(TotalProduzido, StationsRecordingOnOneItemAtOnceKeepItsTotalExact)
{
    // Two stations on connections of their own box one item; after every third pre-label a station
    // also reads the next one, the other station's (one of the two is refused as used unless the
    // first one's label failed), and one station's printer fails every third label (that box's
    // entry cancelled). In the second case the item is
    // counted in boxes and its quantity is reached half-way: the boxes after it are refused.
    constexpr int kCaixas = 24;
    const struct {
        const char *caso;
        int quantidadeCaixas; // 0: by weight, far off
    } casos[] = {{"an item far from its quantity", 0}, {"an item reached half-way", kCaixas / 2}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.caso);
        Destino semLotes;
        semLotes.separacao = 0;
        const Cenario c = NovoCenario(db(), semLotes, kCaixas, 100000);
        if (caso.quantidadeCaixas > 0)
            db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET tipo_unidade_medida = 'U',"
                                     " quantidade_produzir = ? WHERE id_item_tabela_pcp = ?"),
                      {caso.quantidadeCaixas, c.ordem});
        QStringList erros[2];
        QString falhas[2];
        std::latch largada(2);
        std::vector<std::thread> threads;
        for (int s = 0; s < 2; ++s)
            threads.emplace_back([&, s] {
                try {
                    const TExecutaEtiqueta impressora = Impressora(s == 0 ? 3 : 0);
                    largada.arrive_and_wait();
                    for (int i = s; i < kCaixas; i += 2) {
                        erros[s] << Grava(TextoItem(c.produto, c.preEtiquetas[i], 12, GramasCenario(10 + i * 0.01)), impressora);
                        if (i % 3 == 0 && i + 1 < kCaixas)
                            erros[s] << Grava(TextoItem(c.produto, c.preEtiquetas[i + 1], 12, GramasCenario(10)), impressora);
                    }
                } catch (const std::exception &e) {
                    falhas[s] = QString::fromUtf8(e.what());
                }
                db::ConnectionRegistry::releaseThreadConnections();
            });
        for (std::thread &t : threads)
            t.join();
        ASSERT_EQ(falhas[0] + falhas[1], QString());
        const QStringList todos = erros[0] + erros[1];
        if (caso.quantidadeCaixas == 0) {
            // what makes the race: both certain here (in the other case the item may close first)
            EXPECT_GT(todos.count(ERROR_0005), 0) << "pre-labels recorded at the other station";
            EXPECT_GT(todos.count(ERROR_9992), 0) << "labels that failed";
        }
        const QStringList t = Total(c.ordem);
        ASSERT_EQ(t.size(), 2);
        EXPECT_EQ(t[0], t[1]) << "kept | counted";
        const qint64 entradas = db().value(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada"
                                                          " WHERE id_item_tabela_pcp = ?"),
                                           {c.ordem})
                                    .toLongLong();
        EXPECT_EQ(Caixas(c.ordem), entradas);
        EXPECT_EQ(entradas, todos.count(QString())) << todos.join(QLatin1Char('|')).toStdString();
        // never past its count (a box cancelled after the item closed may leave it short)
        if (caso.quantidadeCaixas > 0) {
            EXPECT_LE(entradas, caso.quantidadeCaixas);
        }
    }
}

} // namespace
