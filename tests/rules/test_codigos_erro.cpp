/*
 * Checks the error table and its text constants against a second copy of the texts typed out in
 * the tests, so a change on either side alone makes a case fail. Position matters as much as
 * wording: rows are reached by index, and the index is not the code's number. The cases cover the
 * order and uniqueness of the codes, the full texts, the shorter report texts and the two
 * functions that build a text from values. None of them needs a database.
 */
#include "rules/codigos_erro.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QSet>

#include <iterator>

namespace {

TEST(CodigosErro, TableHoldsTheThirtyCodesInOrder)
{
    const auto &tabela = tavro::TabelaCodigosErro();
    // An ASSERT, because the fixed positions read below would be out of range in a shorter table.
    ASSERT_EQ(tabela.size(), 30);
    EXPECT_EQ(tabela.first().codigo, QStringLiteral("ERROR_0001"));
    // The numbering jumps here: ERROR_0001 to ERROR_0022 fill positions 0 to 21, and ERROR_9992 to
    // ERROR_9999 fill 22 to 29, which makes 22 + 8 = 30 rows.
    EXPECT_EQ(tabela.at(21).codigo, QStringLiteral("ERROR_0022"));
    EXPECT_EQ(tabela.at(22).codigo, QStringLiteral("ERROR_9992"));
    EXPECT_EQ(tabela.last().codigo, QStringLiteral("ERROR_9999"));
    // The set drops duplicates, so its size is 30 only if no code occurs twice.
    QSet<QString> codigos;
    for (const auto &linha : tabela) {
        codigos.insert(linha.codigo);
        EXPECT_TRUE(linha.texto.startsWith(linha.codigo + QStringLiteral(": "))) << linha.codigo.toStdString();
    }
    EXPECT_EQ(codigos.size(), 30);
}

// Every text as the plant's error table gives it, written out here apart from the code's
// constants: a typo in any of them would reach the log rows, the grid, a controller and a label.
TEST(CodigosErro, EveryTextIsExactlyTheTables)
{
    // Each row pairs the address of a constant with its expected text, in the same order as the
    // error table, because the loop uses one index for both. A new code therefore has to be
    // inserted here at its table position.
    const struct {
        const QString *constante;
        const char *texto;
    } tabela[] = {
        {&tavro::ERROR_0001, "ERROR_0001: Não leitura de pré-etiqueta na balança"},
        {&tavro::ERROR_0002, "ERROR_0002: Não leitura de peso na balança"},
        {&tavro::ERROR_0003, "ERROR_0003: Peso fora do range ou diferente com o primário"},
        {&tavro::ERROR_0004, "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"},
        {&tavro::ERROR_0005, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"},
        {&tavro::ERROR_0006, "ERROR_0006: Código sem ordem de produção"},
        {&tavro::ERROR_0007, "ERROR_0007: Peso médio não coincide com pesagem"},
        {&tavro::ERROR_0008, "ERROR_0008: Peso abaixo do permitido"},
        {&tavro::ERROR_0009, "ERROR_0009: Peso acima do permitido"},
        {&tavro::ERROR_0010, "ERROR_0010: Não leitura de quantidade de peças"},
        {&tavro::ERROR_0011, "ERROR_0011: Quantidade de peças abaixo do permitido"},
        {&tavro::ERROR_0012, "ERROR_0012: Quantidade de peças acima do permitido"},
        {&tavro::ERROR_0013, "ERROR_0013: Quantidade de OP acima do permitido"},
        {&tavro::ERROR_0014, "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática"},
        {&tavro::ERROR_0015, "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos"},
        {&tavro::ERROR_0016, "ERROR_0016: Item já concluído!"},
        {&tavro::ERROR_0017, "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em "
                             "relação a matéria prima que entrou na produção!"},
        {&tavro::ERROR_0018, "ERROR_0018: Coleta de amostra não realizada!"},
        {&tavro::ERROR_0019, "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos."},
        {&tavro::ERROR_0020, "ERROR_0020: Caixa selecionada para amostra."},
        {&tavro::ERROR_0021, "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"},
        {&tavro::ERROR_0022, "ERROR_0022: Falta pesar o restante da O.P"},
        {&tavro::ERROR_9992, "ERROR_9992: Erro na impressão da etiqueta testeira"},
        {&tavro::ERROR_9993, "ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente"},
        {&tavro::ERROR_9994, "ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros"},
        {&tavro::ERROR_9995, "ERROR_9995: Tag referente ao servidor divergente ou não parametrizada"},
        {&tavro::ERROR_9996, "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada"},
        {&tavro::ERROR_9997, "ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada"},
        {&tavro::ERROR_9998, "ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada"},
        {&tavro::ERROR_9999, "ERROR_9999: Erro geral"},
    };
    // The array takes its size from its rows, so a row left out or added stops the build here and
    // does not shorten the comparison unnoticed.
    static_assert(std::size(tabela) == 30);
    const auto &codigos = tavro::TabelaCodigosErro();
    ASSERT_EQ(codigos.size(), 30);
    for (size_t i = 0; i < std::size(tabela); ++i) {
        // The literals hold accented letters in UTF-8, which must be decoded as such before
        // comparing.
        const QString esperado = QString::fromUtf8(tabela[i].texto);
        EXPECT_EQ(*tabela[i].constante, esperado);
        EXPECT_EQ(codigos.at(static_cast<int>(i)).texto, esperado) << "row " << i << " of the error table";
        // The code is the first ten characters of its text, as in "ERROR_0001".
        EXPECT_EQ(codigos.at(static_cast<int>(i)).codigo, esperado.left(10));
    }
}

TEST(CodigosErro, ReportTextsDropTheCodeExceptWhereTheyDiffer)
{
    // index is the position in the table: 9 is ERROR_0010, which keeps its code in reports, and 29
    // is ERROR_9999. Positions 19 and 20 have a wording of their own, so a report text cannot be
    // derived just by cutting off the code.
    const struct {
        int index;
        const char *report;
    } cases[] = {
        {1, "Não leitura de peso na balança"},
        {9, "ERROR_0010: Não leitura de quantidade de peças"},
        {19, "Caixa selecionada para Coleta de Amostra."},
        {20, "O.P já atingiu a quantidade de peso programada para este produto."},
        {21, "Falta pesar o restante da O.P"},
        {29, "Erro geral"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tavro::TabelaCodigosErro().at(c.index).textoRelatorio, QString::fromUtf8(c.report));
}

TEST(CodigosErro, ComposedTexts)
{
    // The code that was read is appended after ": " to the constant's text, whose final full stop
    // stays.
    EXPECT_EQ(tavro::ErroTamanhoCodigo(QStringLiteral("00001001000000001200")),
              QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 00001001000000001200"));
    // The weight is written with two decimals, a point for thousands and a comma for decimals:
    // 1234.5 becomes 1.234,50 and 0.456 is rounded to 0,46. Only the code is shared with the
    // constant ERROR_0022; the sentence after it differs.
    EXPECT_EQ(tavro::ErroOrdemIncompleta(QStringLiteral("104"), 1234.5),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 104 ), falta pesar 1.234,50 Kg, é necessário concluir a mesma!"));
    EXPECT_EQ(tavro::ErroOrdemIncompleta(QStringLiteral("7"), 0.456), 
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 7 ), falta pesar 0,46 Kg, é necessário concluir a mesma!"));
}

} // namespace
