// Recording an accepted box against the demo plant: the entry's columns, its log row, the label
// job handed on, and what is left when a step after the entry fails or the label is not printed.

#include "cadeia_teste.h"

#include "db/connection_registry.h"
#include "db/query.h"
#include "rules/codigos_erro.h"
#include "rules/etiqueta_erro.h"
#include "rules/gravacao_lote_entrada.h"
#include "rules/registro_ciclo.h"
#include "rules/relatorios_erro.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace tavro;
using namespace tavro::test;

namespace {

// Boxes are really recorded here, so a pre-label used up in one case would be refused with
// ERROR_0005 in the next. Cases therefore take an order of their own from NovoCenario or use demo
// pre-labels that no other case boxes, such as 400001 and 1600003 to 1600005.
class Gravacao : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaRegras(); }
    static void TearDownTestSuite() { delete planta; }
    static TestDatabase &db() { return planta->db(); }
    static PlantaRegras *planta;

    // A label "printer" that keeps the jobs it got and answers `impressa`.
    struct Impressora {
        QList<labels::TEtiqueta> jobs;
        // Read when a job arrives, not when executa() is called, so a case can switch between
        // printing and failing on the same object.
        bool impressa = true;
        // The returned function holds a pointer to this object, which must therefore outlive every
        // chain or call it is handed to. It reports the job as run in both cases; only the second
        // value tells whether a label came out.
        TExecutaEtiqueta executa()
        {
            return [this](const labels::TEtiqueta &e) {
                jobs.append(e);
                return TResultadoEtiqueta {true, impressa};
            };
        }
    };

    // Runs one box through the full station chain, recording and label included. Item and
    // environment are new for each call, so no order is held over from an earlier box. If the
    // chain throws, the item is lost to the caller, and a case that needs it afterwards has to run
    // the chain itself.
    static TEstadoItem Grava(const QString &texto, Impressora &impressora)
    {
        AmbienteTeste ambiente;
        TEstadoItem item;
        // Cleared before the text is set, so that clearing cannot take the text away.
        item.LimparDadosItem();
        item.FRetorno = texto;
        CadeiaItemEstacao(impressora.executa()).Executa(item, ambiente);
        return item;
    }

    static qint64 conta(const QString &sql, const QVariantList &valores = {})
    {
        return db().value(sql, valores).toLongLong();
    }
};

PlantaRegras *Gravacao::planta = nullptr;

TEST_F(Gravacao, AcceptedBoxGetsItsEntryLogRowAndLabelJob)
{
    Impressora impressora;
    const TEstadoItem item = Grava(TextoItem(QStringLiteral("1001"), 400001, 12, QStringLiteral("12345")), impressora);
    ASSERT_EQ(item.vERRO, QString());
    ASSERT_GT(item.vIdLoteEntrada, 0);
    // The item keeps the id as a floating-point number; it is rounded to an integer before it
    // serves as a key.
    const qint64 id = qRound64(item.vIdLoteEntrada);

    db::Query q;
    q.prepare(QStringLiteral(
        "SELECT numero_caixa, peso, tara_total, quantidade, tipo_movimento, especie_movimento, tipo_embalagem, estorno,"
        " segunda_via, liberado, reprocessamento, reimpressao, producao, id_tabela_pcp, id_linha_producao,"
        " nome_terminal, usuario_criacao IS NOT NULL AS com_usuario, data_etiqueta IS NOT NULL AS com_data,"
        " peso_padrao_real, id_processo, utiliza_processo_producao, qtde_vara, sequencial_produto, id_idioma"
        " FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"));
    q.bind(QStringLiteral("id"), id);
    q.exec();
    ASSERT_TRUE(q.next());
    const QString numeroCaixa = q.asString(QStringLiteral("numero_caixa"));
    // eight digits of the sequence, then the line's factory code in three
    EXPECT_EQ(numeroCaixa.size(), 11) << numeroCaixa.toStdString();
    EXPECT_EQ(numeroCaixa, item.numero_caixa);
    // 12.345 kg gross less the 1.2 kg tare.
    EXPECT_DOUBLE_EQ(q.asReal(QStringLiteral("peso")), 11.145);
    EXPECT_DOUBLE_EQ(q.asReal(QStringLiteral("tara_total")), 1.2);
    EXPECT_EQ(q.asInteger(QStringLiteral("quantidade")), 12) << "the pieces read";
    EXPECT_EQ(q.asInteger(QStringLiteral("tipo_movimento")), 1);
    EXPECT_EQ(q.asString(QStringLiteral("especie_movimento")), QStringLiteral("PRD"));
    EXPECT_EQ(q.asInteger(QStringLiteral("tipo_embalagem")), 1);
    for (const char *zero : {"estorno", "segunda_via", "liberado", "reprocessamento", "reimpressao",
                             "utiliza_processo_producao", "qtde_vara"})
        EXPECT_EQ(q.asInteger(QString::fromLatin1(zero)), 0) << zero;
    EXPECT_EQ(q.asInteger(QStringLiteral("producao")), 1);
    EXPECT_EQ(q.asInteger(QStringLiteral("id_tabela_pcp")), 104);
    EXPECT_EQ(q.asInteger(QStringLiteral("id_linha_producao")), item.vLinhaProducao);
    EXPECT_EQ(q.asString(QStringLiteral("nome_terminal")), QStringLiteral("DEMO01"));
    EXPECT_TRUE(q.value(QStringLiteral("com_usuario")).toBool());
    EXPECT_TRUE(q.value(QStringLiteral("com_data")).toBool());
    // NULL and not 0: the column is filled only for a product with a standard weight, so a reader
    // can tell the two kinds of box apart.
    EXPECT_TRUE(q.isNull(QStringLiteral("peso_padrao_real"))) << "a regular box stores no standard weight";
    EXPECT_TRUE(q.isNull(QStringLiteral("id_processo")));

    // the log row of the recorded box
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_lote_entrada = ?"
                                   " AND id_pre_etiqueta = 400001 AND mensagem_erro = 'Gerado Lote Entrada'"
                                   " AND id_tabela_pcp = 104 AND string_plc = ?"),
                    {id, item.FRetorno}),
              1);

    // the label job
    ASSERT_EQ(impressora.jobs.size(), 1);
    const labels::TEtiqueta &e = impressora.jobs.first();
    EXPECT_TRUE(e.imprimeTesteira);
    EXPECT_FALSE(e.geraLoteEntrada);
    EXPECT_FALSE(e.validaTesteira);
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_EQ(e.numeroCaixa, numeroCaixa);
    EXPECT_DOUBLE_EQ(static_cast<double>(e.pesoLiquido), 11.145);
    // The gross weight on the label is the net weight plus taraAgregada, not plus p_tara. The two
    // can differ: for the plastic-packed product 1003 the chain's test has 1.2 against 0.4.
    EXPECT_DOUBLE_EQ(static_cast<double>(e.pesoBruto), 11.145 + item.taraAgregada);
    EXPECT_EQ(e.especieMovimento, QStringLiteral("PRD"));
    EXPECT_DOUBLE_EQ(e.tipoMovimento, 1);
    EXPECT_GT(e.idLayoutImpressao, 0);
    EXPECT_EQ(e.idTabelaPcp.toLongLong(), 104);
    EXPECT_EQ(e.codigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(e.nomeTerminal, QStringLiteral("DEMO01"));
    EXPECT_DOUBLE_EQ(static_cast<double>(e.idLinhaProducao), static_cast<double>(item.vLinhaProducao));

    // the same pre-label again: already used
    Impressora outra;
    // The entry written above is what blocks the second reading. A box refused by the checks must
    // not reach the printer either.
    EXPECT_EQ(Grava(item.FRetorno, outra).vERRO, ERROR_0005);
    EXPECT_TRUE(outra.jobs.isEmpty());
}

TEST_F(Gravacao, TheStationsOwnBoxesCountAgainstTheRawMaterialsPieces)
{
    // order 161's item of 1005 (line 16, piece control): the raw material left 3 pieces
    Impressora impressora;
    // Takes 2 of the 3 pieces and leaves 1. The later boxes see this only because the entry has
    // been committed with its quantity.
    const TEstadoItem primeira = Grava(TextoItem(QStringLiteral("1005"), 1600003, 2, QStringLiteral("15000")), impressora);
    ASSERT_EQ(primeira.vERRO, QString());
    EXPECT_EQ(conta(QStringLiteral("SELECT quantidade FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = ?"),
                    {qRound64(primeira.vIdLoteEntrada)}),
              2);
    // two more would take 4 of the 3
    EXPECT_EQ(Grava(TextoItem(QStringLiteral("1005"), 1600004, 2, QStringLiteral("15000")), impressora).vERRO, ERROR_0017);
    // 2 + 1 uses up exactly the 3 pieces, which is still allowed. It also shows that the refused
    // box before it took nothing from the balance.
    EXPECT_EQ(Grava(TextoItem(QStringLiteral("1005"), 1600005, 1, QStringLiteral("15000")), impressora).vERRO, QString());
}

TEST_F(Gravacao, BoxNumberPadsTheSequenceAndAppendsTheFactoryCode)
{
    db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET codigo_fabrica = '7' WHERE id_linha_producao = 14"));
    // setval marks 122 as used, so the next value drawn is 123, padded to eight digits as
    // 00000123.
    db().exec(QStringLiteral("SELECT setval('tavro_pcp.sq_numero_caixa', 122)"));
    TEstadoItem item;
    item.vLinhaProducao = 14;
    QString fabrica;
    EXPECT_EQ(GeraNumeroCaixa(item, &fabrica), QStringLiteral("00000123007"));
    EXPECT_EQ(fabrica, QStringLiteral("7"));
}

TEST_F(Gravacao, EntryOrderConclusionAndLogRowCommitTogetherOrNotAtAll)
{
    // An order item of 10 kg: the first box concludes it, so a failure after that step shows
    // whether the conclusion stays behind.
    const Cenario c = NovoCenario(db(), Destino {0}, 3, 10);
    // The trigger refuses just the success row of this one pre-label. By then the entry and the
    // conclusion of the order item have been written in the same transaction, so a step that
    // committed on its own would show up in the queries below.
    db().exec(QStringLiteral(
        "CREATE FUNCTION public.falha_registro() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.mensagem_erro = 'Gerado Lote Entrada' AND NEW.id_pre_etiqueta = %1 THEN"
        " RAISE EXCEPTION 'registro recusado pelo teste'; END IF; RETURN NEW; END $$")
                  .arg(c.preEtiquetas[0]));
    db().exec(QStringLiteral("CREATE TRIGGER falha_registro BEFORE INSERT ON tavro_pcp.producao_automatica"
                             " FOR EACH ROW EXECUTE FUNCTION public.falha_registro()"));

    Impressora impressora;
    AmbienteTeste ambiente;
    TEstadoItem item;
    // The chain is run here and not through Grava, because the item must still be readable after
    // the exception.
    item.LimparDadosItem();
    item.FRetorno = TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11));
    EXPECT_THROW(CadeiaItemEstacao(impressora.executa()).Executa(item, ambiente), std::exception);
    // The id proves that recording had got as far as the entry before it failed; without it the
    // count of 0 below would say nothing. The id stays in the item although its row was rolled
    // back.
    ASSERT_GT(item.vIdLoteEntrada, 0);
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = ?"),
                    {qRound64(item.vIdLoteEntrada)}),
              0);
    // 'A' is the open state and 'C' the concluded one; the rollback must have undone the change to
    // 'C'.
    EXPECT_EQ(db().value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = ?"),
                         {c.ordem})
                  .toString(),
              QStringLiteral("A"));
    EXPECT_TRUE(impressora.jobs.isEmpty()) << "no label for a box that was not recorded";

    // The connection is usable afterwards and the same box records once the log accepts it.
    db().exec(QStringLiteral("DROP TRIGGER falha_registro ON tavro_pcp.producao_automatica"));
    // The same text is accepted again, so the failed attempt has left neither a used pre-label nor
    // a reservation behind.
    const TEstadoItem gravado = Grava(item.FRetorno, impressora);
    ASSERT_EQ(gravado.vERRO, QString());
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 1);
    // ... it concluded the order item, so the next box finds no open order for the product
    EXPECT_EQ(db().value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = ?"),
                         {c.ordem})
                  .toString(),
              QStringLiteral("C"));
    // This box is refused by the order check with ERROR_0006, since its item was concluded before
    // the checks began. ERROR_0016 is for an order that the station already held or that was
    // concluded during the recording.
    EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[1], 12, GramasCenario(11)), impressora).vERRO, ERROR_0006);
}

TEST_F(Gravacao, UnprintedLabelLeavesItsRowsAndNoEntryInStock)
{
    const Cenario c = NovoCenario(db(), Destino {0}, 1);
    Impressora impressora;
    // The print failure comes after the recording has been committed, so the entry has to be
    // cancelled by further steps; a rollback can no longer remove it.
    impressora.impressa = false;
    const QString texto = TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11));
    const TEstadoItem item = Grava(texto, impressora);
    EXPECT_EQ(item.vERRO, ERROR_9992);
    // The id is reset along with the cancelled entry, so code that reads the item later does not
    // take the box for a recorded one.
    EXPECT_EQ(item.vIdLoteEntrada, 0);
    EXPECT_EQ(impressora.jobs.size(), 1);
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 0);
    // Read in id order, the rows tell the story of the box: recorded, label failed, entry
    // cancelled. The log keeps all three although the entry itself is gone.
    const QStringList mensagens = db().column(
        QStringLiteral("SELECT coalesce(mensagem_erro, '') FROM tavro_pcp.producao_automatica WHERE id_pre_etiqueta = ?"
                       " ORDER BY id_producao_automatica"),
        {c.preEtiquetas[0]});
    ASSERT_EQ(mensagens.size(), 3) << mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(mensagens[0], QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(mensagens[1], ERROR_9992);
    EXPECT_TRUE(mensagens[2].startsWith(QStringLiteral("Lote Entrada"))) << "the cancellation's own row";
    EXPECT_TRUE(mensagens[2].endsWith(QStringLiteral("04-Falha na impressão"))) << mensagens[2].toStdString();

    // The unlabelled box was not kept: its pre-label is boxed when read again.
    impressora.impressa = true;
    EXPECT_EQ(Grava(texto, impressora).vERRO, QString());
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 1);
}

TEST_F(Gravacao, ARetryAfterALostConnectionGoesOnFromWhereTheRecordingStood)
{
    const Cenario c = NovoCenario(db(), Destino {0}, 2);
    AmbienteTeste ambiente;
    Impressora impressora;
    // the item as it stood when the COMMIT's reply was lost: recorded, its label not yet made
    TEstadoItem item = Grava(TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11)), impressora);
    ASSERT_EQ(item.vERRO, QString());
    item.regras.gravacao.confirmada = false;
    item.regras.gravacao.etiquetaConcluida = false;
    // true means that the recording was found committed and has been carried to its end, so the
    // box must not go through the chain again. Only the label was outstanding, hence one more job
    // and no new log row.
    EXPECT_TRUE(RetomaGravacao(item, ambiente, impressora.executa()));
    EXPECT_EQ(item.vERRO, QString());
    EXPECT_EQ(impressora.jobs.size(), 2) << "the label is made";
    EXPECT_EQ(impressora.jobs.last().numeroCaixa, item.numero_caixa);
    // once the label's verdict is known, nothing is printed twice
    EXPECT_TRUE(RetomaGravacao(item, ambiente, impressora.executa()));
    EXPECT_EQ(impressora.jobs.size(), 2);
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_pre_etiqueta = ?"),
                    {c.preEtiquetas[0]}),
              1);

    // a failed print's rows are written once, however often it is resumed
    impressora.impressa = false;
    TEstadoItem falha = Grava(TextoItem(c.produto, c.preEtiquetas[1], 12, GramasCenario(11)), impressora);
    ASSERT_EQ(falha.vERRO, ERROR_9992);
    // The printer still fails at this point, so a retry that tried the label again would add rows
    // beyond the three already there.
    EXPECT_TRUE(RetomaGravacao(falha, ambiente, impressora.executa()));
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_pre_etiqueta = ?"),
                    {c.preEtiquetas[1]}),
              3) << "recorded, the label failure, the cancellation";

    // a recording whose transaction did not commit is checked again from the start
    TEstadoItem perdida;
    // The id of the log row is drawn before the row is written. An id without a row therefore
    // means that the transaction did not commit, and false tells the caller to run the box from
    // the start.
    perdida.regras.gravacao.idRegistro = ProximoIdProducaoAutomatica();
    EXPECT_FALSE(RetomaGravacao(perdida, ambiente, impressora.executa()));
    // nor is anything resumed before a recording began
    TEstadoItem nova;
    EXPECT_FALSE(RetomaGravacao(nova, ambiente, impressora.executa()));
}

TEST_F(Gravacao, AnUnprintedBoxThatConcludedItsOrderItemOpensItAgain)
{
    // An order item of 10 kg: the first box (11 kg) concludes it, then its label fails.
    const Cenario c = NovoCenario(db(), Destino {0}, 3, 10);
    const QString situacao = QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = ?");
    Impressora impressora;
    impressora.impressa = false;
    // The 11 kg conclude the item, and cancelling the entry takes the recorded total back to 0,
    // below the 10 kg ordered.
    EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11)), impressora).vERRO, ERROR_9992);
    EXPECT_EQ(db().value(situacao, {c.ordem}).toString(), QStringLiteral("A"))
        << "the only box that reached the quantity is not in stock";

    // The next box is taken by the same order item and concludes it for good.
    impressora.impressa = true;
    // Same order as before: the reopened item is found again by the ordinary order check.
    const TEstadoItem seguinte = Grava(TextoItem(c.produto, c.preEtiquetas[1], 12, GramasCenario(11)), impressora);
    EXPECT_EQ(seguinte.vERRO, QString());
    EXPECT_EQ(seguinte.numero_op.toLongLong(), c.ordem);
    EXPECT_EQ(db().value(situacao, {c.ordem}).toString(), QStringLiteral("C"));

    // A box that concludes the item and then loses its label leaves it concluded while what
    // stays recorded still reaches the quantity.
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_tabela_pcp = ?"), {c.ordem});
    impressora.impressa = false;
    EXPECT_EQ(Grava(TextoItem(c.produto, c.preEtiquetas[2], 12, GramasCenario(11)), impressora).vERRO, ERROR_9992);
    EXPECT_EQ(db().value(situacao, {c.ordem}).toString(), QStringLiteral("C"));
}

TEST_F(Gravacao, APreLabelRecordedElsewhereMeanwhileIsRefusedAsUsed)
{
    // Another station's row lands between this station's checks and its recording (a station
    // that does not take the pre-label's reservation): the database keeps one entry per pre-label.
    const Cenario c = NovoCenario(db(), Destino {0}, 1);
    const qint64 pre = c.preEtiquetas[0];
    TCadeiaItem cadeia = CadeiaItemPadrao();
    // Steps run in the order they were added, so this one falls after the checks and before the
    // recording. It stands for a station that writes its row in that gap, which the checks can no
    // longer notice.
    cadeia.Adiciona(QStringLiteral("outra estação"), [pre](TEstadoItem &, TAmbienteCiclo &) {
        db().exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta,"
                                 " id_lote_entrada, data_criacao, mensagem_erro) VALUES"
                                 " (nextval('tavro_pcp.sq_producao_automatica'), ?, 1, localtimestamp(0),"
                                 " 'Gerado Lote Entrada')"),
                  {pre});
    });
    Impressora impressora;
    cadeia.Adiciona(QStringLiteral("gravação"), [&impressora](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        // GravaItem is called directly as the last step, because the complete station chain leaves
        // no place to slip in the step above.
        GravaItem(item, ambiente, impressora.executa());
    });
    AmbienteTeste ambiente;
    TEstadoItem item;
    item.LimparDadosItem();
    item.FRetorno = TextoItem(c.produto, pre, 12, GramasCenario(11));
    cadeia.Executa(item, ambiente);
    // The database's refusal must come back as the ordinary error for a used pre-label and not as
    // an exception, with no entry, entry id or label left over.
    EXPECT_EQ(item.vERRO, ERROR_0005);
    EXPECT_EQ(item.vIdLoteEntrada, 0);
    EXPECT_TRUE(impressora.jobs.isEmpty());
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 0);
}

TEST_F(Gravacao, AnOrderItemConcludedElsewhereMeanwhileTakesNoMoreBoxes)
{
    // Another station's box concludes the order item between this station's checks and its
    // recording: the database refuses the entry, and the box is one of a concluded item.
    const Cenario c = NovoCenario(db(), Destino {0}, 1);
    const qint64 ordem = c.ordem;
    TCadeiaItem cadeia = CadeiaItemPadrao();
    // The order item was still open when the checks chose it, so only the recording itself can
    // find out that it has been concluded since.
    cadeia.Adiciona(QStringLiteral("outra estação"), [ordem](TEstadoItem &, TAmbienteCiclo &) {
        db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_tabela_pcp = ?"), {ordem});
    });
    Impressora impressora;
    cadeia.Adiciona(QStringLiteral("gravação"), [&impressora](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        GravaItem(item, ambiente, impressora.executa());
    });
    AmbienteTeste ambiente;
    TEstadoItem item;
    item.LimparDadosItem();
    item.FRetorno = TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11));
    cadeia.Executa(item, ambiente);
    EXPECT_EQ(item.vERRO, ERROR_0016);
    EXPECT_EQ(item.vIdLoteEntrada, 0);
    EXPECT_TRUE(impressora.jobs.isEmpty());
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {ordem}), 0);
    // No log row with the success text may stay behind either: the refused recording is undone as
    // a whole.
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_pre_etiqueta = ?"),
                    {c.preEtiquetas[0]}),
              0);
}

TEST_F(Gravacao, StationsRacingForTheLastBoxesOfAnItemNeverExceedIt)
{
    // An item of 2 boxes, six stations with a box each at once: two entries and the item
    // concluded; every other box is refused as one of a concluded item or one without an order.
    const Cenario c = NovoCenario(db(), Destino {0}, 6);
    // With unit 'U' the quantity counts boxes and not kilograms, so the item is full after exactly
    // two entries.
    db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 2, tipo_unidade_medida = 'U'"
                             " WHERE id_tabela_pcp = ?"),
              {c.ordem});
    constexpr int kEstacoes = 6;
    // Each thread writes only the element with its own index, so the arrays need no lock; they are
    // read after the joins.
    QString erros[kEstacoes];
    QString falhas[kEstacoes];
    std::latch largada(kEstacoes);
    std::vector<std::thread> threads;
    for (int i = 0; i < kEstacoes; ++i)
        threads.emplace_back([&, i] {
            try {
                Impressora impressora;
                largada.arrive_and_wait();
                erros[i] = Grava(TextoItem(c.produto, c.preEtiquetas[i], 12, GramasCenario(11)), impressora).vERRO;
            } catch (const std::exception &e) {
                falhas[i] = QString::fromUtf8(e.what());
            }
            // Connections are kept per thread, so each thread has to give back its own before it
            // ends. The call stands after the try block so that it also runs when the box failed.
            db::ConnectionRegistry::releaseThreadConnections();
        });
    for (std::thread &t : threads)
        t.join();
    QStringList recusas;
    for (int i = 0; i < kEstacoes; ++i) {
        EXPECT_EQ(falhas[i], QString());
        if (!erros[i].isEmpty())
            recusas << erros[i];
    }
    // Six boxes for two places leave four refusals. Fewer would mean that the item took too many
    // boxes, more that a place stayed empty.
    EXPECT_EQ(recusas.size(), kEstacoes - 2) << recusas.join(QLatin1Char('|')).toStdString();
    // Which error a station gets depends on its timing: ERROR_0016 if the item was open at its
    // checks and concluded before its recording, ERROR_0006 if it was already concluded when the
    // order was looked up.
    for (const QString &r : recusas)
        EXPECT_TRUE(r == ERROR_0016 || r == ERROR_0006) << r.toStdString();
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 2);
    EXPECT_EQ(db().value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = ?"),
                         {c.ordem})
                  .toString(),
              QStringLiteral("C"));
}

TEST_F(Gravacao, TwoStationsReadingOnePreLabelRecordItOnce)
{
    const Cenario c = NovoCenario(db(), Destino {0}, 1);
    // Both threads only read this text; each runs its own chain and printer on it. Unlike the
    // similar concurrency case, the real recording is used here and not a delayed insert.
    const QString texto = TextoItem(c.produto, c.preEtiquetas[0], 12, GramasCenario(11));
    QString erros[2];
    QString falhas[2];
    std::latch largada(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            try {
                Impressora impressora;
                largada.arrive_and_wait();
                erros[i] = Grava(texto, impressora).vERRO;
            } catch (const std::exception &e) {
                falhas[i] = QString::fromUtf8(e.what());
            }
            db::ConnectionRegistry::releaseThreadConnections();
        });
    for (std::thread &t : threads)
        t.join();
    // The two texts joined are empty only if neither thread failed.
    EXPECT_EQ(falhas[0] + falhas[1], QString());
    QStringList resultado {erros[0], erros[1]};
    resultado.sort();
    EXPECT_EQ(resultado, (QStringList {QString(), ERROR_0005}));
    EXPECT_EQ(conta(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp = ?"), {c.ordem}), 1);
}

TEST_F(Gravacao, LabelTareAndMovementRule)
{
    TEstadoItem item;
    item.p_tara = 2.0004;
    item.p_pesoCarretilha = 0.3;
    item.p_pesoGancheira = 0.1;
    item.peso_embalagem_agregado = 0.2;
    item.taraAgregada = 0.25;
    // Trolley, hook and peso_embalagem_agregado are taken off and taraAgregada is added: 2.0004 -
    // 0.3 - 0.1 - 0.2 + 0.25 = 1.6504, which is rounded to 1.65.
    EXPECT_DOUBLE_EQ(TaraEtiqueta(item), 1.65);

    AmbienteTeste ambiente;
    item.FCodigoProduto = QStringLiteral("1001");
    item.v_especieMovimento = QStringLiteral("PRD");
    item.tipo_movimento = 1;
    const struct {
        QString operacao;
        QString especie;
        double tipo;
    } casos[] = {{QStringLiteral("PR"), QStringLiteral("PRD"), 1},
                 {QStringLiteral("RP"), QStringLiteral("REP"), 2},
                 {QStringLiteral("RC"), QStringLiteral("RCL"), 3}};
    for (const auto &caso : casos) {
        // Only operacao_lote changes, while the item keeps PRD and 1 throughout. So REP with 2 and
        // RCL with 3 must come from the operation and replace what the item says.
        item.operacao_lote = caso.operacao;
        const labels::TEtiqueta e = MontaEtiquetaCaixa(item, ambiente, 1, QStringLiteral("1"), QString());
        EXPECT_EQ(e.especieMovimento, caso.especie) << caso.operacao.toStdString();
        EXPECT_DOUBLE_EQ(e.tipoMovimento, caso.tipo) << caso.operacao.toStdString();
    }
}

TEST_F(Gravacao, ErrorLabelJobCarriesTheRowIdInTheLinesErrorLayout)
{
    // Supplies a printer port and leaves the other station parameters empty. The blanks around
    // LPT1 are there to show that the port is trimmed before it goes into the job.
    struct Ambiente : AmbienteTeste {
        QVariant ParametroEstacao(const QString &coluna) const override
        {
            return coluna == QLatin1String("PORTA_IMPRESSORA_1") ? QVariant(QStringLiteral(" LPT1 ")) : QVariant();
        }
    } ambiente;
    // An idioma of 0 means that none is known and falls back to 14; another value is passed on, as
    // 1 shows.
    const struct {
        double idioma;
        double esperado;
    } casos[] = {{0, 14}, {1, 1}};
    for (const auto &caso : casos) {
        // A printer for each case, so that exactly one job is expected every time.
        Impressora impressora;
        EXPECT_TRUE(ImpressaoErro(ambiente, 1, QStringLiteral("4711"), caso.idioma, 3, impressora.executa()));
        ASSERT_EQ(impressora.jobs.size(), 1);
        const labels::TEtiqueta &e = impressora.jobs.first();
        EXPECT_EQ(e.idIdioma.toDouble(), caso.esperado);
        EXPECT_EQ(e.numeroCaixa, QStringLiteral("4711"));
        EXPECT_EQ(e.idLayoutImpressao, 3);
        EXPECT_EQ(e.portaImpressora, QStringLiteral("LPT1"));
        EXPECT_TRUE(e.usaSpoolImpressora);
        EXPECT_TRUE(e.imprimeTesteira);
        EXPECT_FALSE(e.geraLoteEntrada);
        EXPECT_EQ(e.dataBaseName, QStringLiteral("data_base"));
        EXPECT_EQ(e.nomeTerminal, QStringLiteral("DEMO01"));
    }
    // a failing job is swallowed
    EXPECT_FALSE(ImpressaoErro(ambiente, 1, QStringLiteral("1"), 0, 3,
                               [](const labels::TEtiqueta &) -> TResultadoEtiqueta { throw std::runtime_error("x"); }));
}

TEST_F(Gravacao, ErrorTableListsEveryCodeInOrderWithItsReadingExamples)
{
    const QList<TLinhaListaErro> linhas = ListaErros();
    const QList<TCodigoErro> &tabela = TabelaCodigosErro();
    ASSERT_EQ(linhas.size(), tabela.size());
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        EXPECT_EQ(linhas[i].codigo, tabela[i].codigo);
        EXPECT_EQ(linhas[i].descricao, tabela[i].textoRelatorio) << tabela[i].codigo.toStdString();
        // Reading examples exist only for the first ten rows. The two texts joined are empty only
        // when both are.
        if (i >= 10)
            EXPECT_EQ(linhas[i].label1 + linhas[i].label2, QString()) << tabela[i].codigo.toStdString();
    }
    // 22 zeros stand where the product, pre-label and piece fields would be, with a weight that
    // was still read.
    EXPECT_EQ(linhas[0].label2, QStringLiteral("0000000000000000000000%12345g"));
    EXPECT_EQ(linhas[5].label2, QStringLiteral("CCCCCCCCCSSSSSSSSSSTPP"));
    // Same layout as the example of ERROR_0006, but with 00 in place of the PP positions, which is
    // the reading this code reports.
    EXPECT_EQ(linhas[9].label2, QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));
    EXPECT_EQ(linhas[12].codigo, QStringLiteral("ERROR_0013")) << "codes the cycle never raises are listed too";
}

TEST_F(Gravacao, ErrorsOfADayKeepToThatDay)
{
    // Earlier cases of the suite have left log rows of today in the shared plant, and they would
    // be counted in the report.
    db().exec(QStringLiteral("DELETE FROM tavro_pcp.producao_automatica WHERE data_criacao >= current_date - 1"));
    db().exec(QStringLiteral(
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
        " data_criacao, mensagem_erro) VALUES"
        " (nextval('tavro_pcp.sq_producao_automatica'), 4, 400001, current_date + interval '1 hour', ?),"
        " (nextval('tavro_pcp.sq_producao_automatica'), 4, 400002, current_date + interval '2 hour', 'Gerado Lote Entrada'),"
        " (nextval('tavro_pcp.sq_producao_automatica'), 4, NULL, current_date + interval '3 hour', ''),"
        " (nextval('tavro_pcp.sq_producao_automatica'), 4, 400003, current_date - interval '1 hour', ?),"
        " (nextval('tavro_pcp.sq_producao_automatica'), 4, NULL, current_date - interval '2 hour', '')"),
        {ERROR_0008, ERROR_0009});
    const QDate hoje = db().value(QStringLiteral("SELECT current_date")).toDate();
    // Two of the five rows qualify: the one with ERROR_0008 and the one with an empty text, which
    // counts as an error too. The recorded box is left out, and the other two fall on yesterday at
    // 23:00 and 22:00, just outside the day.
    const QList<TLinhaRelatorioErro> linhas = RelacaoErrosDia(hoje);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0].mensagem_erro, ERROR_0008);
    EXPECT_TRUE(linhas[0].linha.startsWith(QStringLiteral("4 - ")));
    EXPECT_TRUE(linhas[1].id_pre_etiqueta.isNull());
    // The report runs in ascending id order, so the row from 1 o'clock comes before the one from 3
    // o'clock.
    EXPECT_LT(linhas[0].id_producao_automatica, linhas[1].id_producao_automatica);
}

} // namespace
