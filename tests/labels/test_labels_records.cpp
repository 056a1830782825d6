// What a label job writes besides the label and how it takes it back: the box's production
// entry with every column and its companions (replaced box, internal labels, automatic
// production row), shelf positions (also at two stations at once), slaughter-lot shares, the
// slaughter record's print marks, and every cancellation reason on the one undo path.

#include "label_db_fixture.h"
#include "labels/conjunto_dados.h"

#include <QDate>

using namespace tavro::labels;
using tavro::test::LabelDatabaseTest;
using tavro::test::PrinterSimulator;
using tavro::test::waitUntil;

namespace {

// A test builds a box with caixa(), changes the fields it is about, hands it to run() and then
// reads the database back through the helpers below. Those helpers find a box by its number alone,
// so each test uses numbers with a prefix of its own (GRV-, REP-, FAL-, ERR- and so on). A number
// used twice would mix the entries and cancellation rows of two tests.
class LabelRecords : public LabelDatabaseTest {
protected:
    // Runs once for the suite, after the base has done its own set-up. The layout stored here is
    // shared by the tests, and caixa() refers to it by its number 9401, so the two must change
    // together.
    static void SetUpTestSuite()
    {
        LabelDatabaseTest::SetUpTestSuite();
        // The confirmation pause is a static setting of the job class, not part of a box, so
        // setting it to zero here covers the jobs of the whole suite.
        TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(0));
        // a field-definition box label: one line with the box number
        layout(9401, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"C\""));
        // registro() supplies the record that the field is attached to. The last argument, C, has
        // to match the column alias in the layout's query, since that column carries the box
        // number.
        campo(registro(9401, 1, 0), 1, QStringLiteral("V"), QStringLiteral("C"));
    }
    static void TearDownTestSuite()
    {
        // Being static, the zero pause would otherwise carry over to suites that run later in the
        // same program.
        TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(800));
        LabelDatabaseTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        LabelDatabaseTest::SetUp();
        // Where a box lands depends on which positions are already taken. Without this, boxes
        // placed by an earlier test would shift the result: the first box of
        // ShelvesFillInTheirOrder is expected on 16001, which holds only if that position starts
        // out free.
        db->exec(QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL "
                                "WHERE id_item_prateleira BETWEEN 16000 AND 16999"));
    }

    // Counts days from today and takes a full hour, so momento(30, 10) is 10:00 on the day 30 days
    // ahead. The odd hours in caixa() are useful: the entry is expected to hold 00:00:00 for
    // production, expiry and print dates, which shows that the time of day is dropped.
    static TDateTime momento(int dias, int hora)
    {
        return TDateTimeDeDataHora(QDateTime(QDate::currentDate().addDays(dias), QTime(hora, 0)));
    }

    // A box of order 16001 that records itself; printed to `porta` with layout 9401 when given.
    static TEtiqueta caixa(const QString &numero, const QString &porta = QString())
    {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        // Without a port the box is recorded but not printed. Tests about shelves and slaughter
        // lots use this form and need no printer simulator.
        e.imprimeTesteira = !porta.isEmpty();
        e.idLayoutImpressao = 9401;
        e.portaImpressora = porta;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = numero;
        e.idLinhaProducao = 16001;
        e.idTabelaPcp = 16001;
        e.idItemTabelaPcp = 16011;
        e.sequencialProduto = 16001;
        e.codigoProduto = QStringLiteral("16001");
        e.qtdPC = 10;
        // The weight shows up in two forms later on: as 12.500 in the entry's peso column, and as
        // 12500g in the text of the automatic production row.
        e.pesoLiquido = 12.5L;
        e.dataProducao = momento(0, 14);
        e.dataValidade = momento(30, 10);
        e.dataImpressa = momento(0, 15);
        e.idIdioma = 14;
        e.tipoMovimento = 1;
        e.especieMovimento = QStringLiteral("PRD");
        e.idParametroLote = 16001;
        e.nomeTerminal = QStringLiteral("DEMO01");
        return e;
    }

    // The column goes into the SQL text as it is, so an expression works too, such as
    // reprocessamento || '/' || cancelado, which reads as 1/1 or 0/0. The box number is bound as a
    // parameter. A NULL column comes back as the word null, so a test can expect it like any other
    // value.
    static QString entrada(const QString &numero, const QString &coluna)
    {
        return db->value(QStringLiteral("SELECT coalesce(CAST(%1 AS text), 'null') FROM tavro_pcp.lote_entrada "
                                        "WHERE numero_caixa = ?").arg(coluna),
                         {numero})
            .toString();
    }
    // The aggregate yields a row even when no entry matches, and coalesce turns that into 0. A
    // result of 0 therefore means that the box has no entry, and the undo tests rely on it. If
    // several entries carry the number, the highest id is returned.
    static qint64 idEntrada(const QString &numero)
    {
        return db->value(QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada "
                                        "WHERE numero_caixa = ?"), {numero}).toLongLong();
    }
    // The last entry id drawn so far: the job's entries come after it.
    static qint64 ultimaEntrada()
    {
        // Reads the sequence without drawing from it. PostgreSQL does not give sequence values
        // back on a rollback or a delete, so the value moves on even when an entry is undone.
        // Tests take it before the job and then look at ids above it and below 990000, which
        // leaves out the replaced boxes inserted by hand with ids such as 990301.
        return db->value(QStringLiteral("SELECT last_value FROM tavro_pcp.sq_lote_entrada")).toLongLong();
    }
    // The % signs are LIKE wildcards: the first stands for the entry's id, which the test does not
    // know, and the last for the reason that follows. The closing bracket after the number keeps
    // ERR-1 from also matching ERR-10.
    static QStringList cancelamentos(const QString &numero)
    {
        return db->column(QStringLiteral("SELECT mensagem_erro FROM tavro_pcp.producao_automatica "
                                         "WHERE mensagem_erro LIKE ? ORDER BY id_producao_automatica"),
                          {QStringLiteral("Lote Entrada % (caixa %1) cancelado%").arg(numero)});
    }
    // Returns what follows the first marker, up to the end of the message: a row ending in
    // "etiqueta não impressa: 04-Falha na impressão" gives "04-Falha na impressão". Without the
    // marker the result is empty, so a comparison with an expected reason fails.
    static QString motivo(const QString &mensagem)
    {
        return mensagem.section(QStringLiteral("etiqueta não impressa: "), 1);
    }
    // Lists every position that holds the box, so a box placed twice would show as two ids and
    // fail the comparison. With no position string_agg gives NULL, which becomes none. An entry id
    // of 0 also reads as none, so this result alone does not prove that the box was recorded.
    static QString posicao(qint64 idLoteEntrada)
    {
        return db->value(QStringLiteral("SELECT coalesce(string_agg(id_item_prateleira::text, ','), 'none') "
                                        "FROM tavro_pcp.item_prateleira WHERE id_lote_entrada = ?"),
                         {idLoteEntrada})
            .toString();
    }

    // The box that a reprocessed box replaces (recorded on line 16001, one of the login's), with
    // another station's movement of it today.
    static void caixaSubstituida(int id)
    {
        // The id also forms the box number: 990301 becomes OLD-990301. Ids are chosen above 990000
        // so that the tests' range queries over new entries pass them by. Quantity is left unset,
        // while the weight of 9.5 reappears in the outgoing movement that the job writes.
        db->exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                                "sequencial_produto, peso, tipo_movimento, especie_movimento, reprocessamento, cancelado, "
                                "id_linha_producao) "
                                "VALUES (?, ?, current_date::timestamp, 16001, 9.5, 1, 'PRD', 0, 0, 16001)"),
                 {id, QStringLiteral("OLD-%1").arg(id)});
        // The movement gets a predictable id, 90000000 plus the box's id, so 990302 gives
        // 90990302. The undo test uses it to tell this incoming movement ('E'), which must
        // survive, from the outgoing one ('S') that the job adds and has to take back.
        db->exec(QStringLiteral("INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
                                "entrada_saida, data_criacao) VALUES (?, ?, 'E', localtimestamp(0))"),
                 {90000000 + id, id});
    }
};

} // namespace

TEST_F(LabelRecords, TheBoxIsRecordedWithEveryColumnAndItsCompanions)
{
    PrinterSimulator printer;
    TConjuntoDados internas(QStringLiteral("SELECT id_etiqueta_interna AS \"ID\" FROM tavro_pcp.etiqueta_interna "
                                           "WHERE id_etiqueta_interna IN (16001, 16002)"));
    // The data set is opened before the job gets it, as a caller's would be. The test later checks
    // that it is still open once the job is done with it.
    internas.Abre();
    TEtiqueta e = caixa(QStringLiteral("GRV-1"), printer.portName());
    e.geraProducaoAutomatica = true;
    e.Q_EtiquetaInterna = &internas;
    // Reading, pieces and net weight end up joined in one text: 000016001, then 5 pieces padded to
    // 05, then 12.5 kg as 12500 grams, giving 000016001%05%12500g.
    e.PreEtiquetasLeitura = QStringLiteral("000016001");
    e.PreEtiquetaQtdePecas = 5;
    e.PreEtiquetaID = 1600001;
    e.tipoEmbalagem = 1;
    e.tara = 1.2L;
    e.taraEmbalagem = 0.2L;
    e.taraCaixa = 1;
    e.dataAbate = QDate::currentDate().addDays(-1);
    e.sexo = QStringLiteral("M");
    e.codigoSif = QStringLiteral("1234");
    e.idLocalProducao = 7;
    e.idOrdemVenda = 1;
    e.idProcesso = 3;
    e.agruparProcesso = QStringLiteral("G1");
    e.utilizaProcessoProducao = true;
    e.qtdeVara = 2;
    e.taraTotalVara = 0.4;
    e.pesoRecipiente = 0.3;
    e.idRastreioOrigem = 16001;
    auto c = run(e);
    EXPECT_TRUE(c->EtiquetaImpressa());
    ASSERT_TRUE(printer.waitForJobs(1));

    const QString hoje = QDate::currentDate().toString(Qt::ISODate);
    const qint64 id = idEntrada(QStringLiteral("GRV-1"));
    // Stops here when there is no entry, since the column comparisons and the lookups by id below
    // would then only repeat that one failure.
    ASSERT_GT(id, 0);
    // The values are compared as PostgreSQL prints them as text, so the scale of a numeric column
    // is part of the expectation: a quantity of 10 must read 10.000. Columns that the box leaves
    // unset are listed as null, which also catches a value written to the wrong column.
    const std::pair<const char *, QString> colunas[] = {
        {"data_producao", hoje + " 00:00:00"},
        {"sequencial_produto", "16001"},
        {"peso", "12.500"},
        {"tipo_movimento", "1"},
        {"especie_movimento", "PRD"},
        {"id_parametro_lote", "16001"},
        {"data_validade", QDate::currentDate().addDays(30).toString(Qt::ISODate) + " 00:00:00"},
        {"quantidade", "10.000"},
        {"tipo_embalagem", "1"},
        {"tara_total", "1.200"},
        {"reimpressao", "0"},
        {"producao", "1"},
        {"reprocessamento", "0"},
        {"tara_embalagem", "0.200"},
        {"tara_caixa", "1.000"},
        {"id_tabela_pcp", "16001"},
        {"id_idioma", "14"},
        {"id_item_tabela_pcp", "16011"},
        {"data_impressa", hoje + " 00:00:00"},
        {"data_abate", QDate::currentDate().addDays(-1).toString(Qt::ISODate) + " 00:00:00"},
        {"id_lote_anterior", "null"},
        {"data_congelamento", "null"},
        {"sexo", "M"},
        {"codigo_sif", "1234"},
        {"id_local_producao", "7"},
        {"id_linha_producao", "16001"},
        {"id_ordem_venda", "1"},
        {"id_pallet", "null"},
        {"nome_terminal", "DEMO01"},
        {"peso_padrao_real", "null"},
        {"id_processo", "3"},
        {"agruparprocesso", "G1"},
        {"utiliza_processo_producao", "1"},
        {"qtde_vara", "2.000"},
        {"id_recipiente_industrial", "null"},
        {"tara_total_vara", "0.400"},
        {"peso_recipiente", "0.300"},
        {"id_recepcao_origem", "null"},
        {"id_rastreio_origem", "16001"},
    };
    for (const auto &[coluna, esperado] : colunas)
        EXPECT_EQ(entrada(QStringLiteral("GRV-1"), QString::fromLatin1(coluna)), esperado) << coluna;

    // the internal labels point at it, and the caller's data set was reopened
    EXPECT_EQ(db->column(QStringLiteral("SELECT coalesce(id_lote_entrada, 0) FROM tavro_pcp.etiqueta_interna "
                                        "WHERE id_etiqueta_interna IN (16001, 16002) ORDER BY 1")),
              (QStringList{QString::number(id), QString::number(id)}));
    EXPECT_TRUE(internas.Ativo());
    // the automatic production row: the reading, the pieces in two digits and the grams
    EXPECT_EQ(db->column(QStringLiteral("SELECT concat_ws('|', id_linha_producao, id_pre_etiqueta, id_tabela_pcp, "
                                        "string_plc, mensagem_erro, origem_automatica, data_producao::date = current_date, "
                                        "usuario_criacao IS NOT NULL) FROM tavro_pcp.producao_automatica "
                                        "WHERE id_lote_entrada = ?"),
                         {id}),
              QStringList{QStringLiteral("16001|1600001|16001|000016001%05%12500g|Gerado Lote Entrada (Saída de Produção)"
                                         "|0|t|t")});

    // without recording the box there is no automatic production row either
    const qint64 antes = db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica")).toLongLong();
    // A row written without an entry would have no entry id to search by, so the test compares the
    // count of the whole table before and after the job.
    TEtiqueta semEntrada = caixa(QStringLiteral("GRV-2"));
    semEntrada.geraLoteEntrada = false;
    semEntrada.geraProducaoAutomatica = true;
    run(semEntrada);
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica")).toLongLong(), antes);
    EXPECT_EQ(idEntrada(QStringLiteral("GRV-2")), 0);
}

TEST_F(LabelRecords, APrintedReprocessedBoxKeepsItsShelfLotsAndTheRetirement)
{
    caixaSubstituida(990301);
    PrinterSimulator printer;
    TEtiqueta e = caixa(QStringLiteral("REP-1"), printer.portName());
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 990301;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.atualizaLoteAbate = 1;
    // Lot 16002 is listed twice on purpose. Its shares are added up into one row, 1 + 2 = 3.000,
    // next to 2.000 for lot 16001.
    e.listaLoteAbate = std::make_shared<TListaLoteAbate>(TListaLoteAbate{{16001, 2}, {16002, 1}, {16002, 2}});
    auto c = run(e);
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();

    const qint64 id = idEntrada(QStringLiteral("REP-1"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(entrada(QStringLiteral("REP-1"), QStringLiteral("id_lote_anterior")), QStringLiteral("990301"));
    EXPECT_EQ(posicao(id), QStringLiteral("16001"));
    EXPECT_EQ(db->column(QStringLiteral("SELECT id_lote_abate || ':' || quantidade_peca FROM tavro_pcp.lote_entrada_lote_abate "
                                        "WHERE id_lote_entrada = ? ORDER BY id_lote_abate"), {id}),
              (QStringList{"16001:2.000", "16002:3.000"}));
    // the replaced box left stock: flagged, with one outgoing movement from the material's warehouse
    EXPECT_EQ(entrada(QStringLiteral("OLD-990301"), QStringLiteral("reprocessamento || '/' || cancelado")), QStringLiteral("1/1"));
    // The filter on 'S' leaves out the incoming movement that caixaSubstituida() inserted.
    // Product, number and weight are those of the replaced box, and the quantity is 0.000 because
    // that box was inserted without one.
    EXPECT_EQ(db->column(QStringLiteral("SELECT concat_ws('|', sequencial_produto, codigo_almoxarifado, numero_caixa, peso, "
                                        "id_lote_entrada_origem, tipo_movimento, especie_movimento, entrada_saida, quantidade) "
                                        "FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = 990301 "
                                        "AND entrada_saida = 'S'")),
              QStringList{QStringLiteral("16001|1|OLD-990301|9.500|990301|1|PRD|S|0.000")});
}

TEST_F(LabelRecords, AFailedPrintUndoesEveryWriteOfTheJobWithItsReason)
{
    caixaSubstituida(990302);
    TConjuntoDados internas(QStringLiteral("SELECT id_etiqueta_interna AS \"ID\" FROM tavro_pcp.etiqueta_interna "
                                           "WHERE id_etiqueta_interna = 16001"));
    internas.Abre();
    PrinterSimulator printer;
    // The box is recorded before the printer is tried, so a refused connection makes the job take
    // back writes that were already made. Every companion write is switched on below to have all
    // of them undone in one run.
    printer.command(QStringLiteral("refuse"));
    const qint64 antes = ultimaEntrada();

    TEtiqueta e = caixa(QStringLiteral("FAL-1"), printer.portName());
    e.geraProducaoAutomatica = true;
    e.Q_EtiquetaInterna = &internas;
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 990302;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("A");
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = std::make_shared<TListaLoteAbate>(TListaLoteAbate{{16001, 4}});
    auto c = run(e);
    EXPECT_FALSE(c->EtiquetaImpressa());
    EXPECT_EQ(capture->messageTexts(),
              QStringList{QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(printer.portName())});

    // the entry is gone, with one cancellation row naming the reason
    EXPECT_EQ(idEntrada(QStringLiteral("FAL-1")), 0);
    const QStringList linhas = cancelamentos(QStringLiteral("FAL-1"));
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(motivo(linhas.at(0)), QStringLiteral("04-Falha na impressão"));
    // its companions were released or removed
    for (const char *sql : {"SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada > ? AND id_lote_entrada < 990000",
                            "SELECT count(*) FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada > ? AND id_lote_entrada < 990000",
                            "SELECT count(*) FROM tavro_pcp.etiqueta_interna WHERE id_lote_entrada > ? AND id_lote_entrada < 990000",
                            "SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_lote_entrada > ? AND id_lote_entrada < 990000",
                            "SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada > ? AND id_lote_entrada < 990000"})
        EXPECT_EQ(db->value(QString::fromLatin1(sql), {antes}).toInt(), 0) << sql;
    // The automatic production row is not deleted with the entry. It stays with its text but loses
    // its link to the entry, which is why it is looked for by message and a NULL id. The
    // cancellation row is in the same table, and the message filter keeps it out of the count.
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_lote_entrada IS NULL "
                                       "AND mensagem_erro = 'Gerado Lote Entrada (Saída de Produção)' AND string_plc IS NOT NULL"))
                  .toInt(),
              1);
    // the replaced box is active again and keeps only the other station's movement
    EXPECT_EQ(entrada(QStringLiteral("OLD-990302"), QStringLiteral("reprocessamento || '/' || cancelado")), QStringLiteral("0/0"));
    // Only 90000000 + 990302 is left, so the outgoing movement of the failed job was removed and
    // the other station's was not touched.
    EXPECT_EQ(db->column(QStringLiteral("SELECT id_conta_corrente_lote FROM tavro_pcp.conta_corrente_lote "
                                        "WHERE id_lote_entrada = 990302")),
              QStringList{QStringLiteral("90990302")});
}

TEST_F(LabelRecords, RecordingAndShelfFailuresUndoWithTheirReasons)
{
    PrinterSimulator printer;
    // The query returns the text x where an id is expected, so the failure comes from converting
    // the parameter, with the parameter's name in the message.
    TConjuntoDados internaRuim(QStringLiteral("SELECT 'x'::varchar AS \"ID\""));
    internaRuim.Abre();
    // a shelf that refuses boxes, as a database error would
    db->exec(QStringLiteral("CREATE FUNCTION pg_temp.recusa_prateleira() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$ BEGIN RAISE EXCEPTION 'prateleira bloqueada'; END $$"));
    const struct {
        const char *nome;
        std::function<void(TEtiqueta &)> ajusta;
        QString mensagem; // shown to the operator (font 12); empty: none
        QString motivo;
        // True where the failure does not stop the job, so that both copies print. It selects
        // between the two groups of checks at the end of the loop.
        bool impressa;
    } casos[] = {
        {"an internal label that is no number", [&](TEtiqueta &e) { e.Q_EtiquetaInterna = &internaRuim; },
         QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rValor x inválido para o parâmetro ID"),
         QStringLiteral("05-Problemas ao gerar Etiqueta Testeira! \rValor x inválido para o parâmetro ID"), false},
        {"a slaughter lot that is no number",
         [](TEtiqueta &e) {
             e.atualizaLoteAbate = 1;
             e.listaLoteAbate = std::make_shared<TListaLoteAbate>(TListaLoteAbate{{16001, 1}, {QStringLiteral("L-x"), 1}});
         },
         QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rValor L-x inválido para o parâmetro id_lote_abate"),
         QStringLiteral("06-Problemas ao gerar Etiqueta Testeira! \rValor L-x inválido para o parâmetro id_lote_abate"), false},
        {"a shelf that refuses the box",
         [](TEtiqueta &e) {
             e.atualizaPrateleira = true;
             e.tipoPrateleira = QStringLiteral("P");
             // Created inside the case so that the cases before it run without it. The WHEN
             // condition lets updates to NULL through: positions can still be freed, and just the
             // placing of a box is refused.
             db->exec(QStringLiteral("CREATE TRIGGER recusa BEFORE UPDATE ON tavro_pcp.item_prateleira FOR EACH ROW "
                                     "WHEN (NEW.id_lote_entrada IS NOT NULL) EXECUTE FUNCTION pg_temp.recusa_prateleira()"));
         },
         QString(), QStringLiteral("01-"), true},
    };
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        capture->messages.clear();
        const QString numero = QStringLiteral("ERR-%1").arg(++n);
        TEtiqueta e = caixa(numero, printer.portName());
        e.qtdEtiquetas = 2; // a recording failure ends the job: no second label
        c.ajusta(e);
        const qint64 antes = ultimaEntrada();
        // One simulator serves all cases and its list of jobs keeps growing, so each case measures
        // against the count before its own run.
        const int impressas = printer.jobs().size();
        auto conclusao = run(e);
        // Dropped directly after the job, before any assertion can leave the test, because the
        // table outlives it and later placements would be refused too. IF EXISTS covers the cases
        // that create no trigger.
        db->exec(QStringLiteral("DROP TRIGGER IF EXISTS recusa ON tavro_pcp.item_prateleira"));

        if (c.mensagem.isEmpty()) {
            EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
        } else {
            ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
            EXPECT_EQ(capture->messages.at(0).text, c.mensagem);
            EXPECT_EQ(capture->messages.at(0).fontSize, 12);
            EXPECT_TRUE(capture->messages.at(0).errorSound);
        }
        const QStringList linhas = cancelamentos(numero);
        ASSERT_EQ(linhas.size(), 1);
        // Compared as a prefix because the shelf case gives just 01- here: the rest is database
        // error text, of which only the raised message is checked further down.
        EXPECT_TRUE(motivo(linhas.at(0)).startsWith(c.motivo)) << motivo(linhas.at(0)).toStdString();
        EXPECT_EQ(idEntrada(numero), 0);
        EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.etiqueta_interna WHERE id_lote_entrada > ? AND id_lote_entrada < 990000"), {antes})
                      .toInt(),
                  0);
        if (c.impressa) {
            // the shelf's failure is silent and the job goes on: both labels printed
            ASSERT_TRUE(printer.waitForJobs(impressas + 2));
            EXPECT_TRUE(motivo(linhas.at(0)).contains(QStringLiteral("prateleira bloqueada")));
            EXPECT_EQ(conclusao->EtiquetasProcessadas(), 2);
        } else {
            EXPECT_EQ(printer.jobs().size(), impressas);
            // Two copies were asked for. A recording failure counts the first one as processed and
            // ends the job there, whereas the shelf failure above still reaches 2.
            EXPECT_EQ(conclusao->EtiquetasProcessadas(), 1);
        }
    }
}

TEST_F(LabelRecords, ShelvesFillInTheirOrder)
{
    // product shelves 1 and 2 of corridor A: the row advances on shelf 1 until its last position
    // is taken, then the gaps are filled shelf by shelf; a full set of shelves places nothing
    QStringList posicoes;
    // Seven boxes meet six positions, 16001 to 16003 on shelf 1 and 16011 to 16013 on shelf 2. The
    // seventh is still recorded but gets no position, and no message is shown for it.
    for (int i = 1; i <= 7; ++i) {
        const QString numero = QStringLiteral("PRT-%1").arg(i);
        TEtiqueta e = caixa(numero);
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        run(e);
        posicoes << posicao(idEntrada(numero));
    }
    EXPECT_EQ(posicoes, (QStringList{"16001", "16002", "16003", "16011", "16012", "16013", "none"}));

    // a freed gap on shelf 2 is filled before anything else
    db->exec(QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL WHERE id_item_prateleira = 16012"));
    // The loop left all the other positions of these shelves taken, so 16012 is the one place this
    // box can go.
    TEtiqueta lacuna = caixa(QStringLiteral("PRT-8"));
    lacuna.atualizaPrateleira = true;
    lacuna.tipoPrateleira = QStringLiteral("P");
    run(lacuna);
    EXPECT_EQ(posicao(idEntrada(QStringLiteral("PRT-8"))), QStringLiteral("16012"));

    // loose shelves, and a kind that is neither
    const std::pair<const char *, QString> tipos[] = {{"A", "16021"}, {"X", "none"}, {"", "none"}};
    // An unknown or empty kind is no error: the box is recorded without a position. The kind is
    // part of the box number, so the three boxes stay apart, the last one being PRT- with nothing
    // after it.
    for (const auto &[tipo, esperado] : tipos) {
        const QString numero = QStringLiteral("PRT-%1").arg(QString::fromLatin1(tipo));
        TEtiqueta e = caixa(numero);
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QString::fromLatin1(tipo);
        run(e);
        EXPECT_EQ(posicao(idEntrada(numero)), esperado) << tipo;
    }
    EXPECT_TRUE(capture->messages.isEmpty());
}

// Placements on one kind of shelf are serialised by a PostgreSQL advisory lock. This test takes
// that same lock first, so its key text must stay equal to the one the jobs use. The lock belongs
// to the session and lasts until it is released. It can hold the jobs back because they work on
// other connections, as a session does not wait for its own lock.
TEST_F(LabelRecords, JobsOfTwoStationsAtOnceNeverShareAShelfPosition)
{
    // The loose shelf's placements are held at the database until three jobs (spooler jobs: no
    // port lock between them) all wait there, then let go at once.
    db->exec(QStringLiteral("SELECT pg_advisory_lock(hashtextextended('tavro_pcp.prateleira/A/', 0))"));
    std::vector<std::shared_ptr<TConclusaoEtiqueta>> jobs;
    for (int i = 1; i <= 3; ++i) {
        TEtiqueta e = caixa(QStringLiteral("CON-%1").arg(i));
        e.usaSpoolImpressora = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("A");
        // The call returns while the job is still running, so three jobs can be under way
        // together. The returned objects are kept to wait for each job later.
        jobs.push_back(TGeraEtiquetaTesteira::CriarEtq(e, false));
    }
    // Counts requests for advisory locks that are still waiting. The view covers the whole server,
    // hence the filter on the current database. Reaching 3 shows that all jobs got as far as the
    // shelf, without relying on a fixed delay.
    const bool esperando = waitUntil([] {
        return db->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                            "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")).toInt() == 3;
    });
    // Released before the result is asserted. If the assertion came first and failed, the test
    // would leave with the lock held and the jobs still waiting for it.
    db->exec(QStringLiteral("SELECT pg_advisory_unlock(hashtextextended('tavro_pcp.prateleira/A/', 0))"));
    ASSERT_TRUE(esperando) << "the jobs never met at the shelf";
    for (const auto &j : jobs)
        ASSERT_TRUE(j->AguardaComEventos(std::chrono::seconds(60)));

    QStringList posicoes;
    for (int i = 1; i <= 3; ++i)
        posicoes << posicao(idEntrada(QStringLiteral("CON-%1").arg(i)));
    // The order in which the waiting jobs obtain the lock is not what is tested, so the positions
    // are sorted. Three different ids prove that no two jobs chose the same free position.
    posicoes.sort();
    EXPECT_EQ(posicoes, (QStringList{"16021", "16022", "16023"}));
}

TEST_F(LabelRecords, SlaughterLotsAreBookedWithTheFirstCopyOnly)
{
    TEtiqueta e = caixa(QStringLiteral("LOT-1"));
    e.qtdEtiquetas = 2;
    e.atualizaLoteAbate = 1;
    // With two copies the job writes two entries, but 4 and 6 pieces must be booked once, on the
    // first entry. Booking them with each copy would double the lots to 8 and 12.
    e.listaLoteAbate = std::make_shared<TListaLoteAbate>(TListaLoteAbate{{16001, 4}, {16002, 6}});
    const qint64 antes = ultimaEntrada();
    auto c = run(e);
    EXPECT_EQ(c->EtiquetasProcessadas(), 2);
    const QStringList entradas = db->column(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada "
                                                           "WHERE id_lote_entrada > ? AND id_lote_entrada < 990000 ORDER BY 1"), {antes});
    ASSERT_EQ(entradas.size(), 2);
    EXPECT_EQ(db->column(QStringLiteral("SELECT id_lote_entrada || ':' || id_lote_abate || ':' || quantidade_peca "
                                        "FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada > ? AND id_lote_entrada < 990000 ORDER BY 1"), {antes}),
              (QStringList{entradas.at(0) + ":16001:4.000", entradas.at(0) + ":16002:6.000"}));
    // Looking the box up by its number leads to the first entry, the one that carries the
    // slaughter lots.
    EXPECT_EQ(entrada(QStringLiteral("LOT-1"), QStringLiteral("id_lote_entrada")), entradas.at(0));
}

TEST_F(LabelRecords, TheSlaughterRecordIsMarkedAsPrintedOrAsASecondCopy)
{
    PrinterSimulator printer;
    const auto marcas = [](const char *crachas) {
        // Each record becomes badge:printed:second copy:user set, so 7001A:1:0:false is printed
        // once with no second copy. A boolean joined with || reads true or false, unlike the t and
        // f that concat_ws gives in the first test.
        return db->column(QStringLiteral("SELECT cracha || ':' || coalesce(imprimiu, 0) || ':' || coalesce(segunda_via, 0) || ':' "
                                         "|| (usuario_segunda_via IS NOT NULL) FROM tavro_pec.registro_abate "
                                         "WHERE cracha = ANY (string_to_array(?, ',')) ORDER BY cracha"),
                          {QString::fromLatin1(crachas)});
    };
    const auto imprime = [&](const char *cracha, bool segundaVia) {
        TEtiqueta e = caixa(QStringLiteral("ABT-%1").arg(QString::fromLatin1(cracha)), printer.portName());
        // No entry is recorded here, so the marks on the slaughter record can be checked apart
        // from the box. The outcome returned is whether the label was printed.
        e.geraLoteEntrada = false;
        e.setaImpressaoClassificacaoFinalRastreabilidade = true;
        e.cracha = QString::fromLatin1(cracha);
        e.dataAbate = QDate::currentDate();
        e.codigoEmpresa = 1;
        e.seta2ViaImpressa = segundaVia;
        return run(e)->EtiquetaImpressa();
    };
    // the first four characters of the badge count
    EXPECT_TRUE(imprime("7001Z", false));
    // Badge 7001Z does not exist as such: its first four characters, 7001, select both 7001A and
    // 7001B, so both halves are marked by one label.
    EXPECT_EQ(marcas("7001A,7001B"), (QStringList{"7001A:1:0:false", "7001B:1:0:false"}));
    EXPECT_TRUE(imprime("7001", true));
    EXPECT_EQ(marcas("7001A,7001B"), (QStringList{"7001A:1:1:true", "7001B:1:1:true"}));
    // a second copy of a record never printed marks it printed, not as a second copy
    EXPECT_TRUE(imprime("6001", true));
    EXPECT_EQ(marcas("6001"), QStringList{"6001:1:0:false"});
    // No label above named these two badges, so they must keep the marks they had. 7002 in
    // particular shows that 7001 did not match its neighbour.
    EXPECT_EQ(marcas("6002,7002"), (QStringList{"6002:0:0:false", "7002:1:0:false"}));
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
}

TEST_F(LabelRecords, ATemplateLabelThatFailsAfterRecordingUndoesTheBoxToo)
{
    // This layout carries its label as a template in which <<C>> stands for the query's column C,
    // so it needs no field definitions like those of 9401.
    layout(9402, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"C\""), 1, 1, QStringLiteral("^XA<<C>>^XZ"));
    PrinterSimulator printer;
    printer.command(QStringLiteral("refuse"));
    TEtiqueta e = caixa(QStringLiteral("ZPL-1"), printer.portName());
    e.idLayoutImpressao = 9402;
    auto c = run(e);
    EXPECT_FALSE(c->EtiquetaImpressa());
    EXPECT_EQ(capture->messages.size(), 1);
    EXPECT_EQ(idEntrada(QStringLiteral("ZPL-1")), 0);
    const QStringList linhas = cancelamentos(QStringLiteral("ZPL-1"));
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(motivo(linhas.at(0)), QStringLiteral("04-Falha na impressão"));

    // printed: the box stays
    printer.command(QStringLiteral("accept"));
    // The same box is sent again under a new number, so the entry found afterwards cannot be
    // confused with the cancelled ZPL-1.
    e.numeroCaixa = QStringLiteral("ZPL-2");
    EXPECT_TRUE(run(e)->EtiquetaImpressa());
    EXPECT_GT(idEntrada(QStringLiteral("ZPL-2")), 0);
}

TEST_F(LabelRecords, ALabelThatFailsItsChecksWritesNothing)
{
    PrinterSimulator printer;
    TEtiqueta e = caixa(QStringLiteral("CHK-1"), printer.portName());
    e.validaTesteira = true;
    e.idItemTabelaPcp = 16012; // paused
    e.numeroLote = 16001;
    e.dataValidade = momento(30, 0);
    e.geraProducaoAutomatica = true;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = std::make_shared<TListaLoteAbate>(TListaLoteAbate{{16001, 1}});
    const qint64 antes = ultimaEntrada();
    auto c = run(e);
    EXPECT_FALSE(c->RetornoValidacaoTesteira());
    EXPECT_EQ(capture->messageTexts(), QStringList{QStringLiteral("Item em Pausa!")});
    // Stronger than looking for missing rows: an entry that was written and then undone would have
    // moved the sequence, so an equal value shows that the checks come before any recording.
    EXPECT_EQ(ultimaEntrada(), antes) << "no entry id was even drawn";
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL "
                                       "AND id_item_prateleira BETWEEN 16000 AND 16999")).toInt(),
              0);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(LabelRecords, TheBoxThatConcludesAGenericOrdersItemIsRecordedBeforeTheItemCloses)
{
    // item 16021 of the generic order 16002: 100 kg + 10 % planned, 105 kg boxed; 6 kg pass it
    TEtiqueta e = caixa(QStringLiteral("GEN-1"));
    e.validaTesteira = true;
    e.origemProcessoLinha = QStringLiteral("D");
    e.operacaoProcessoTela = QStringLiteral("P");
    e.unidadeMedidaProduto = QStringLiteral("KG");
    e.numeroLote = 16001;
    e.dataValidade = momento(30, 0);
    e.OrdemProducaoGenerica = true;
    e.idTabelaPcp = 16002;
    e.idItemTabelaPcp = 16021;
    // The limit is 100 kg + 10 % = 110 kg. With 105 kg already boxed, these 6 kg make 111 kg,
    // which passes the limit and closes the item with status C. The box must still be recorded
    // against that item.
    e.pesoLiquido = 6;
    auto c = run(e);
    EXPECT_TRUE(c->RetornoValidacaoTesteira()) << capture->messageTexts().join('|').toStdString();
    EXPECT_NE(idEntrada(QStringLiteral("GEN-1")), 0) << "the box that concludes the item is in stock";
    EXPECT_EQ(entrada(QStringLiteral("GEN-1"), QStringLiteral("id_item_tabela_pcp")), QStringLiteral("16021"));
    EXPECT_EQ(db->value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 16021"))
                  .toString(),
              QStringLiteral("C"));
}

TEST_F(LabelRecords, ALabelWithoutDataOrWithAPrintErrorUndoesTheBoxOnce)
{
    // WHERE false makes a valid query without rows, the case of a label that has no data. The
    // field is defined all the same, so the missing data is the only fault.
    layout(9403, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"C\" WHERE false"));
    campo(registro(9403, 1, 0), 1, QStringLiteral("V"), QStringLiteral("C"));
    // Dividing by zero makes the database reject the query, so this layout ends in an error and
    // not in an empty result, and takes the other message and prefix.
    layout(9404, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"C\" WHERE 1 / 0 = 1"));
    campo(registro(9404, 1, 0), 1, QStringLiteral("V"), QStringLiteral("C"));
    PrinterSimulator printer;
    const struct {
        double layout;
        const char *numero;
        QString inicio; // the operator's message starts so, and the reason is its prefix + it
        const char *prefixo;
        int fonte;
    } casos[] = {
        {9403, "DAD-1", QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (9403) ! Parametros: "
                                       "NUMERO_CAIXA = DAD-1\rTotal parametros: 1"), "02-", 20},
        {9404, "DAD-2", QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r9404 - Layout de teste 9404!\r\r"),
         "03-", 9},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.prefixo);
        capture->messages.clear();
        const QString numero = QString::fromLatin1(c.numero);
        TEtiqueta e = caixa(numero, printer.portName());
        e.idLayoutImpressao = c.layout;
        EXPECT_FALSE(run(e)->EtiquetaImpressa());
        ASSERT_FALSE(capture->messages.isEmpty());
        // The first message is the one that matters: more may follow, but the cancellation has to
        // carry the first reason.
        const QString mensagem = capture->messages.at(0).text;
        EXPECT_TRUE(mensagem.startsWith(c.inicio)) << mensagem.toStdString();
        EXPECT_EQ(capture->messages.at(0).fontSize, c.fonte);
        EXPECT_EQ(idEntrada(numero), 0);
        // then no label file reaches the port either: still one cancellation, with the first reason
        const QStringList linhas = cancelamentos(numero);
        ASSERT_EQ(linhas.size(), 1);
        // The stored reason is the prefix plus the complete text shown to the operator, so for
        // DAD-1 it is 02- followed by the whole message. The beginning checked above is just the
        // part that is known in advance.
        EXPECT_EQ(motivo(linhas.at(0)), QString::fromLatin1(c.prefixo) + mensagem);
    }
    EXPECT_TRUE(printer.jobs().isEmpty());
}
