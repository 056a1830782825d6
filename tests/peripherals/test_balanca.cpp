// The scale frame protocols and the stream cutter.

#include "peripherals/rotina_balanca.h"

#include <gtest/gtest.h>

#include <QLocale>

using tavro::TBalanca;

namespace {

// The same code, 2, that the cutter tests pass to SetCaracterInicioString.
const QString STX(QChar(2));

// The demo station's layout: stability character at 1, six digits of weight from 2, 3 decimals.
TBalanca posicional(int utilizaEstabilizacao = 1, int verificacoes = 0)
{
    // Positions count from 1. In "S001234" the mark is character 1 and the weight field is
    // characters 2 to 7, "001234", which three decimals turn into 1.234. The arguments choose the
    // stability rule: 1 goes by the mark, 0 by repetition with `verificacoes` checks.
    TBalanca b;
    b.SetPosicaoCaracterEstabilizacao(1);
    b.SetCaracterPesoEstavel(QStringLiteral("S"));
    b.SetPosicaoInicioPeso(2);
    b.SetTamanhoPeso(6);
    b.SetCasasDecimaisPeso(3);
    b.SetUtilizaEstabilizacaoBalanca(static_cast<qint16>(utilizaEstabilizacao));
    b.SetQuantidadeVerificacoesPeso(static_cast<qint16>(verificacoes));
    return b;
}

// The default locale is shared by the whole process. Resetting it on both sides keeps a test that
// switches it from affecting the next one, even when a fatal assertion ends it early.
class Balanca : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(Balanca, ConstructorStartsEmpty)
{
    TBalanca b;
    EXPECT_EQ(b.Peso(), 0.0);
    EXPECT_FALSE(b.PesoEstavel());
    EXPECT_FALSE(b.StringProcessada());
    EXPECT_EQ(b.ProtocoloCapturaPeso(), 0);
    // Zero means no fixed length: processarString then accepts frames of differing sizes, and
    // geraStringLeitura cuts 25 characters.
    EXPECT_EQ(b.TamanhoBuffer(), 0);
    // no positions set: nothing readable, and nothing thrown
    b.processarString(QStringLiteral("S001234"));
    EXPECT_EQ(b.Peso(), 0.0);
}

TEST_F(Balanca, PositionalWeightField)
{
    // A decimal point or comma in the field is dropped and the configured decimals still apply:
    // "12.34" becomes 1234 and then 1.234. With two points, "1.2.34" becomes 12.34 and then
    // 0.01234. Line ends before or after the frame do not shift the positions.
    const struct {
        const char *frame;
        int size;
        double expected; // -1: the weight read before stays
    } cases[] = {
        {"S001234", 6, 1.234},   {"S01.234", 6, 1.234}, {"S12.34", 5, 1.234},  {"S1,234 ", 6, 1.234},
        {"S 01234", 6, 1.234},   {"S001234\r\n", 6, 1.234}, {"\r\nS001234", 6, 1.234},
        {"S1.2.34", 6, 0.01234}, // one point is dropped, a second one is read as the decimal point
        {"S-01234", 6, -1},      {"S0A1234", 6, -1},    {"S", 6, -1},          {"S0 12 4", 6, -1},
        {"S1e3000", 6, -1},      {"S1...2", 6, -1},
    };
    for (const auto &c : cases) {
        TBalanca b = posicional();
        b.SetTamanhoPeso(static_cast<qint16>(c.size));
        // Primes the scale with a field full of nines, 999.999 for six digits, so that a kept
        // weight can be told apart both from zero and from the values expected below.
        b.processarString(QStringLiteral("S") + QString(c.size, QLatin1Char('9')));
        const double before = b.Peso();
        ASSERT_GT(before, 0.0);
        b.processarString(QString::fromLatin1(c.frame));
        if (c.expected < 0) {
            EXPECT_EQ(b.Peso(), before) << c.frame;
            // The priming frame had been processed, so this also shows that a rejected frame
            // clears the flag.
            EXPECT_FALSE(b.StringProcessada()) << c.frame;
        } else {
            EXPECT_DOUBLE_EQ(b.Peso(), c.expected) << c.frame;
            EXPECT_TRUE(b.StringProcessada()) << c.frame;
        }
    }
}

TEST_F(Balanca, RejectedFrameKeepsWeightAndStability)
{
    // The second frame carries a valid stable mark but an unreadable weight. Starting from an
    // unstable 2.5 reveals an implementation that stores the stability before it knows that the
    // weight can be read.
    TBalanca b = posicional();
    b.processarString(QStringLiteral(" 002500")); // unstable 2.5
    ASSERT_DOUBLE_EQ(b.Peso(), 2.5);
    ASSERT_FALSE(b.PesoEstavel());
    b.processarString(QStringLiteral("S0X2500")); // garbage with a stable marker
    EXPECT_DOUBLE_EQ(b.Peso(), 2.5);
    EXPECT_FALSE(b.PesoEstavel());
    EXPECT_FALSE(b.StringProcessada());
}

TEST_F(Balanca, SameTextAlwaysGivesTheSameValue)
{
    // With two checks the first frame sets the reference and the next two confirm it, so the third
    // equal frame is stable.
    TBalanca b = posicional(0, 2);
    for (int i = 0; i < 3; ++i)
        b.processarString(QStringLiteral("S000100"));
    EXPECT_TRUE(b.PesoEstavel()); // 0.1 compared exactly with itself
    EXPECT_DOUBLE_EQ(b.Peso(), 0.1);
}

TEST_F(Balanca, StabilityRules)
{
    struct Step {
        const char *frame;
        bool stable;
    };
    // The steps of a case share one scale because repetition counts across frames. With three
    // checks, the first 1.000 is the reference and three more equal frames make it stable; 1.001
    // then starts the count again.
    const struct {
        const char *name;
        int utiliza;
        int verificacoes;
        bool prt1;
        std::vector<Step> steps;
    } cases[] = {
        {"by character", 1, 0, false, {{"S001000", true}, {" 001000", false}, {"M001000", false}, {"S001000", true}}},
        {"by repetition: stable at the fourth equal frame", 0, 3, false,
         {{" 001000", false}, {" 001000", false}, {" 001000", false}, {" 001000", true}, {" 001001", false}, {" 001001", false}}},
        {"repetition with zero checks: never", 0, 0, false, {{"S001000", false}, {"S001000", false}, {"S001000", false}}},
        {"zero checks with the Prt1 rule: always", 0, 0, true, {{" 001000", true}, {" 002000", true}}},
        {"rule 2: never by character or repetition", 2, 0, false, {{"S001000", false}, {"S001000", false}}},
        {"rule 2 with Prt1", 2, 0, true, {{" 001000", true}}},
    };
    for (const auto &c : cases) {
        TBalanca b = posicional(c.utiliza, c.verificacoes);
        b.SetUtilizaProtocoloPrt1(c.prt1);
        int i = 0;
        for (const auto &s : c.steps) {
            b.processarString(QString::fromLatin1(s.frame));
            // An unstable frame still counts as processed: the two flags are independent.
            EXPECT_TRUE(b.StringProcessada()) << c.name << " step " << i;
            EXPECT_EQ(b.PesoEstavel(), s.stable) << c.name << " step " << i;
            ++i;
        }
    }
}

TEST_F(Balanca, ExactFrameLength)
{
    TBalanca b = posicional();
    b.SetTamanhoBuffer(18);
    // Seven characters and eleven blanks make 18. The next frame has 17 and is refused for its
    // length alone, although its weight field is complete and readable.
    const QString frame18 = QStringLiteral("S001234") + QString(11, QLatin1Char(' '));
    b.processarString(frame18);
    ASSERT_DOUBLE_EQ(b.Peso(), 1.234);
    b.processarString(QStringLiteral("S005678") + QString(10, QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(b.Peso(), 1.234);
    EXPECT_FALSE(b.StringProcessada());
}

TEST_F(Balanca, SequenceModeAnnouncesEachWeighingWithAStableZero)
{
    TBalanca b = posicional();
    b.SetFormaEnvioPeso(1);
    b.SetPosicaoInicioIndicadorPesagem(1);

    b.processarString(QStringLiteral("0005 001234\r"));
    // The indicator "0005" is new, so this frame gives zero and its weight, 1.234, is held back
    // until the same indicator comes again.
    EXPECT_EQ(b.Peso(), 0.0);
    EXPECT_TRUE(b.PesoEstavel());
    EXPECT_TRUE(b.StringProcessada());
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 5);
    // The weight position is derived here, replacing the 2 set by posicional(): four digits and a
    // blank take characters 1 to 5, so the weight starts at 6. With "00006" it starts at 7.
    EXPECT_EQ(b.PosicaoInicioPeso(), 6);

    b.processarString(QStringLiteral("0005 001234\r"));
    EXPECT_DOUBLE_EQ(b.Peso(), 1.234);
    // Stable although character 1 is "0" and not the "S" configured as the stable mark.
    EXPECT_TRUE(b.PesoEstavel());

    // a longer indicator moves the weight field along
    b.processarString(QStringLiteral("00006 002000"));
    EXPECT_EQ(b.Peso(), 0.0);
    EXPECT_EQ(b.PosicaoInicioPeso(), 7);
    // a frame cut short right after the zero must not bring back the last weighing's weight
    b.SetTamanhoBuffer(12);
    // Ten characters instead of twelve, so the frame is refused and the zero stays. The indicator
    // is already known by then, which is why the next full frame gives its weight at once.
    b.processarString(QStringLiteral("00006 0020"));
    EXPECT_EQ(b.Peso(), 0.0);
    EXPECT_FALSE(b.StringProcessada());
    b.processarString(QStringLiteral("00006 002000"));
    EXPECT_DOUBLE_EQ(b.Peso(), 2.0);

    // an unreadable indicator keeps the previous number: same weighing, weight read as usual
    b.processarString(QStringLiteral("0x006 003000"));
    // Had the indicator counted as a new one, this would be zero.
    EXPECT_DOUBLE_EQ(b.Peso(), 3.0);
}

TEST_F(Balanca, Protocol2FrameChecks)
{
    // The brackets may be absent, but they may not be doubled. A "U" is accepted once, directly
    // after the opening bracket, and the number may have a minus sign and a single point.
    const struct {
        const char *frame;
        bool wellFormed;
    } cases[] = {
        {"[1.234]", true},   {"[U1.234]", true}, {"[-0.500]", true}, {"1.234", true},   {"[[1.234]", false},
        {"[1.234]]", false}, {"[1U.234]", false}, {"[UU1.2]", false}, {"[1.2.3]", false}, {"[1.234]U", false},
    };
    for (const auto &c : cases) {
        TBalanca b;
        b.SetProtocoloCapturaPeso(2);
        b.SetUtilizaEstabilizacaoBalanca(1);
        // Protocol 2 takes a weight only at its third equal reading, so a single pass could not
        // tell a well-formed frame from a refused one.
        for (int i = 0; i < 3; ++i)
            b.processarString(QString::fromLatin1(c.frame));
        EXPECT_EQ(b.StringProcessada(), c.wellFormed) << c.frame;
        if (!c.wellFormed) {
            EXPECT_EQ(b.Peso(), 0.0) << c.frame;
        }
    }
}

TEST_F(Balanca, Protocol2TakesAWeightAtItsThirdReading)
{
    // In the Brazilian locale the point separates thousands, so a locale-dependent reading would
    // turn "1.234" into 1234. The result must be the same under both defaults.
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil)}) {
        QLocale::setDefault(locale);
        TBalanca b;
        b.SetProtocoloCapturaPeso(2);
        b.SetUtilizaEstabilizacaoBalanca(1);

        b.processarString(QStringLiteral("[1.234]\r\n"));
        EXPECT_EQ(b.Peso(), 0.0);
        EXPECT_FALSE(b.StringProcessada());
        b.processarString(QStringLiteral("[1.234]\r\n"));
        EXPECT_EQ(b.Peso(), 0.0);
        EXPECT_FALSE(b.StringProcessada());
        b.processarString(QStringLiteral("[1.234]\r\n"));
        EXPECT_DOUBLE_EQ(b.Peso(), 1.234) << qPrintable(locale.name());
        EXPECT_TRUE(b.StringProcessada());
        EXPECT_TRUE(b.PesoEstavel());

        // right after it was taken over, a malformed frame leaves it in place
        b.processarString(QStringLiteral("[[2.0]"));
        EXPECT_DOUBLE_EQ(b.Peso(), 1.234);
        // Brackets and the mark without a number are refused as well, and the weight stays.
        b.processarString(QStringLiteral("[U]"));
        EXPECT_DOUBLE_EQ(b.Peso(), 1.234);

        // a different weight starts the count again; "U" marks it unstable
        b.processarString(QStringLiteral("[U2.000]"));
        EXPECT_DOUBLE_EQ(b.Peso(), 1.234);
        b.processarString(QStringLiteral("[U2.000]"));
        b.processarString(QStringLiteral("[U2.000]"));
        EXPECT_DOUBLE_EQ(b.Peso(), 2.0);
        EXPECT_FALSE(b.PesoEstavel());
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(Balanca, Protocol2StabilityByRepetition)
{
    // The weight is taken at the third reading, but stability comes later: with two checks it is
    // first reported at the sixth, where the positional protocol needs three frames. Recording
    // every step pins down the moment of the change, not just the final state.
    TBalanca b;
    b.SetProtocoloCapturaPeso(2);
    b.SetUtilizaEstabilizacaoBalanca(0);
    b.SetQuantidadeVerificacoesPeso(2);
    std::vector<bool> stable;
    for (int i = 0; i < 6; ++i) {
        b.processarString(QStringLiteral("[0.750]"));
        stable.push_back(b.PesoEstavel());
    }
    EXPECT_DOUBLE_EQ(b.Peso(), 0.75);
    EXPECT_EQ(stable, (std::vector<bool> {false, false, false, false, false, true}));
}

// An empty entry in `frames` means that the call for that piece completed no frame. `left` is what
// remains buffered after the last piece.
struct CutterCase {
    const char *name;
    int tamanhoBuffer;
    int inicio;
    QStringList pieces;
    QStringList frames; // one per piece
    QString left;
};

TEST_F(Balanca, StreamCutter)
{
    // Garbage before a start character is discarded, while text without one is kept. In the case
    // with a later piece, "S01" waits for four more characters; "2345" completes the seven, and
    // the STX behind it stays as the start of the next frame. With two frames in one piece, the
    // second stays buffered together with the CR that ended the first.
    const QString g2(2, QLatin1Char('g'));
    const QString g30(30, QLatin1Char('g'));
    const QString d25 = QStringLiteral("S01234567890123456789ABCD");
    const CutterCase cases[] = {
        {"garbage, start and 25 characters", 0, 2, {g2 + STX + d25}, {d25}, {}},
        {"start with 10 characters after 30 of garbage", 0, 2, {g30 + STX + QStringLiteral("0123456789")}, {QString()},
         STX + QStringLiteral("0123456789")},
        {"20 characters: kept whole", 0, 2, {QString(20, QLatin1Char('x'))}, {QString()}, QString(20, QLatin1Char('x'))},
        {"frame completed by a later piece", 7, 2, {STX + QStringLiteral("S01"), QStringLiteral("2345") + STX},
         {QString(), QStringLiteral("S012345")}, STX},
        {"two frames in one piece: one per call", 7, 2, {STX + QStringLiteral("S012345\r") + STX + QStringLiteral("S000001\r")},
         {QStringLiteral("S012345")}, QStringLiteral("\r") + STX + QStringLiteral("S000001\r")},
        {"start code 0 never starts a frame", 3, 0, {QString(QChar(0)) + QStringLiteral("abcdef")}, {QString()},
         QString(QChar(0)) + QStringLiteral("abcdef")},
    };
    for (const auto &c : cases) {
        TBalanca b;
        b.SetTamanhoBuffer(static_cast<qint16>(c.tamanhoBuffer));
        b.SetCaracterInicioString(c.inicio);
        QStringList got;
        for (const QString &piece : c.pieces)
            got << b.geraStringLeitura(piece);
        EXPECT_EQ(got, c.frames) << c.name;
        EXPECT_EQ(b.StringSerial(), c.left) << c.name;
    }
}

TEST_F(Balanca, StreamCutterBufferIsBounded)
{
    TBalanca b;
    b.SetCaracterInicioString(2);
    // The bound is checked after each piece, so it has to hold between calls and not only at the
    // end.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(b.geraStringLeitura(QString(97, QLatin1Char('z'))).isEmpty());
        ASSERT_LE(b.StringSerial().size(), TBalanca::kLimiteStringSerial);
    }
    // a start character arriving at the end of a long run still makes a frame
    b.geraStringLeitura(STX);
    // Trimming must therefore give up the oldest characters: losing the newest would lose this
    // start character. The frame is 25 long because no length was set.
    EXPECT_EQ(b.geraStringLeitura(QString(25, QLatin1Char('7'))), QString(25, QLatin1Char('7')));
}

TEST_F(Balanca, StreamFramesThroughTheProtocol)
{
    // the demo scale over TCP: STX, 7 characters, CR, cut by length after STX
    TBalanca b = posicional();
    // The length counts the characters after STX and leaves out the CR. The same setting serves
    // both steps: the cutter produces seven characters, and processarString then accepts exactly
    // seven.
    b.SetTamanhoBuffer(7);
    b.SetCaracterInicioString(2);
    const QString stream = STX + QStringLiteral("S012345\r") + STX + QStringLiteral(" 0123");
    const QString frame = b.geraStringLeitura(stream);
    // STX is not part of the frame, so the mark is character 1 as posicional() expects, and
    // "012345" gives 12.345. The unfinished second frame does not disturb the first.
    ASSERT_EQ(frame, QStringLiteral("S012345"));
    b.processarString(frame);
    EXPECT_DOUBLE_EQ(b.Peso(), 12.345);
    EXPECT_TRUE(b.PesoEstavel());
    EXPECT_TRUE(b.StringProcessada());
}

} // namespace
