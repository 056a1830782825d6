// Pure pieces of the cycle: the grid's colour rule, the text helpers of the acquisition, the
// per-item reset, the item chain and the column rules of the cycle log rows.

#include "production/campos_recebidos.h"
#include "production/ciclo_leitura.h"
#include "production/modelo_producao_automatica.h"
#include "production/perifericos_leitura.h"
#include "rules/cadeia_item.h"
#include "rules/codigos_erro.h"
#include "rules/estado_item.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <thread>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

TEST(GridColours, ByTheCodeAfterErrorInTheMessage)
{
    const struct {
        QVariant mensagem;
        int codigo;
        QColor cor;
    } casos[] = {
        {ERROR_0005, 5, kCorCaixaUtilizada},
        {ERROR_9992, 9992, kCorErroGeral},
        {ERROR_0001, 1, kCorErroGeral},
        {ERROR_0004, 4, kCorErroGeral},
        {ERROR_0006, 6, kCorErroGeral},
        {ErroTamanhoCodigo(QStringLiteral("123")), 19, kCorErroGeral},
        {QStringLiteral("  ERROR_0005: com espaços  "), 5, kCorCaixaUtilizada}, // trimmed first
        {QStringLiteral("Gerado Lote Entrada"), 0, QColor()},
        {QVariant(), 0, QColor()},
        {QString(), 0, QColor()},
        {QStringLiteral("ERROR_0000: nada"), 0, QColor()},
        {QStringLiteral("ERROR_ABCD"), 0, QColor()},
        // "ERROR" elsewhere: whatever stands at positions 7 to 10 decides
        {QStringLiteral("Falha ERROR_0002"), 0, QColor()},
        {QStringLiteral("abcdef0005 ERROR"), 5, kCorCaixaUtilizada},
        {QStringLiteral("abcdef0042 ERROR"), 42, kCorErroGeral},
        {QStringLiteral("error_0001 em minúsculas"), 0, QColor()},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(CodigoErroMensagem(c.mensagem), c.codigo) << c.mensagem.toString().toStdString();
        EXPECT_EQ(CorMensagem(c.mensagem), c.cor) << c.mensagem.toString().toStdString();
    }
}

TEST(AcquisitionHelpers, TextsNumbersAndTimes)
{
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("123"), 9), QStringLiteral("000000123"));
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("4711"), 10), QStringLiteral("0000004711"));
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("12345"), 3), QStringLiteral("12345"));
    EXPECT_EQ(CompletaZerosEsquerda(QString(), 2), QStringLiteral("00"));

    EXPECT_EQ(MilissegundosDoDia(QDateTime(QDate(2024, 1, 1), QTime(0, 0))), 0);
    EXPECT_EQ(MilissegundosDoDia(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 500))), 86399500);
    EXPECT_EQ(MilissegundosDoDia(QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3, 4))), 3723004);

    // packets lose spaces and control characters at both ends, not inside
    EXPECT_EQ(AparaTexto(QStringLiteral("\x02 S012345\r\n")), QStringLiteral("S012345"));
    EXPECT_EQ(AparaTexto(QStringLiteral("\t a b \x03")), QStringLiteral("a b"));
    EXPECT_EQ(AparaTexto(QStringLiteral("\r\n")), QString());

    // weights as the shortest text, grams without binary noise
    const QLocale c = QLocale::c();
    EXPECT_EQ(TextoDecimal(12.345, c), QStringLiteral("12.345"));
    EXPECT_EQ(TextoDecimal(1.234 * 1000, c), QStringLiteral("1234"));
    EXPECT_EQ(TextoDecimal(1.2345 * 1000, c), QStringLiteral("1234.5"));
    EXPECT_EQ(TextoDecimal(12345.678 * 1000, c), QStringLiteral("12345678"));
    EXPECT_EQ(TextoDecimal(0, c), QStringLiteral("0"));
    const QLocale virgula(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(TextoDecimal(1.2345 * 1000, virgula), QStringLiteral("1234,5"));
    EXPECT_EQ(TextoDecimal(12345678, virgula), QStringLiteral("12345678")) << "no thousands separator";

    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral("12.5"), c));
    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral(" 012345 "), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QStringLiteral("12,5"), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QStringLiteral("abc"), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QString(), c));
    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral("12,5"), virgula));
}

TEST(EstadoItem, ResetLeavesNothingOfThePreviousItem)
{
    TEstadoItem item;
    item.vERRO = ERROR_0008;
    item.FRetorno = QStringLiteral("000000001000040000111012%20000g");
    item.FCodigoProduto = QStringLiteral("1");
    item.FSequencialProduto = QStringLiteral("1");
    item.FNumeroCaixa = QStringLiteral("0000400001");
    item.FTemperatura = QStringLiteral("R");
    item.FTipoLinha = QStringLiteral("1");
    item.FPecas = QStringLiteral("12");
    item.FPeso = QStringLiteral("20000");
    item.FPesoUN = QStringLiteral("20");
    item.numero_op = QStringLiteral("104");
    item.layout_padrao = false;
    item.data_producao = QDate(2024, 5, 1);
    item.data_Validade = QDate(2024, 6, 1);
    item.data_abate = QDate(2024, 4, 30);
    item.vIdLoteEntrada = 77;
    item.vPesoPadraoReal = 18;
    item.vIdProcesso = 3;
    // what the reset keeps: the line, the limits, the equipment
    item.vLinhaProducao = 4;
    item.vLimite = 3000;
    item.vEsteira = QStringLiteral("Serial");
    item.peso_minimo = 5;

    item.LimparDadosItem();

    for (const QString *texto : {&item.vERRO, &item.FRetorno, &item.FCodigoProduto, &item.FSequencialProduto,
                                 &item.FNumeroCaixa, &item.FTemperatura, &item.FTipoLinha, &item.FPecas, &item.FPeso,
                                 &item.FPesoUN, &item.numero_op})
        EXPECT_TRUE(texto->isEmpty()) << texto->toStdString();
    EXPECT_TRUE(item.layout_padrao);
    EXPECT_TRUE(item.data_producao.isNull());
    EXPECT_TRUE(item.data_Validade.isNull());
    EXPECT_TRUE(item.data_abate.isNull());
    EXPECT_EQ(item.vIdLoteEntrada, 0);
    EXPECT_EQ(item.vPesoPadraoReal, 0);
    EXPECT_EQ(item.vIdProcesso, 0);
    EXPECT_EQ(item.vLinhaProducao, 4);
    EXPECT_EQ(item.vLimite, 3000);
    EXPECT_EQ(item.vEsteira, QStringLiteral("Serial"));
    EXPECT_EQ(item.peso_minimo, 5);
}

class AmbienteFalso : public TAmbienteCiclo {
public:
    QVariant LinhaTela(const QString &) const override { return {}; }
    QVariant ParametroPlanta(const QString &) const override { return {}; }
    void ReabreParametrosPlanta() override {}
    QVariant ParametroEstacao(const QString &) const override { return {}; }
    QVariant ProcessoTela(const QString &) const override { return {}; }
    QString NomeEstacao() const override { return QStringLiteral("DEMO01"); }
    bool PararSolicitado() const override { return false; }
    void Monitoragem(const QString &) override {}
};

TEST(CadeiaItem, StepsRunInOrderUntilTheFirstErrorText)
{
    QStringList executados;
    TCadeiaItem cadeia;
    const auto passo = [&executados](const QString &nome, const QString &erro) {
        return [&executados, nome, erro](TEstadoItem &item, TAmbienteCiclo &) {
            executados << nome;
            item.vERRO = erro;
        };
    };
    cadeia.Adiciona(QStringLiteral("validacao"), passo(QStringLiteral("validacao"), QString()));
    cadeia.Adiciona(QStringLiteral("ordem"), passo(QStringLiteral("ordem"), ERROR_0006));
    cadeia.Adiciona(QStringLiteral("pesos"), passo(QStringLiteral("pesos"), QString()));
    EXPECT_EQ(cadeia.Passos(), (QStringList{"validacao", "ordem", "pesos"}));

    AmbienteFalso ambiente;
    TEstadoItem item;
    EXPECT_EQ(cadeia.Executa(item, ambiente), QStringLiteral("ordem"));
    EXPECT_EQ(executados, (QStringList{"validacao", "ordem"}));
    EXPECT_EQ(item.vERRO, ERROR_0006);

    // an item that arrives with an error (set by the acquisition) meets no step
    executados.clear();
    TEstadoItem recusado;
    recusado.vERRO = ERROR_0002;
    EXPECT_EQ(cadeia.Executa(recusado, ambiente), QString());
    EXPECT_TRUE(executados.isEmpty());

    // the unforeseen passes through
    TCadeiaItem falha;
    falha.Adiciona(QStringLiteral("gravacao"), [](TEstadoItem &, TAmbienteCiclo &) { throw std::runtime_error("x"); });
    TEstadoItem outro;
    EXPECT_THROW(falha.Executa(outro, ambiente), std::runtime_error);

    // without error label printing nothing happens; with it, the row id and the language go out
    EXPECT_FALSE(cadeia.ImprimeErro());
    cadeia.ImprimeEtiquetaErro(QStringLiteral("1"), 0, item, ambiente);
    QString impresso;
    cadeia.DefineImpressaoErro([&impresso](const QString &id, double idioma, TEstadoItem &, TAmbienteCiclo &) {
        impresso = id + QLatin1Char('/') + QString::number(idioma);
    });
    cadeia.ImprimeEtiquetaErro(QStringLiteral("42"), 14, item, ambiente);
    EXPECT_EQ(impresso, QStringLiteral("42/14"));
}

TEST(CadeiaItem, TheClosingWorkRunsOnEveryPathOutOfTheChain)
{
    // What an item holds in the database (its pre-label reservation) must be let go whether it
    // was accepted, refused or ended by an unforeseen error.
    int encerrados = 0;
    const auto cadeiaCom = [&encerrados](std::function<void(TEstadoItem &)> passo) {
        TCadeiaItem cadeia;
        cadeia.Adiciona(QStringLiteral("passo"), [passo](TEstadoItem &item, TAmbienteCiclo &) { passo(item); });
        cadeia.DefineEncerramento([&encerrados](TEstadoItem &, TAmbienteCiclo &) { ++encerrados; });
        return cadeia;
    };
    AmbienteFalso ambiente;
    TEstadoItem aceito;
    EXPECT_EQ(cadeiaCom([](TEstadoItem &) {}).Executa(aceito, ambiente), QString());
    EXPECT_EQ(encerrados, 1);
    TEstadoItem recusado;
    EXPECT_EQ(cadeiaCom([](TEstadoItem &i) { i.vERRO = ERROR_0008; }).Executa(recusado, ambiente), QStringLiteral("passo"));
    EXPECT_EQ(encerrados, 2);
    TEstadoItem falho;
    EXPECT_THROW(cadeiaCom([](TEstadoItem &) { throw std::runtime_error("x"); }).Executa(falho, ambiente),
                 std::runtime_error);
    EXPECT_EQ(encerrados, 3);
    // the station's chain has its steps
    EXPECT_FALSE(CadeiaItemPadrao().Vazia());
}

TEST(RegistroCiclo, ColumnRulesOfTheErrorTailAndOfTheUnexpectedError)
{
    struct Caso {
        const char *nome;
        std::function<void(TEstadoItem &)> prepara;
        TRegistroProducaoAutomatica cauda;
        TRegistroProducaoAutomatica inesperado;
    };
    const QDateTime dia(QDate(2024, 5, 1), QTime(0, 0));
    const Caso casos[] = {
        {"nothing known (a code of the wrong length)",
         [](TEstadoItem &i) {
             i.FRetorno = kItemZerado;
             i.vERRO = ErroTamanhoCodigo(QStringLiteral("123"));
         },
         {std::nullopt, std::nullopt, std::nullopt, {}, kItemZerado, ErroTamanhoCodigo(QStringLiteral("123")), std::nullopt},
         {0, std::nullopt, std::nullopt, {}, kItemZerado, ErroTamanhoCodigo(QStringLiteral("123")), std::nullopt}},
        {"every column given",
         [dia](TEstadoItem &i) {
             i.vLinhaProducao = 4;
             i.FNumeroCaixa = QStringLiteral("0000400001");
             i.vIdLoteEntrada = 77;
             i.data_producao = dia;
             i.FRetorno = QStringLiteral("item");
             i.vERRO = ERROR_9992;
             i.numero_op = QStringLiteral("104");
         },
         {4, 400001, 77, dia, QStringLiteral("item"), ERROR_9992, 104},
         {4, 400001, 77, dia, QStringLiteral("item"), ERROR_9992, std::nullopt}},
        {"an unknown pre-label keeps no pre-label id in the tail",
         [](TEstadoItem &i) {
             i.vLinhaProducao = 4;
             i.FNumeroCaixa = QStringLiteral("0000999999");
             i.FRetorno = QStringLiteral("item");
             i.vERRO = ERROR_0004;
         },
         {4, std::nullopt, std::nullopt, {}, QStringLiteral("item"), ERROR_0004, std::nullopt},
         {4, 999999, std::nullopt, {}, QStringLiteral("item"), ERROR_0004, std::nullopt}},
        {"a date given as a date, a negative entry, an order that is no number",
         [](TEstadoItem &i) {
             i.data_producao = QDate(2024, 5, 1);
             i.vIdLoteEntrada = -1;
             i.numero_op = QStringLiteral("abc");
             i.FNumeroCaixa = QStringLiteral("12x");
             i.vERRO = ERROR_0006;
         },
         {std::nullopt, std::nullopt, std::nullopt, dia, QString(), ERROR_0006, std::nullopt},
         {0, std::nullopt, std::nullopt, dia, QString(), ERROR_0006, std::nullopt}},
    };
    const auto confere = [](const TRegistroProducaoAutomatica &obtido, const TRegistroProducaoAutomatica &esperado,
                            const std::string &caso) {
        EXPECT_EQ(obtido.id_linha_producao, esperado.id_linha_producao) << caso;
        EXPECT_EQ(obtido.id_pre_etiqueta, esperado.id_pre_etiqueta) << caso;
        EXPECT_EQ(obtido.id_lote_entrada, esperado.id_lote_entrada) << caso;
        EXPECT_EQ(obtido.data_producao, esperado.data_producao) << caso;
        EXPECT_EQ(obtido.string_plc, esperado.string_plc) << caso;
        EXPECT_EQ(obtido.mensagem_erro, esperado.mensagem_erro) << caso;
        EXPECT_EQ(obtido.id_tabela_pcp, esperado.id_tabela_pcp) << caso;
    };
    for (const Caso &c : casos) {
        TEstadoItem item;
        c.prepara(item);
        confere(TCicloLeitura::RegistroCaudaErro(item), c.cauda, std::string("tail: ") + c.nome);
        confere(TCicloLeitura::RegistroErroInesperado(item), c.inesperado, std::string("unexpected: ") + c.nome);
    }
}

TEST(CamposRecebidos, AWaitEndsAtTheNextReceiptOrAtItsTimeOut)
{
    TCamposRecebidos campos;
    // nothing arrives: the full pause, without spinning
    QElapsedTimer relogio;
    relogio.start();
    campos.Aguarda(campos.Geracao(), 60ms);
    EXPECT_GE(relogio.elapsed(), 50);

    // a receipt wakes the waiter long before its time-out
    const quint64 vista = campos.Geracao();
    std::thread escritor([&campos] {
        std::this_thread::sleep_for(20ms);
        campos.Grava(TCamposRecebidos::vRetornoComPortLeitor, QStringLiteral("codigo"));
    });
    relogio.restart();
    campos.Aguarda(vista, 10s);
    escritor.join();
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_EQ(campos.Le(TCamposRecebidos::vRetornoComPortLeitor), QStringLiteral("codigo"));

    // a write seen already does not wait; Acorda wakes as well
    campos.Aguarda(vista, 10s);
    const quint64 antes = campos.Geracao();
    std::thread acorda([&campos] {
        std::this_thread::sleep_for(20ms);
        campos.Acorda();
    });
    relogio.restart();
    campos.Aguarda(antes, 10s);
    acorda.join();
    EXPECT_LT(relogio.elapsed(), 5000);
}

} // namespace
