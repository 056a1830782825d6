// Pure pieces of the cycle: the grid's colour rule, the text helpers of the acquisition, the
// per-item reset, the item chain and the column rules of the cycle log rows.

#include "db/connection_state.h"
#include "production/aquisicao.h"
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

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

TEST(GridColours, ByTheCodeAfterErrorInTheMessage)
{
    // The four characters at positions 7 to 10, counted from 1, must read as a number. In
    // "ERROR_0005" they are "0005", giving 5. In "Falha ERROR_0002" they are "ERRO", giving 0.
    // Code 0 goes with a default QColor, which means no colour, and code 5 is the one given the
    // used-box colour here.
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
    // Padding only ever lengthens. A text longer than the width comes back whole, so "12345" with
    // width 3 keeps its five digits, and an empty text becomes nothing but zeros.
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("123"), 9), QStringLiteral("000000123"));
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("4711"), 10), QStringLiteral("0000004711"));
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("12345"), 3), QStringLiteral("12345"));
    EXPECT_EQ(CompletaZerosEsquerda(QString(), 2), QStringLiteral("00"));

    // The date plays no part in the result. 01:02:03.004 is 3600000 + 120000 + 3000 + 4 = 3723004,
    // and the value starts again from 0 at midnight.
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
    // In this locale the comma is the decimal sign and the point groups thousands. Qt groups by
    // default when it formats through a locale, so 12345678 would come out as 12.345.678 unless
    // grouping is turned off.
    const QLocale virgula(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(TextoDecimal(1.2345 * 1000, virgula), QStringLiteral("1234,5"));
    EXPECT_EQ(TextoDecimal(12345678, virgula), QStringLiteral("12345678")) << "no thousands separator";

    // The same text can pass or fail depending on the locale: "12,5" is refused with the C locale
    // and accepted with the Brazilian one. Outer spaces and leading zeros do no harm, while an
    // empty text is not a number.
    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral("12.5"), c));
    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral(" 012345 "), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QStringLiteral("12,5"), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QStringLiteral("abc"), c));
    EXPECT_FALSE(TPerifericosLeitura::TestaReal(QString(), c));
    EXPECT_TRUE(TPerifericosLeitura::TestaReal(QStringLiteral("12,5"), virgula));
}

// Each field is first given a value other than its reset value, so that a field the reset forgets
// shows up below. The three fields set after the reset group must come through unchanged.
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
    item.p_quantidade = 12;
    // the line read for the previous box: a refusal of the next one must not be charged to it
    item.vLinhaProducao = 16;
    // Neither vLinhaItemLida nor vLayoutEtiquetaErro is assigned directly in this test. Both are
    // checked after the reset, so what this call records about the item's line has to be gone as
    // well.
    item.DefineLinhaItem(1, 7);
    // what the reset keeps: the limits, the equipment
    item.vLimite = 3000;
    item.vEsteira = QStringLiteral("Serial");
    item.peso_minimo = 5;

    item.LimparDadosItem();

    // The list holds pointers, so the item's own fields are examined and not copies. A failure
    // prints the text left behind, not the name of the field.
    for (const QString *texto : {&item.vERRO, &item.FRetorno, &item.FCodigoProduto, &item.FSequencialProduto,
                                 &item.FNumeroCaixa, &item.FTemperatura, &item.FTipoLinha, &item.FPecas, &item.FPeso,
                                 &item.FPesoUN, &item.numero_op})
        EXPECT_TRUE(texto->isEmpty()) << texto->toStdString();
    // This flag resets to true, unlike the other values, which go to zero, empty or null. That is
    // why it was set to false above.
    EXPECT_TRUE(item.layout_padrao);
    EXPECT_TRUE(item.data_producao.isNull());
    EXPECT_TRUE(item.data_Validade.isNull());
    EXPECT_TRUE(item.data_abate.isNull());
    EXPECT_EQ(item.vIdLoteEntrada, 0);
    EXPECT_EQ(item.vPesoPadraoReal, 0);
    EXPECT_EQ(item.vIdProcesso, 0);
    EXPECT_EQ(item.p_quantidade, 0);
    EXPECT_EQ(item.vLinhaProducao, 0);
    EXPECT_FALSE(item.vLinhaItemLida);
    EXPECT_EQ(item.vLayoutEtiquetaErro, 0);
    EXPECT_EQ(item.vLimite, 3000);
    EXPECT_EQ(item.vEsteira, QStringLiteral("Serial"));
    EXPECT_EQ(item.peso_minimo, 5);
}

// Lookups return an invalid QVariant, a stop is never requested and monitoring text is dropped.
// The steps and callbacks in the chain tests leave their environment parameter unnamed, so this
// only has to satisfy the interface.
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
    // Builds a step that notes its name and then overwrites vERRO. The name and error are captured
    // by value because the step outlives this call. The list is captured by reference and must
    // therefore outlive the chain.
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
    // The return value names the step that set the error. If "pesos" ran after "ordem", it would
    // be added to the list and would also replace ERROR_0006 with an empty text, so the two checks
    // below would both fail.
    EXPECT_EQ(cadeia.Executa(item, ambiente), QStringLiteral("ordem"));
    EXPECT_EQ(executados, (QStringList{"validacao", "ordem"}));
    EXPECT_EQ(item.vERRO, ERROR_0006);

    // an item that arrives with an error (set by the acquisition) meets no step
    executados.clear();
    TEstadoItem recusado;
    recusado.vERRO = ERROR_0002;
    // An empty name means that no step refused the item, not that the item is good. A caller has
    // to look at vERRO to tell an accepted item from one that arrived already refused.
    EXPECT_EQ(cadeia.Executa(recusado, ambiente), QString());
    EXPECT_TRUE(executados.isEmpty());

    // the unforeseen passes through
    TCadeiaItem falha;
    // An exception is not turned into a step name or an error text. Whoever calls Executa has to
    // handle it.
    falha.Adiciona(QStringLiteral("gravacao"), [](TEstadoItem &, TAmbienteCiclo &) { throw std::runtime_error("x"); });
    TEstadoItem outro;
    EXPECT_THROW(falha.Executa(outro, ambiente), std::runtime_error);

    // without error label printing nothing happens; with it, the row id and the language go out
    EXPECT_FALSE(cadeia.ImprimeErro());
    // No printing callback is defined yet, so this call must simply return. A chain can be used
    // without error labels and its callers need no check of their own.
    cadeia.ImprimeEtiquetaErro(QStringLiteral("1"), 0, item, ambiente);
    QString impresso;
    // The callback writes into a local variable by reference, so impresso must still exist when
    // the label is printed. The language arrives as a double, and 14 is written as "14", which
    // gives "42/14".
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
    // Each call returns a fresh chain with one step, while the closing counter is shared between
    // them. The count therefore grows by exactly one for each run below, and a closing that ran
    // twice would be noticed as well as one that did not run.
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
    // The closing work has to be done by the time the exception reaches the caller, and it must
    // not swallow that exception. The check that follows expects the count to go from 2 to 3.
    EXPECT_THROW(cadeiaCom([](TEstadoItem &) { throw std::runtime_error("x"); }).Executa(falho, ambiente),
                 std::runtime_error);
    EXPECT_EQ(encerrados, 3);
    // the station's chain has its steps
    EXPECT_FALSE(CadeiaItemPadrao().Vazia());
}

// Each case fills one item and states the row expected from both functions. The values in braces
// follow the column order used in confere: line, pre-label, entry lot, date, PLC string, message,
// PCP table id.
TEST(RegistroCiclo, ColumnRulesOfTheErrorTailAndOfTheUnexpectedError)
{
    struct Caso {
        const char *nome;
        std::function<void(TEstadoItem &)> prepara;
        TRegistroProducaoAutomatica cauda;
        // The two rows differ in three ways. With no line known, the tail stores null and this one
        // stores 0. This one keeps a pre-label id that the tail drops, such as 999999 under
        // ERROR_0004 or an all-zero code as 0. The order number reaches the tail only.
        TRegistroProducaoAutomatica inesperado;
        qint64 linhaEstacao = 0; // the line chosen on the screen; 0 is "TODAS"
    };
    // Midnight matters here: a case further down gives a plain QDate and expects this same date
    // and time in the row.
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
             // The text becomes a number in the row, so the leading zeros go: "0000400001" is
             // stored as 400001.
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
             // Values that cannot be used become null instead of being stored or guessed at. The
             // lot -1 is dropped, the order "abc" is dropped, and "12x" does not turn into
             // pre-label 12.
             i.data_producao = QDate(2024, 5, 1);
             i.vIdLoteEntrada = -1;
             i.numero_op = QStringLiteral("abc");
             i.FNumeroCaixa = QStringLiteral("12x");
             i.vERRO = ERROR_0006;
         },
         {std::nullopt, std::nullopt, std::nullopt, dia, QString(), ERROR_0006, std::nullopt},
         {0, std::nullopt, std::nullopt, dia, QString(), ERROR_0006, std::nullopt}},
        // a refusal belongs to the line the box was read on, never to the line of the box before
        {"before the item's line is known, the station's line",
         [](TEstadoItem &i) {
             i.FNumeroCaixa = QStringLiteral("0000400001");
             i.vERRO = ERROR_0005;
         },
         {21, 400001, std::nullopt, {}, QString(), ERROR_0005, std::nullopt},
         {21, 400001, std::nullopt, {}, QString(), ERROR_0005, std::nullopt},
         21},
        {"the item's own line over the station's",
         [](TEstadoItem &i) {
             i.vLinhaProducao = 16;
             i.vERRO = ERROR_0014;
         },
         {16, std::nullopt, std::nullopt, {}, QString(), ERROR_0014, std::nullopt},
         {16, std::nullopt, std::nullopt, {}, QString(), ERROR_0014, std::nullopt},
         4},
        {"no pre-label read: none stored, whatever the code held",
         [](TEstadoItem &i) {
             i.FNumeroCaixa = QStringLiteral("0000000000");
             i.vERRO = ERROR_0001;
         },
         {4, std::nullopt, std::nullopt, {}, QString(), ERROR_0001, std::nullopt},
         {4, 0, std::nullopt, {}, QString(), ERROR_0001, std::nullopt},
         4},
    };
    // Comparing column by column makes a failure point to the column, and the case text tells
    // which item and which of the two rows it was. The comparison keeps null and 0 apart, which
    // the line and pre-label columns depend on.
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
        // A new item for each case keeps values from one case out of the next. The same item then
        // goes to both functions, so the first must leave it as it was for the second.
        TEstadoItem item;
        c.prepara(item);
        confere(TCicloLeitura::RegistroCaudaErro(item, c.linhaEstacao), c.cauda, std::string("tail: ") + c.nome);
        confere(TCicloLeitura::RegistroErroInesperado(item, c.linhaEstacao), c.inesperado,
                std::string("unexpected: ") + c.nome);
    }
}

TEST(CamposRecebidos, AWaitEndsAtTheNextReceiptOrAtItsTimeOut)
{
    TCamposRecebidos campos;
    // nothing arrives: the full pause, without spinning
    QElapsedTimer relogio;
    relogio.start();
    // The generation passed in is the current one, so there is nothing new to return for and the
    // wait lasts its full 60 ms. The check allows 50 to leave room for timer rounding.
    campos.Aguarda(campos.Geracao(), 60ms);
    EXPECT_GE(relogio.elapsed(), 50);

    // a receipt wakes the waiter long before its time-out
    const quint64 vista = campos.Geracao();
    // The generation was read before this thread starts. If it were read afterwards, the write
    // could already be counted in it, and the wait would go on for the full ten seconds instead of
    // ending with the receipt.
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
    // Read after the write above, so that only Acorda can end the next wait early. Acorda stores
    // no value in a field, yet the waiter must still return.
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

// ---- the weighing window ----

// A scripted scale: what each pass reads, by the time elapsed since the window opened.
struct BalancaRoteiro {
    // The clock has to be started before the first reading, which pesa does. A reading has three
    // forms: a text is a weight, an empty text means nothing arrived, and nullopt stands for a
    // refused frame.
    QElapsedTimer relogio;
    // (from ms, reading): the reading in effect from that moment on
    std::vector<std::pair<int, std::optional<QString>>> leituras;
    int passagens = 0;
    std::optional<QString> operator()()
    {
        ++passagens;
        std::optional<QString> atual = QString();
        // The last entry whose time has come wins, so the entries must be in ascending order of
        // time. With entries at 0, 20 and 180 ms, a pass at 100 ms gets the second and a pass at
        // 200 ms the third. Before the first entry the reading is an empty text.
        for (const auto &[desde, leitura] : leituras)
            if (relogio.elapsed() >= desde)
                atual = leitura;
        return atual;
    }
};

// The scale is passed with std::ref so that its pass counter and clock stay those of the caller's
// object, since a copy would leave passagens at 0 there. The window runs in real time, because the
// pause function really sleeps.
TResultadoJanela pesa(qint32 limiteMs, BalancaRoteiro &balanca, const std::function<bool()> &parar = [] { return false; })
{
    balanca.relogio.start();
    return ExecutaJanelaPesagem(limiteMs, std::ref(balanca), parar,
                                [](std::chrono::microseconds prazo) { std::this_thread::sleep_for(prazo); });
}

TEST(JanelaPesagem, LastsItsWholeLengthAndTheLastFrameWins)
{
    // The scale settles on 1.2 (stable) early, then the box is moved and it reads 1.5: a window
    // that ended at the first stable weight would record 1.2.
    BalancaRoteiro balanca;
    // The second weight takes effect 120 ms before the window closes, which leaves time for
    // several passes to see it.
    balanca.leituras = {{0, QString()}, {20, QStringLiteral("1.2")}, {180, QStringLiteral("1.5")}};
    QElapsedTimer relogio;
    relogio.start();
    const TResultadoJanela r = pesa(300, balanca);
    const qint64 duracao = relogio.elapsed();
    EXPECT_GE(duracao, 300) << "the window runs to its end";
    // The margin of 250 ms covers the last pause and a slow machine. The lower limit above has no
    // margin, because the window must not close early.
    EXPECT_LT(duracao, 300 + 250);
    EXPECT_EQ(r.peso, QStringLiteral("1.5"));
    EXPECT_FALSE(r.interrompida);
    EXPECT_GT(r.passagens, 5) << "the scale is read over and over";
    EXPECT_EQ(r.passagens, balanca.passagens);
}

TEST(JanelaPesagem, ValidFramesOfTheWindowOnly)
{
    // A refused frame does not erase a valid one already read: 2.5 is read from 0 ms, refusals
    // begin at 40 ms, and the result is still 2.5. The later entries start at 40 and 100 ms, so
    // the 150 ms window used below reaches both.
    const struct {
        const char *caso;
        std::vector<std::pair<int, std::optional<QString>>> leituras;
        QString peso;
    } casos[] = {
        {"nothing arrives", {{0, QString()}}, QString()},
        {"a valid frame, then only refused ones", {{0, QStringLiteral("2.5")}, {40, std::nullopt}}, QStringLiteral("2.5")},
        {"only refused frames", {{0, std::nullopt}}, QString()},
        {"refused first, valid at the end", {{0, std::nullopt}, {100, QStringLiteral("3")}}, QStringLiteral("3")},
    };
    for (const auto &c : casos) {
        BalancaRoteiro balanca;
        balanca.leituras = c.leituras;
        EXPECT_EQ(pesa(150, balanca).peso, c.peso) << c.caso;
    }
}

TEST(JanelaPesagem, ZeroLengthGivesExactlyOnePass)
{
    BalancaRoteiro balanca;
    balanca.leituras = {{0, QStringLiteral("0.75")}};
    // With a limit of 0 the scale must still be read before the time is checked, otherwise a
    // window without length would give no weight at all.
    const TResultadoJanela r = pesa(0, balanca);
    EXPECT_EQ(r.passagens, 1);
    EXPECT_EQ(balanca.passagens, 1);
    EXPECT_EQ(r.peso, QStringLiteral("0.75"));
}

TEST(JanelaPesagem, AStopEndsTheWindowWithinOnePause)
{
    BalancaRoteiro balanca;
    balanca.leituras = {{0, QStringLiteral("4")}};
    QElapsedTimer relogio;
    relogio.start();
    std::atomic<bool> parar{false};
    std::thread pede([&parar] {
        std::this_thread::sleep_for(100ms);
        parar = true;
    });
    // The limit of 60 seconds is far beyond the time checked below, so only the stop can explain
    // an early end. The flag is atomic because another thread sets it while the window polls it.
    const TResultadoJanela r = pesa(60000, balanca, [&parar] { return parar.load(); });
    pede.join();
    EXPECT_TRUE(r.interrompida);
    EXPECT_LT(relogio.elapsed(), 100 + 200);

    // asked before the window opened: no pass at all
    BalancaRoteiro outra;
    // The stop is asked about before the first reading, so the scale is not touched. This differs
    // from the zero-length window, which still makes one pass.
    const TResultadoJanela antes = pesa(60000, outra, [] { return true; });
    EXPECT_TRUE(antes.interrompida);
    EXPECT_EQ(outra.passagens, 0);
}

// ---- codes from the reader ----

TEST(CodigosLidos, ForbiddenBytesAreRefusedAndWrittenSafely)
{
    const struct {
        QString texto;
        bool proibido;
        QString seguro;
    } casos[] = {
        {QStringLiteral("000000001000040000 R1012%"), false, QStringLiteral("000000001000040000 R1012%")},
        {QStringLiteral("0001") + QChar(0) + QStringLiteral("02"), true, QStringLiteral("0001\\x0002")},
        {QStringLiteral("a\x1b" "b\x7f"), true, QStringLiteral("a\\x1Bb\\x7F")},
        {QStringLiteral("x") + QChar(0xff) + QChar(0x80), true, QStringLiteral("x\\xFF\\x80")},
        {QStringLiteral("v") + QChar(0x20ac), true, QStringLiteral("v\\u20AC")},
        {QString(), false, QString()},
    };
    for (const auto &c : casos) {
        // The message shows the escaped form, since the raw text may hold a NUL that would cut the
        // output short.
        EXPECT_EQ(TemCaractereProibido(c.texto), c.proibido) << qPrintable(c.seguro);
        EXPECT_EQ(TextoSeguro(c.texto), c.seguro);
        // Escaping must leave nothing that the first function would refuse, so the backslash
        // itself has to be an allowed character.
        EXPECT_FALSE(TemCaractereProibido(TextoSeguro(c.texto)));
    }
}

TEST(CodigosLidos, APreLabelIdIsTenDigitsNotAllZero)
{
    // The id is the ten characters after the first nine: in the first case "000000001" is skipped
    // and "0000400001" is read. Qt's number conversion accepts a leading space or sign, so "
    // 000499506" and "+000499506" show that every character has to be checked as a digit. A code
    // too short to hold the id is not read either.
    const struct {
        const char *codigo;
        bool lido;
    } casos[] = {
        {"000000001000040000" "1R1012%", true},
        {"0000000010000000000R1012%", false},
        {"000000001ABCDEFGHIJR1012%", false},
        {"000000001 000499506R1012%", false},
        {"000000001+000499506R1012%", false},
        {"000000001-000499506R1012%", false},
        {"0000000010004995.6R1012%", false},
        {"000000001", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(IdPreEtiquetaLido(QString::fromLatin1(c.codigo)), c.lido) << c.codigo;
}

TEST(CodigosLidos, JunkRowsAreBoundedByARate)
{
    // The limiter reads the time from this variable, so time stands still during a loop and moves
    // only when the test adds to it. No refill can slip into the thousand calls below, whatever
    // the speed of the machine.
    auto agora = std::chrono::steady_clock::time_point{};
    TLimiteRefugo limite([&agora] { return agora; });
    int permitidos = 0;
    for (int i = 0; i < 1000; ++i)
        permitidos += limite.Permite() ? 1 : 0;
    EXPECT_EQ(permitidos, TLimiteRefugo::kRajada) << "a burst, then nothing while the flood goes on";
    // Taking the count also sets it back to zero, so each discarded row is reported once.
    EXPECT_EQ(limite.TomaDescartados(), 1000u - TLimiteRefugo::kRajada);
    EXPECT_EQ(limite.TomaDescartados(), 0u);

    agora += 10s;
    permitidos = 0;
    for (int i = 0; i < 1000; ++i)
        permitidos += limite.Permite() ? 1 : 0;
    EXPECT_EQ(permitidos, TLimiteRefugo::kRajada) << "ten seconds refill the burst, not more";

    // a code now and then always gets its row
    for (int i = 0; i < 50; ++i) {
        // The flood above has used up the burst, so these rows depend on what each added second
        // brings back. The refill must be enough for one row per second over all fifty.
        agora += 1s;
        EXPECT_TRUE(limite.Permite());
    }
}

TEST(CodigosLidos, TheReaderQueueKeepsOrderAndIsBounded)
{
    TCamposRecebidos campos;
    // When the queue is full the new code is refused and the older ones stay. The last five calls
    // return false and are counted as discarded, which is why the codes read back below start at 0
    // without a gap.
    for (int i = 0; i < TCamposRecebidos::kLimiteCodigos + 5; ++i)
        EXPECT_EQ(campos.EnfileiraCodigo(QString::number(i)), i < TCamposRecebidos::kLimiteCodigos);
    EXPECT_EQ(campos.CodigosPendentes(), TCamposRecebidos::kLimiteCodigos);
    EXPECT_EQ(campos.TomaCodigosDescartados(), 5u);
    QString codigo;
    for (int i = 0; i < TCamposRecebidos::kLimiteCodigos; ++i) {
        // ASSERT ends the test here on failure, because codigo would not hold a newly taken code
        // and the comparison below would mean nothing.
        ASSERT_TRUE(campos.TomaCodigo(codigo));
        EXPECT_EQ(codigo, QString::number(i));
    }
    EXPECT_FALSE(campos.TomaCodigo(codigo));

    // the screen's reader field is emptied before each item; the queue is not
    campos.EnfileiraCodigo(QStringLiteral("depois"));
    campos.Grava(TCamposRecebidos::vRetornoComPortLeitor, QString());
    EXPECT_EQ(campos.CodigosPendentes(), 1);

    // the TCP scale's text: each receipt is taken once, and kept bounded while nobody takes it
    campos.Acrescenta(TCamposRecebidos::vRetornossClientBalanca, QStringLiteral("abc"), 5);
    // Here the oldest characters give way, the opposite of the queue. "abc" and "defg" join to
    // "abcdefg", and the limit of 5 keeps the end, "cdefg".
    campos.Acrescenta(TCamposRecebidos::vRetornossClientBalanca, QStringLiteral("defg"), 5);
    EXPECT_EQ(campos.Toma(TCamposRecebidos::vRetornossClientBalanca), QStringLiteral("cdefg"));
    EXPECT_EQ(campos.Toma(TCamposRecebidos::vRetornossClientBalanca), QString());
}

TEST(ConexaoBanco, LostConnectionTextsAreToldFromRefusedStatements)
{
    // A single word is not enough to decide: a missing column with "timeout" in its name is a
    // refused statement, not a lost connection. A read-only transaction does count as lost,
    // although the server itself answered with an error.
    const struct {
        const char *texto;
        bool perdida;
    } casos[] = {
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally", true},
        {"FATAL:  terminating connection due to administrator command", true},
        {"no connection to the server", true},
        {"connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: No such file or directory", true},
        {"FATAL:  the database system is shutting down", true},
        {"FATAL:  the database system is starting up", true},
        {"Não foi possível conectar ao banco de dados: could not connect", true},
        {"ERROR:  cannot execute INSERT in a read-only transaction\n(25006) QPSQL: Unable to create query", true},
        {"ERROR:  column \"timeout_pesagem_x\" does not exist", false},
        {"ERROR:  duplicate key value violates unique constraint", false},
        {"ERROR:  invalid byte sequence for encoding \"UTF8\": 0x00", false},
    };
    // The texts are decoded as UTF-8 because one of them has accented letters, which a Latin-1
    // conversion would turn into other characters.
    for (const auto &c : casos)
        EXPECT_EQ(db::connectionLostText(QString::fromUtf8(c.texto)), c.perdida) << c.texto;
}

} // namespace
