// Two stations at once, each on its own thread and database connection: one pre-label read at
// both, and many batches opened on the same production day.

#include "cadeia_teste.h"

#include "db/query.h"
#include "rules/codigos_erro.h"

#include <gtest/gtest.h>

#include <QThread>

#include <latch>
#include <thread>

using namespace tavro;
using namespace tavro::test;

namespace {

// Both cases use one plant, created on the main thread, while each station thread works on its own
// clone of the connection. The cases stay apart by using different products and pre-labels.
class Concorrencia : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaRegras(); }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }
    static PlantaRegras *planta;
};

PlantaRegras *Concorrencia::planta = nullptr;

// What a station's run left: each item's error text, or what was raised.
struct Estacao {
    // An accepted item adds an empty string, so the list has one entry for each item processed and
    // its length can be checked as well.
    QStringList erros;
    QString falha;
};

TEST_F(Concorrencia, OnePreLabelReadAtTwoStationsIsRecordedOnceAndRefusedAsUsedAtTheOther)
{
    // The chain as the station runs it, with a recording step that takes its time before it
    // writes the box's log row with a production entry.
    TCadeiaItem cadeia = CadeiaItemPadrao();
    cadeia.Adiciona(QStringLiteral("gravação"), [](TEstadoItem &item, TAmbienteCiclo &) {
        // The pause keeps a box accepted but not yet recorded for 300 ms, long enough for the
        // other station to reach its checks. Without a reservation held across this gap both
        // stations would accept the pre-label.
        QThread::msleep(300);
        db::Query q;
        q.prepare(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta,"
                                 " id_lote_entrada, data_criacao, mensagem_erro)"
                                 " VALUES (nextval('tavro_pcp.sq_producao_automatica'), :id,"
                                 " nextval('tavro_pcp.sq_lote_entrada'), localtimestamp(0), 'Gerado Lote Entrada')"));
        q.bind(QStringLiteral("id"), item.FNumeroCaixa.toLongLong());
        q.exec();
    });

    for (const qint64 preEtiqueta : {qint64(400011), qint64(400014)}) {
        SCOPED_TRACE(preEtiqueta);
        const QString texto = TextoItem(QStringLiteral("1001"), preEtiqueta, 12, QStringLiteral("12345"));
        Estacao estacoes[2];
        // Neither thread goes on until both have arrived, so the two runs start together and not
        // one after the other.
        std::latch largada(2);
        std::vector<std::thread> threads;
        for (Estacao &e : estacoes)
            threads.emplace_back([&cadeia, &texto, &largada, &e] {
                // An exception that leaves a std::thread function ends the whole program, so it is
                // kept as text and asserted after the join.
                try {
                    AmbienteTeste ambiente;
                    // The chain object is shared by both threads, but item and environment belong
                    // to one thread each.
                    TEstadoItem item;
                    item.FRetorno = texto;
                    largada.arrive_and_wait();
                    cadeia.Executa(item, ambiente);
                    e.erros << item.vERRO;
                } catch (const std::exception &x) {
                    e.falha = QString::fromUtf8(x.what());
                }
            });
        for (std::thread &t : threads)
            t.join();
        ASSERT_TRUE(estacoes[0].falha.isEmpty()) << estacoes[0].falha.toStdString();
        ASSERT_TRUE(estacoes[1].falha.isEmpty()) << estacoes[1].falha.toStdString();
        QStringList resultado = estacoes[0].erros + estacoes[1].erros;
        // Either station may win. Sorting puts the empty string of the accepted box first, so the
        // comparison does not depend on who did.
        resultado.sort();
        EXPECT_EQ(resultado, (QStringList{QString(), ERROR_0005}));
        // Only rows with an entry id count as recorded; a refusal in the log has none.
        EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica"
                                            " WHERE id_pre_etiqueta = ? AND id_lote_entrada IS NOT NULL"),
                             {preEtiqueta})
                      .toInt(),
                  1);
    }
}

TEST_F(Concorrencia, TwoStationsBoxingOneProductKeepTheBatchesWholeAndTheirNumbersApart)
{
    // Boxes of one product read at two stations at once, five boxes to a batch: both stations
    // keep joining the same batches and opening new ones.
    constexpr int kCaixas = 20;
    // Boxes of 10 kg against a limit of 50 kg give five boxes to a batch.
    Destino d;
    d.limiteKg = 50;
    const Cenario c = NovoCenario(db(), d, 2 * kCaixas);

    Estacao estacoes[2];
    std::latch largada(2);
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
        threads.emplace_back([&, s] {
            try {
                AmbienteTeste ambiente;
                TEstadoItem item;
                largada.arrive_and_wait();
                // Station 0 takes the even positions and station 1 the odd ones, so they compete
                // for batches but never for a pre-label. The item is kept between boxes, as at a
                // running station.
                for (int i = s; i < 2 * kCaixas; i += 2) {
                    Processa(item, TextoItem(c.produto, c.preEtiquetas.at(i), 12, GramasCenario(10)), ambiente);
                    estacoes[s].erros << item.vERRO;
                }
            } catch (const std::exception &x) {
                estacoes[s].falha = QString::fromUtf8(x.what());
            }
        });
    for (std::thread &t : threads)
        t.join();

    for (const Estacao &e : estacoes) {
        ASSERT_TRUE(e.falha.isEmpty()) << e.falha.toStdString();
        // Each station must have had its 20 boxes accepted; one refusal would also upset the batch
        // count below.
        EXPECT_EQ(e.erros, QStringList(kCaixas, QString()));
    }
    const QVariantList produto {c.sequencial};
    // 40 boxes at five to a batch make 8 batches. A higher count would mean that the stations
    // opened batches side by side without filling them.
    EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_separacao WHERE sequencial_produto = ?"),
                         produto).toInt(),
              2 * kCaixas / 5);
    // The difference is 0 only if no pair of date and number repeats. The query has no product
    // filter because the numbers are shared by all batches of a day.
    EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) - count(DISTINCT (data_lote, sequencia_lote))"
                                        "  FROM tavro_pcp.lote_separacao")).toInt(),
              0) << "no two batches of a day share a number";
    EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) - count(DISTINCT (id_lote_separacao, sequencia_etiqueta))"
                                        "  FROM tavro_pcp.pre_etiqueta WHERE sequencial_produto = ?"), produto).toInt(),
              0) << "no two boxes of a batch share a sequence";
    EXPECT_EQ(db().value(QStringLiteral(
                  "SELECT count(*) FROM tavro_pcp.lote_separacao l"
                  " WHERE l.sequencial_produto = ? AND l.peso_produzido <> (SELECT sum(p.peso_liquido)"
                  "   FROM tavro_pcp.pre_etiqueta p WHERE p.id_lote_separacao = l.id_lote_separacao)"), produto).toInt(),
              0) << "every batch's produced weight is the sum of its boxes";
}

} // namespace
