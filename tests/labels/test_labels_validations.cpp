// The checks a label job runs before it records and prints its box: one message per failed
// label (text, font size, error sound), the order of the checks, the branches of the line's
// origin and the screen's operation, the closing of a generic order's item, the remaining
// pieces of an order item and the traced raw material's balance.

#include "label_db_fixture.h"
#include "labels/valida_etiqueta.h"

#include <QDate>

using namespace tavro::labels;
using tavro::test::LabelDatabaseTest;

namespace {

// Each test is a table of cases handed to verifica, which starts every case from caixa(), a box
// that passes. A case changes only what it is about, so an expected message can be traced to that
// change. Suite set-up gives order 16001 the start row that the yield cases need.
class LabelValidations : public LabelDatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        // The base set-up runs first because the insert below goes through the fixture's db.
        LabelDatabaseTest::SetUpTestSuite();
        // This is a static setting shared by every test in the process, so TearDownTestSuite has
        // to set it again.
        TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(0));
        // order 16001 was started by production control; 16003 was not
        db->exec(QStringLiteral("INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio, situacao) "
                                "VALUES (16001, localtimestamp(0) - interval '1 hour', 'S')"));
    }
    static void TearDownTestSuite()
    {
        // The 800 ms is written out here, not saved from before set-up, so suites that run later
        // in the same process get exactly this number.
        TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(800));
        LabelDatabaseTest::TearDownTestSuite();
    }

    // Midnight is deliberate: dia(0) already lies in the past during the day, which the "expiring
    // today" case relies on. dataCurta takes the same offset and gives the text the messages show,
    // so dia(31) in a case pairs with dataCurta(31) in its message.
    static TDateTime dia(int dias) { return TDateTimeDeDataHora(QDateTime(QDate::currentDate().addDays(dias), QTime(0, 0))); }
    static QString dataCurta(int dias) { return QDate::currentDate().addDays(dias).toString(QStringLiteral("dd/MM/yyyy")); }

    // A box of order 16001's running item that passes every check; nothing is printed.
    static TEtiqueta caixa()
    {
        TEtiqueta e;
        e.validaTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("VAL-1");
        e.idLinhaProducao = 16001;
        // Origin D with operation P is the combination under which the order, lot, product, piece
        // and item checks all run. Origin T, or operation RP or RE, skips them, as a later test
        // shows.
        e.origemProcessoLinha = QStringLiteral("D");
        e.operacaoProcessoTela = QStringLiteral("P");
        e.idTabelaPcp = 16001;
        e.idItemTabelaPcp = 16011;
        e.numeroLote = 16001;
        e.sequencialProduto = 16001;
        e.codigoProduto = QStringLiteral("16001");
        e.unidadeMedidaProduto = QStringLiteral("KG");
        // The limit cases count on these amounts: 10 pieces meet a minimum of 10, and the 12.5 kg
        // below meets a maximum of 12.5 exactly. Changing either one moves those cases off their
        // boundary.
        e.qtdPC = 10;
        e.tara = 1.2L;
        e.pesoLiquido = 12.5L;
        e.dataProducao = dia(0);
        e.dataValidade = dia(30);
        e.idIdioma = 14;
        return e;
    }

    // One row of a table. ajusta receives a fresh box by reference and may overwrite anything in
    // it; nome appears only in the test output.
    struct Caso {
        const char *nome;
        std::function<void(TEtiqueta &)> ajusta;
        QString mensagem; // empty: the label passes
        // Read only when mensagem is set, so passing cases leave it out. A failing case has to
        // give it, or its size is compared with 0.
        int fonte = 0;
    };

    // Runs the cases in order, each on its own box. The database is not put back between them
    // here, so a case that changes a row affects the ones after it.
    void verifica(const std::vector<Caso> &casos)
    {
        for (const Caso &c : casos) {
            // Adds the case's name to every failure reported inside this pass of the loop, since
            // all cases share the same line numbers.
            SCOPED_TRACE(c.nome);
            // The capture outlives a single case; without this, an earlier case's message would
            // break both the empty check and the count of one.
            capture->messages.clear();
            TEtiqueta e = caixa();
            c.ajusta(e);
            auto conclusao = run(e);
            if (c.mensagem.isEmpty()) {
                EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
                EXPECT_TRUE(conclusao->RetornoValidacaoTesteira());
                continue;
            }
            EXPECT_FALSE(conclusao->RetornoValidacaoTesteira());
            // ASSERT rather than EXPECT, because at(0) below needs an entry to exist. When it
            // fails it returns from verifica, and the remaining cases of the table do not run.
            ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
            EXPECT_EQ(capture->messages.at(0).text, c.mensagem);
            EXPECT_EQ(capture->messages.at(0).fontSize, c.fonte);
            EXPECT_TRUE(capture->messages.at(0).errorSound);
        }
    }
};

} // namespace

TEST_F(LabelValidations, OrderLotProductPiecesTareAndWeight)
{
    // The limits are inclusive and each is tried on both sides: 10 pieces pass a minimum of 10 and
    // 9 fail; 20 pass a maximum of 20 and 21 fail; 12.5 kg passes a maximum of 12.5 and 12.501
    // fails. The case below the minimum weight raises the minimum to 13 and keeps the box at 12.5
    // kg. Tare, weight and limit checks each need their own flag, so a tare of -1 passes while
    // validaTara is off.
    verifica({
        {"a good box", [](TEtiqueta &) {}, {}},
        {"unknown order", [](TEtiqueta &e) { e.idTabelaPcp = 99999; },
         QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24},
        {"no order", [](TEtiqueta &e) { e.idTabelaPcp = QVariant(); },
         QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24},
        {"unknown lot", [](TEtiqueta &e) { e.numeroLote = 99999; }, QStringLiteral("Informe o Lote!"), 35},
        {"no product", [](TEtiqueta &e) { e.codigoProduto = QStringLiteral("  "); }, QStringLiteral("Informe o Produto!"), 35},
        {"no pieces", [](TEtiqueta &e) { e.qtdPC = 0; }, QStringLiteral("Informe a Quantidade de Peças!"), 35},
        {"negative tare checked", [](TEtiqueta &e) { e.validaTara = true; e.tara = -0.001L; },
         QStringLiteral("Tara inválida, não pode ser negativa!"), 30},
        {"negative tare unchecked", [](TEtiqueta &e) { e.tara = -1; }, {}},
        {"zero weight checked", [](TEtiqueta &e) { e.validaPeso = true; e.pesoLiquido = 0; },
         QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30},
        {"minimum reached", [](TEtiqueta &e) { e.validaQtdMinima = true; e.qtdPcMinima = 10; }, {}},
        {"below the minimum", [](TEtiqueta &e) { e.validaQtdMinima = true; e.qtdPcMinima = 10; e.qtdPC = 9; },
         QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 10 )"), 20},
        {"maximum reached", [](TEtiqueta &e) { e.validaQtdMaxima = true; e.qtdPcMaxima = 20; e.qtdPC = 20; }, {}},
        {"above the maximum", [](TEtiqueta &e) { e.validaQtdMaxima = true; e.qtdPcMaxima = 20; e.qtdPC = 21; },
         QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 20 )"), 20},
        {"weight at the maximum", [](TEtiqueta &e) { e.validaPesoMinimoMaximo = true; e.pesoMinimo = 5; e.pesoMaximo = 12.5L; }, {}},
        {"weight above the maximum",
         [](TEtiqueta &e) { e.validaPesoMinimoMaximo = true; e.pesoMinimo = 5; e.pesoMaximo = 12.5L; e.pesoLiquido = 12.501L; },
         QStringLiteral("Peso inválido!\rDeve estar entre 5,000 Kg e 12,500 Kg"), 23},
        {"weight below the minimum",
         [](TEtiqueta &e) { e.validaPesoMinimoMaximo = true; e.pesoMinimo = 13; e.pesoMaximo = 20; },
         QStringLiteral("Peso inválido!\rDeve estar entre 13,000 Kg e 20,000 Kg"), 23},
        // the first failure is the only message: no pieces and an expired box
        {"only the first failure", [](TEtiqueta &e) { e.qtdPC = 0; e.dataValidade = dia(-1); },
         QStringLiteral("Informe a Quantidade de Peças!"), 35},
    });
}

TEST_F(LabelValidations, OrderItemStateAndLanguage)
{
    // The manual production message quotes the box's product code and its order, which are both
    // 16001 here. Item 1111 belongs to another product, so the state lookup finds nothing to
    // refuse and the box passes. Language 2 is refused only with validaIdiomaProduto set; the last
    // case uses the same language without the flag.
    verifica({
        {"paused item", [](TEtiqueta &e) { e.idItemTabelaPcp = 16012; }, QStringLiteral("Item em Pausa!"), 35},
        {"concluded item", [](TEtiqueta &e) { e.idItemTabelaPcp = 16013; }, QStringLiteral("Item já concluído!"), 35},
        {"manual production", [](TEtiqueta &e) { e.idItemTabelaPcp = 16014; },
         QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto 16001 e OP 16001 !"),
         18},
        {"item of another product passes", [](TEtiqueta &e) { e.idItemTabelaPcp = 1111; }, {}},
        {"description in English", [](TEtiqueta &e) { e.validaIdiomaProduto = true; e.idIdioma = 1; }, {}},
        {"no description in the language", [](TEtiqueta &e) { e.validaIdiomaProduto = true; e.idIdioma = 2; },
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        // a language that is no number is a value that finds nothing, never part of the statement
        {"language text is only a value",
         [](TEtiqueta &e) { e.validaIdiomaProduto = true; e.idIdioma = QStringLiteral("14 OR 1 = 1"); },
         QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
        {"language unchecked", [](TEtiqueta &e) { e.idIdioma = 2; }, {}},
    });
}

TEST_F(LabelValidations, DatesYieldAndTracedRawMaterial)
{
    // The expected text moves with the calendar, so the receiving order in the test data has to be
    // dated two days before the current day.
    const QString recebida = dataCurta(-2);
    // 100 kg received less 60 kg produced leaves 40 kg: a box of 40 passes and one of 40.01 is
    // refused. The message gives the 60 kg already produced, without the refused box.
    const QString saldoCurto = QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 100,00 Kg, "
                                              "Quantidade Produzida 60,00 Kg. Ordem de Recebimento 16001 de ")
                               + recebida + QStringLiteral(" ID. Rastreio: 16001");
    // The stock horizon is 30 days and its last day is still allowed, so dia(30) passes and
    // dia(31) fails; the message names the refused date first and the latest allowed one second.
    // The unchecked case has a production date of dia(90) and an expiry of dia(30) and still
    // passes, so these checks do not compare the two dates with each other.
    verifica({
        {"production date at the stock horizon", [](TEtiqueta &e) { e.validarDataValidade = true; e.dataProducao = dia(30); }, {}},
        {"production date past the stock horizon",
         [](TEtiqueta &e) { e.validarDataValidade = true; e.dataProducao = dia(31); },
         QStringLiteral("Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de Materiais "
                        "(parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou modifique a data de produção "
                        "na Ordem de Produção.")
             .arg(dataCurta(31), dataCurta(30)),
         20},
        {"horizon unchecked", [](TEtiqueta &e) { e.dataProducao = dia(90); }, {}},
        // an expiry date of today at midnight is past once the day has begun
        {"expiring today", [](TEtiqueta &e) { e.dataValidade = dia(0); },
         QStringLiteral("Data de Validade(%1) inválida!!").arg(dataCurta(0)), 20},
        {"expiring tomorrow", [](TEtiqueta &e) { e.dataValidade = dia(1); }, {}},
        {"order started", [](TEtiqueta &e) { e.utilizaRendimento = true; }, {}},
        {"order not started",
         [](TEtiqueta &e) { e.utilizaRendimento = true; e.operacaoProcessoTela = QStringLiteral("RP"); e.idTabelaPcp = 16003; },
         QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25},
        {"not started, screen RE", [](TEtiqueta &e) {
             // The same unstarted order as the case above, with only the operation changed: RP is
             // refused and RE passes.
             e.utilizaRendimento = true; e.operacaoProcessoTela = QStringLiteral("RE"); e.idTabelaPcp = 16003; }, {}},
        {"not started, not deboning", [](TEtiqueta &e) {
             // Here the operation stays RP and the origin changes from D to M, which is enough for
             // the unstarted order to pass.
             e.utilizaRendimento = true; e.origemProcessoLinha = QStringLiteral("M"); e.idTabelaPcp = 16003;
             e.operacaoProcessoTela = QStringLiteral("RP"); }, {}},
        {"yield parameter", [](TEtiqueta &e) { e.utilizaRendimento = true; e.producao = 1; }, {}},
        {"no yield parameter",
         [](TEtiqueta &e) {
             // RE skips the order and product checks, so product 1 can stand on this order's item
             // and reach the yield check. The case before it has the same two yield settings with
             // product 16001 and passes.
             e.utilizaRendimento = true; e.producao = 1; e.operacaoProcessoTela = QStringLiteral("RE");
             // The blanks around the code are part of the case: the message must show 1001 without
             // them.
             e.sequencialProduto = 1; e.codigoProduto = QStringLiteral(" 1001 ");
         },
         QStringLiteral("Rendimento ativado!!!\rProduto 1001 não possui \"parâmetro de rendimento\" cadastrado.\r"
                        "Processo abortado!"),
         25},
        {"traced balance holds the box", [](TEtiqueta &e) { e.idRastreioOrigem = 16001; e.pesoLiquido = 40; }, {}},
        {"traced balance short", [](TEtiqueta &e) { e.idRastreioOrigem = 16001; e.pesoLiquido = 40.01L; }, saldoCurto, 18},
        {"traced item counted in units", [](TEtiqueta &e) { e.idRastreioOrigem = 16002; e.pesoLiquido = 999; }, {}},
        {"ignored traced item", [](TEtiqueta &e) { e.idRastreioOrigem = 16003; e.pesoLiquido = 999; }, {}},
        {"no traced item", [](TEtiqueta &e) { e.idRastreioOrigem = 0; e.pesoLiquido = 999; }, {}},
    });
}

TEST_F(LabelValidations, OriginTAndOperationRPSkipTheOrderChecks)
{
    // a box that every order, lot, product, piece, tare, weight, item and language check refuses
    const auto recusada = [](TEtiqueta &e) {
        e.idTabelaPcp = 99999;
        e.numeroLote = 99999;
        e.codigoProduto.clear();
        e.qtdPC = 0;
        // The tare, weight and language checks are off in caixa(), so their flags are set along
        // with the bad values; otherwise a pass would not show that the checks were skipped.
        e.validaTara = true;
        e.tara = -1;
        e.validaPeso = true;
        e.pesoLiquido = 0;
        e.idItemTabelaPcp = 16013;
        e.validaIdiomaProduto = true;
        e.idIdioma = 2;
    };
    // Each case calls recusada first and then sets its own fields, and that order matters: the
    // traced balance case needs its 50 kg to replace the weight of 0. recusada leaves the expiry
    // date and the traced item alone, so those two checks, which still run, stay quiet until a
    // case sets them.
    verifica({
        {"T: none of them", [&](TEtiqueta &e) { recusada(e); e.origemProcessoLinha = QStringLiteral("T"); }, {}},
        {"T: factory code missing",
         [&](TEtiqueta &e) { recusada(e); e.origemProcessoLinha = QStringLiteral("T"); e.imprimeCodigoFabricaCodBar = true; },
         QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 16001"),
         20},
        {"T: factory code given", [&](TEtiqueta &e) {
             // The flag alone is refused because the code is empty, with the production line's id
             // in the message; any code given, as here, lets the box through.
             recusada(e); e.origemProcessoLinha = QStringLiteral("T"); e.imprimeCodigoFabricaCodBar = true;
             e.codigoFabricaCodBar = QStringLiteral("61"); }, {}},
        {"T: still the expiry date", [&](TEtiqueta &e) { recusada(e); e.origemProcessoLinha = QStringLiteral("T"); e.dataValidade = dia(-1); },
         QStringLiteral("Data de Validade(%1) inválida!!").arg(dataCurta(-1)), 20},
        {"RP: none of them", [&](TEtiqueta &e) { recusada(e); e.operacaoProcessoTela = QStringLiteral("RP"); }, {}},
        {"RE: none of them", [&](TEtiqueta &e) { recusada(e); e.operacaoProcessoTela = QStringLiteral("RE"); }, {}},
        {"RP: still the traced balance",
         [&](TEtiqueta &e) { recusada(e); e.operacaoProcessoTela = QStringLiteral("RP"); e.idRastreioOrigem = 16001; e.pesoLiquido = 50; },
         QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 100,00 Kg, Quantidade Produzida "
                        "60,00 Kg. Ordem de Recebimento 16001 de %1 ID. Rastreio: 16001").arg(dataCurta(-2)),
         18},
    });
}

TEST_F(LabelValidations, RemainingPiecesOfAnOrderItem)
{
    // item 16031 (factor 2, sales order of a domestic destination): 4 carcasses classified EX or NR
    // give 8 pieces; 1 of the product, 2 of its group (1 piece each by their own factor 2, times
    // 2), 1 of its composition group and 1 composition product of its group were boxed: 3 left
    EXPECT_DOUBLE_EQ(QuantidadePecaRestante(QStringLiteral("Data_Base"), QStringLiteral("16001"), 16031), 3.0);
    // order 161 on its deboning line: three weighings, factor 1
    EXPECT_DOUBLE_EQ(QuantidadePecaRestante(QStringLiteral("Data_Base"), QStringLiteral("1005"), 1615), 3.0);
    // the item of another product is not this one
    EXPECT_DOUBLE_EQ(QuantidadePecaRestante(QStringLiteral("Data_Base"), QStringLiteral("1001"), 16031), 0.0);

    // item 16032 has no sales order: the carcasses count once when a domestic destination takes
    // their classification, however many such destinations there are: 8 - (2 + 1 + 1) = 4
    EXPECT_DOUBLE_EQ(QuantidadePecaRestante(QStringLiteral("Data_Base"), QStringLiteral("16004"), 16032), 4.0);
    // A second domestic destination is added to show that it changes nothing. If each destination
    // counted the carcasses again, the 8 pieces would become 16 and the result 12 instead of 4.
    db->exec(QStringLiteral("INSERT INTO tavro_pec.destino_abate (id_destino_abate, descricao, mercado_interno, tipo_destino, "
                            "modelo_rastreabilidade) VALUES (16001, 'Mercado interno 2', 1, 'D', 'N')"));
    EXPECT_DOUBLE_EQ(QuantidadePecaRestante(QStringLiteral("Data_Base"), QStringLiteral("16004"), 16032), 4.0);
    // Removed so the cases below see the data as it was. The comparison above is an EXPECT, so
    // this runs even when that one fails.
    db->exec(QStringLiteral("DELETE FROM tavro_pec.destino_abate WHERE id_destino_abate = 16001"));

    const auto pecas = [](int itemId, const char *produto, int pecas) {
        // Captures by value because the adjuster runs later, inside verifica, when the arguments
        // of pecas are gone. The copied produto pointer stays valid since the callers pass string
        // literals.
        return [=](TEtiqueta &e) {
            e.validaPcPrdRastreabilidade = true;
            e.idItemTabelaPcp = itemId;
            e.codigoProduto = QString::fromLatin1(produto);
            e.qtdPC = pecas;
        };
    };
    // The first number is what the box asks for and the second what is left, as a whole number:
    // excede(4, 3) is a box of 4 with 3 remaining, though QuantidadePecaRestante returns 3.0.
    const auto excede = [](int pecas, int restante) {
        return QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) ultrapassou a "
                              "quantidade restante possível(%2) em Relação a Matéria Prima que Entrou na Produção!")
            .arg(pecas)
            .arg(restante);
    };
    // Both ways of counting, by carcasses for item 16031 and by weighings for item 1615, leave 3
    // pieces and end in the same message. Using up exactly what is left is allowed.
    verifica({
        {"all that is left", pecas(16031, "16001", 3), {}},
        {"one piece too many", pecas(16031, "16001", 4), excede(4, 3), 18},
        {"deboning order", pecas(1615, "1005", 4), excede(4, 3), 18},
    });
}

TEST_F(LabelValidations, AGenericOrdersItemIsClosedByTheBoxThatPassesItsQuantity)
{
    // item 16021: 100 kg planned, 10 % tolerance, 105 kg boxed
    const auto situacao = [] {
        // Queries the row on every call, so each check sees what the last box left behind: A while
        // the item is open, C once it is closed.
        return db->value(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 16021"))
            .toString();
    };
    const auto generica = [](long double peso, const char *unidade) {
        return [=](TEtiqueta &e) {
            e.OrdemProducaoGenerica = true;
            e.idTabelaPcp = 16002;
            e.idItemTabelaPcp = 16021;
            e.pesoLiquido = peso;
            e.unidadeMedidaProduto = QString::fromLatin1(unidade);
        };
    };
    // The limit is 100 kg plus 10 %, so 110 kg; 105 boxed plus this 5 reaches it without passing
    // it. The cases of this test go through separate verifica calls so the item's state can be
    // read between them, and those that must leave it open come before the one that closes it.
    verifica({{"110 kg is not past 110", generica(5, "KG"), {}}});
    EXPECT_EQ(situacao(), QStringLiteral("A"));
    // counted in units: one box more than the one already made is far from 110
    verifica({{"in units", generica(50, "U"), {}}});
    // By weight this box would bring the item to 155 kg, well past 110, so a state of A shows that
    // the weight is not what counts for a product in units.
    EXPECT_EQ(situacao(), QStringLiteral("A"));
    // 111 kg is past it: the item closes and the box still passes
    verifica({{"111 kg", generica(6, "KG"), {}}});
    // Closing happens without any message: verifica has already required an empty capture and a
    // passing result for this box.
    EXPECT_EQ(situacao(), QStringLiteral("C"));
    // not on a label that failed before
    db->exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp = 16021"));
    // generica returns an adjuster, which is applied here at once before the pieces are set to 0.
    // The 6 kg would again give 111 kg and close the item, so only the earlier failure can keep it
    // open. The update above is needed because the previous case left the item at C.
    verifica({{"failed first", [&](TEtiqueta &e) { generica(6, "KG")(e); e.qtdPC = 0; },
               QStringLiteral("Informe a Quantidade de Peças!"), 35}});
    EXPECT_EQ(situacao(), QStringLiteral("A"));
}
