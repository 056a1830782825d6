// What the screen shows at a glance, apart from any window: the last box's panel, the fault
// banner's states and the grid's share of its width.

#include "production/falhas_estacao.h"
#include "production/larguras_grade.h"
#include "production/modelo_producao_automatica.h"
#include "production/ultima_caixa.h"
#include "rules/codigos_erro.h"
#include "rules/estado_item.h"
#include "rules/registro_ciclo.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <numeric>

using namespace tavro;

namespace {

// Uses the default QLocale, so the expected text follows the decimal separator of the machine
// running the tests: 20.5 becomes "20,500 kg" or "20.500 kg". The checks look for this string
// inside the panel's text, so the panel has to use the same locale, three decimals and unit or
// they fail.
QString kg(double v)
{
    return QLocale().toString(v, 'f', 3) + QStringLiteral(" kg");
}

TCaixaTratada aceita()
{
    return TCaixaTratada{kMensagemLoteEntrada, QStringLiteral("400001"), QStringLiteral("000000014"),
                         QStringLiteral("1001"), QStringLiteral("PICANHA BOVINA RESFRIADA"), 20.5, 21.7};
}

// A refused box has no box number and a null net weight; the weight read is all it can show. Its
// serial, 400002, is the one the limits carry in the weight test below, and that match lets them
// appear. Pass an empty QVariant as `lido` for a box with no reading.
TCaixaTratada recusada(const QString &mensagem, QVariant lido = 6.199)
{
    return TCaixaTratada{mensagem, QStringLiteral("400002"), QString(), QStringLiteral("1002"),
                         QStringLiteral("ALCATRA"), QVariant(), lido};
}

TEST(UltimaCaixa, TheNewestRowGivesTheOutcomeItsTextsAndColour)
{
    const TPainelUltimaCaixa nada = DescreveUltimaCaixa(std::nullopt, std::nullopt);
    EXPECT_EQ(nada.resultado, TPainelUltimaCaixa::Nenhuma);
    EXPECT_EQ(nada.fundo, kCorSemCaixa);

    const TPainelUltimaCaixa ok = DescreveUltimaCaixa(aceita(), std::nullopt);
    EXPECT_EQ(ok.resultado, TPainelUltimaCaixa::Aceita);
    EXPECT_EQ(ok.fundo, kCorAceita);
    EXPECT_TRUE(ok.titulo.contains(QStringLiteral("000000014"))) << ok.titulo.toStdString();
    EXPECT_TRUE(ok.detalhe.contains(QStringLiteral("1001 - PICANHA BOVINA RESFRIADA"))) << ok.detalhe.toStdString();
    EXPECT_TRUE(ok.detalhe.contains(kg(20.5))) << "the net weight, not the gross";
    EXPECT_FALSE(ok.detalhe.contains(kg(21.7)));

    // The colour follows the message: ERROR_0005 has one of its own, the other three share
    // kCorRecusada. The last message is built at run time, so a refusal has to be recognised
    // without being equal to a fixed constant. Its "\\x00" is four visible characters, not a zero
    // byte.
    const struct {
        const char *caso;
        QString mensagem;
        QColor fundo;
    } recusas[] = {
        {"weight below", ERROR_0008, kCorRecusada},
        {"no pre-label", ERROR_0004, kCorRecusada},
        {"already used: yellow as the grid's legend", ERROR_0005, kCorCaixaUtilizada},
        {"a code refused for its bytes", ErroTamanhoCodigo(QStringLiteral("12\\x00")), kCorRecusada},
    };
    for (const auto &c : recusas) {
        const TPainelUltimaCaixa p = DescreveUltimaCaixa(recusada(c.mensagem), std::nullopt);
        EXPECT_EQ(p.resultado, TPainelUltimaCaixa::Recusada) << c.caso;
        EXPECT_TRUE(p.titulo.contains(c.mensagem)) << c.caso << ": the stored text whole, " << p.titulo.toStdString();
        EXPECT_EQ(p.fundo, c.fundo) << c.caso;
        EXPECT_TRUE(p.detalhe.contains(kg(6.199))) << c.caso << ": the weight read, " << p.detalhe.toStdString();
    }
    // With both the net weight and the reading empty there is nothing to print, so even the unit
    // must be absent, rather than a zero weight appearing.
    const TPainelUltimaCaixa semPeso = DescreveUltimaCaixa(recusada(ERROR_0001, QVariant()), std::nullopt);
    EXPECT_FALSE(semPeso.detalhe.contains(QStringLiteral("kg"))) << semPeso.detalhe.toStdString();
}

TEST(UltimaCaixa, AWeightRefusalShowsTheLimitItBrokeOnlyOnItsOwnRow)
{
    // The first two weights miss their limit by one gram (6.199 against 6.2, 36.201 against 36.2),
    // so rounding to fewer decimals would hide the reason for the refusal. The band case names
    // both ends instead of one. The double spaces are part of the text compared.
    const struct {
        const char *caso;
        QString erro;
        double liquido, minimo, maximo;
        QString esperado;
    } casos[] = {
        {"below the minimum", ERROR_0008, 6.199, 6.2, 36.2, kg(6.199) + QStringLiteral("  <  mínimo ") + kg(6.2)},
        {"above the maximum", ERROR_0009, 36.201, 6.2, 36.2, kg(36.201) + QStringLiteral("  >  máximo ") + kg(36.2)},
        {"outside the standard weight's band", ERROR_0015, 18.6, 18.7, 19.7,
         kg(18.6) + QStringLiteral("  fora de ") + kg(18.7) + QStringLiteral(" a ") + kg(19.7)},
    };
    for (const auto &c : casos) {
        const TLimitesPeso l{QStringLiteral("400002"), c.erro, c.liquido, c.minimo, c.maximo};
        const TPainelUltimaCaixa p = DescreveUltimaCaixa(recusada(c.erro), l);
        EXPECT_TRUE(p.detalhe.contains(c.esperado)) << c.caso << ": " << p.detalhe.toStdString();

        // another box is newer than the refusal the limits came with: they are not its own
        TCaixaTratada outra = recusada(c.erro);
        // Only the serial changes and the message stays equal, so comparing messages alone would
        // wrongly attach the old limits to this box.
        outra.serial = QStringLiteral("400003");
        EXPECT_FALSE(DescreveUltimaCaixa(outra, l).detalhe.contains(QStringLiteral("líquido"))) << c.caso;
        EXPECT_FALSE(DescreveUltimaCaixa(aceita(), l).detalhe.contains(QStringLiteral("mínimo"))) << c.caso;
    }
}

TEST(UltimaCaixa, TheCycleHandsOverLimitsOfWeightRefusalsOnly)
{
    // One item carries two sets of figures at once: Peso_Gravar with its limits, and
    // vPesoPadraoReal with the standard weight's band. They share no value, so taking a figure
    // from the wrong set shows up in the comparison.
    TEstadoItem item;
    item.Peso_Gravar = 6.199;
    item.peso_minimo = 6.2;
    item.peso_maximo = 36.2;
    item.vPesoPadraoReal = 18.6;
    item.pesopadraoMinimo = 18.7;
    item.pesopadraoMaximo = 19.7;
    // The error code picks the set, not the weights: ERROR_0009 still hands over 6.199 with 6.2,
    // although 6.199 is not above the maximum of 36.2. ERROR_0015 switches to 18.6 and 18.7. Any
    // other code here, and an empty one, gives no limits.
    const struct {
        QString erro;
        bool comLimites;
        double liquido, minimo;
    } casos[] = {
        {ERROR_0008, true, 6.199, 6.2}, {ERROR_0009, true, 6.199, 6.2}, {ERROR_0015, true, 18.6, 18.7},
        {ERROR_0005, false, 0, 0},      {QString(), false, 0, 0},
    };
    for (const auto &c : casos) {
        item.vERRO = c.erro;
        const std::optional<TLimitesPeso> l = LimitesDoItem(item, QStringLiteral("400002"));
        ASSERT_EQ(l.has_value(), c.comLimites) << c.erro.toStdString();
        // The assertion above has already matched presence with the table, so only the rows that
        // expect no limits leave here.
        if (!l)
            continue;
        // Exact comparison of doubles works because the figures are expected to be passed on as
        // they are, without arithmetic or rounding.
        EXPECT_EQ(l->liquido, c.liquido);
        EXPECT_EQ(l->minimo, c.minimo);
        EXPECT_EQ(l->serial, QStringLiteral("400002"));
        EXPECT_EQ(l->mensagem, c.erro);
    }
}

TEST(FalhasEstacao, EachFaultHasItsColourAndStaysUntilItEnds)
{
    using F = TFalhaEstacao;
    // The steps build on each other in one object, so adding, removing or moving one changes the
    // texts expected after it. Active faults are listed in a fixed order, not by arrival: the
    // database is raised third yet comes first. The background is that of the first fault listed.
    const struct {
        const char *evento;
        F falha;
        bool ativa;
        // Shown in parentheses after the fault's text; when empty, the parentheses are left out
        // too.
        QString detalhe;
        bool visivel;
        QString texto;
        QColor fundo;
    } passos[] = {
        {"reader missing at the start", F::Leitor, true, QStringLiteral("COM2"), true,
         QStringLiteral("Leitor desconectado (COM2)"), TFalhasEstacao::Cor(F::Leitor)},
        {"scale missing too: the reader's colour stays first", F::Balanca, true, QStringLiteral("COM3"), true,
         QStringLiteral("Leitor desconectado (COM2)  |  Balança desconectada (COM3)"), TFalhasEstacao::Cor(F::Leitor)},
        {"the database goes: it comes first", F::BancoInacessivel, true, QString(), true,
         QStringLiteral("Banco de dados inacessível  |  Leitor desconectado (COM2)  |  Balança desconectada (COM3)"),
         TFalhasEstacao::Cor(F::BancoInacessivel)},
        {"the reader is back", F::Leitor, false, QString(), true,
         QStringLiteral("Banco de dados inacessível  |  Balança desconectada (COM3)"),
         TFalhasEstacao::Cor(F::BancoInacessivel)},
        {"the database answers", F::BancoInacessivel, false, QString(), true,
         QStringLiteral("Balança desconectada (COM3)"), TFalhasEstacao::Cor(F::Balanca)},
        {"the PLC stops answering", F::CLP, true, QStringLiteral("ERROR_9996"), true,
         QStringLiteral("CLP sem comunicação (ERROR_9996)  |  Balança desconectada (COM3)"), TFalhasEstacao::Cor(F::CLP)},
        {"the cycle fails", F::CicloParado, true, QString(), true,
         QStringLiteral("Ciclo parado por erro  |  CLP sem comunicação (ERROR_9996)  |  Balança desconectada (COM3)"),
         TFalhasEstacao::Cor(F::CicloParado)},
        {"the PLC is back, the same report twice", F::CLP, false, QString(), true,
         QStringLiteral("Ciclo parado por erro  |  Balança desconectada (COM3)"), TFalhasEstacao::Cor(F::CicloParado)},
        {"", F::CLP, false, QString(), true, QStringLiteral("Ciclo parado por erro  |  Balança desconectada (COM3)"),
         TFalhasEstacao::Cor(F::CicloParado)},
        {"the scale is back", F::Balanca, false, QString(), true, QStringLiteral("Ciclo parado por erro"),
         TFalhasEstacao::Cor(F::CicloParado)},
        {"a new start", F::CicloParado, false, QString(), false, QString(), QColor()},
        {"a label the printer did not take", F::Impressora, true, QStringLiteral("LPT1"), true,
         QStringLiteral("Impressora sem imprimir (LPT1)"), TFalhasEstacao::Cor(F::Impressora)},
        {"the controller's link goes too", F::Controlador, true, QStringLiteral("127.0.0.1:9122"), true,
         QStringLiteral("Impressora sem imprimir (LPT1)  |  Controlador da linha sem conexão (127.0.0.1:9122)"),
         TFalhasEstacao::Cor(F::Impressora)},
        {"the next label is printed", F::Impressora, false, QString(), true,
         QStringLiteral("Controlador da linha sem conexão (127.0.0.1:9122)"), TFalhasEstacao::Cor(F::Controlador)},
        {"the controller connects", F::Controlador, false, QString(), false, QString(), QColor()},
    };
    TFalhasEstacao falhas;
    EXPECT_FALSE(falhas.Mostra().visivel);
    for (const auto &p : passos) {
        // Ending a fault that is not active must change nothing, which the repeated PLC step
        // checks.
        falhas.Define(p.falha, p.ativa, p.detalhe);
        const TFalhasEstacao::Aparencia a = falhas.Mostra();
        EXPECT_EQ(a.visivel, p.visivel) << p.evento;
        EXPECT_EQ(a.texto, p.texto) << p.evento;
        // A hidden banner's colour does not matter, so it is not compared.
        if (p.visivel) {
            EXPECT_EQ(a.fundo, p.fundo) << p.evento;
        }
    }

    // every fault its own colour, none of them the status line's or the grid's
    QList<QColor> cores;
    // Relies on the faults being numbered from 0 without gaps and on Quantidade staying last; a
    // fault added before it is checked here without further changes.
    for (int i = 0; i < static_cast<int>(F::Quantidade); ++i) {
        const QColor cor = TFalhasEstacao::Cor(static_cast<F>(i));
        EXPECT_TRUE(cor.isValid());
        EXPECT_FALSE(cores.contains(cor)) << "fault " << i << " shares a colour";
        EXPECT_NE(cor, kCorErroGeral);
        EXPECT_NE(cor, kCorCaixaUtilizada);
        cores << cor;
    }

    // a stop closes the device links: their faults go, the others stay
    falhas.Define(F::Leitor, true, QStringLiteral("COM2"));
    // The steps above ended with each fault cleared, so the final text comes only from the six
    // raised here. Without a detail this one would show no parentheses.
    falhas.Define(F::CLP, true);
    falhas.Define(F::Impressora, true);
    falhas.Define(F::Controlador, true);
    falhas.Define(F::BancoInacessivel, true);
    // the recording is no device link: it stays until a start records again, and it comes last
    falhas.Define(F::Gravacao, true, QStringLiteral("disco cheio"));
    falhas.LimpaDispositivos();
    EXPECT_EQ(falhas.Mostra().texto, QStringLiteral("Banco de dados inacessível  |  Gravação da linha parada (disco cheio)"));
}

TEST(LargurasGrade, TheMessageColumnTakesTheRoomAndTheDescriptionGivesWayFirst)
{
    // columns: 0 date, 1 description (gives way), 2 weight, 3 message
    const struct {
        // Worked from the needed total of 700: at 650 the missing 50 comes off the description,
        // 200 to 150. At 450, 250 is missing: the description gives 80 down to 120 and the message
        // the other 170, 300 to 130. At 300 both stand at 120 and the total, 440, exceeds the
        // room. In the last case the description's 50 is already under the minimum, so the message
        // alone gives 150.
        const char *caso;
        int disponivel;
        QList<int> necessarias;
        QList<int> esperadas;
    } casos[] = {
        {"room to spare goes to the message", 1000, {130, 200, 70, 300}, {130, 200, 70, 600}},
        {"exactly enough", 700, {130, 200, 70, 300}, {130, 200, 70, 300}},
        {"the description gives way first", 650, {130, 200, 70, 300}, {130, 150, 70, 300}},
        {"the description stops at its minimum, then the message wraps", 450, {130, 200, 70, 300},
         {130, 120, 70, 130}},
        {"the message too stops at the minimum", 300, {130, 200, 70, 300}, {130, 120, 70, 120}},
        {"a narrow description is not widened", 700, {130, 50, 70, 600}, {130, 50, 70, 450}},
    };
    for (const auto &c : casos) {
        // Column 3 takes the spare room, column 1 gives way first, and 120 is the minimum for
        // both.
        const QList<int> l = DistribuiLarguras(c.disponivel, c.necessarias, 3, 1, 120);
        EXPECT_EQ(l, c.esperadas) << c.caso;
        // 440 is the least width that holds the two fixed columns with the other two at their
        // minimum. Below it the columns may exceed the room, as in the 300 case, so the sum is not
        // checked.
        if (c.disponivel >= 130 + 120 + 70 + 120) {
            EXPECT_LE(std::accumulate(l.cbegin(), l.cend(), 0), c.disponivel) << c.caso << ": no horizontal scroll";
        }
    }
}

} // namespace
