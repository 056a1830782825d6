#include "rules/codigos_erro.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(CodigosErro, TableHoldsTheThirtyCodesInOrder)
{
    const auto &tabela = tavro::TabelaCodigosErro();
    ASSERT_EQ(tabela.size(), 30);
    EXPECT_EQ(tabela.first().codigo, QStringLiteral("ERROR_0001"));
    EXPECT_EQ(tabela.at(21).codigo, QStringLiteral("ERROR_0022"));
    EXPECT_EQ(tabela.at(22).codigo, QStringLiteral("ERROR_9992"));
    EXPECT_EQ(tabela.last().codigo, QStringLiteral("ERROR_9999"));
    QSet<QString> codigos;
    for (const auto &linha : tabela) {
        codigos.insert(linha.codigo);
        EXPECT_TRUE(linha.texto.startsWith(linha.codigo + QStringLiteral(": "))) << linha.codigo.toStdString();
    }
    EXPECT_EQ(codigos.size(), 30);
}

TEST(CodigosErro, ReportTextsDropTheCodeExceptWhereTheyDiffer)
{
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
    EXPECT_EQ(tavro::ErroTamanhoCodigo(QStringLiteral("00001001000000001200")),
              QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 00001001000000001200"));
    EXPECT_EQ(tavro::ErroOrdemIncompleta(QStringLiteral("104"), 1234.5),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 104 ), falta pesar 1.234,50 Kg, é necessário concluir a mesma!"));
    EXPECT_EQ(tavro::ErroOrdemIncompleta(QStringLiteral("7"), 0.456), 
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 7 ), falta pesar 0,46 Kg, é necessário concluir a mesma!"));
}

} // namespace
