// Pure routines of the peripheral unit: text helpers, the parameter mappings, the settings
// tables (applied to ports that stay closed), the port map and the packet framer.

#include "peripherals/advertencia.h"
#include "peripherals/packet_framer.h"
#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/port_map.h"
#include "peripherals/portas.h"
#include "peripherals/quadro_toledo.h"
#include "peripherals_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <QSerialPort>
#include <QSignalSpy>

using namespace tavro;
using tavro::peripherals::PacketFramer;

namespace {

// Sets the default locale for the length of one scope. On leaving, the default becomes the C
// locale whatever it was before, so nesting two of these would not bring the outer one back.
class ComLocale {
public:
    explicit ComLocale(const QLocale &l) { QLocale::setDefault(l); }
    ~ComLocale() { QLocale::setDefault(QLocale::c()); }
};

TEST(TextRoutines, SomenteNumerosKeepsDigitsInOrder)
{
    // The decimal point goes like any other character that is not a digit, so the result is a run
    // of digits and no longer the value 12.5.
    EXPECT_EQ(SomenteNumeros(QStringLiteral("12.5 kg")), QStringLiteral("125"));
    EXPECT_EQ(SomenteNumeros(QString()), QString());
    EXPECT_EQ(SomenteNumeros(QStringLiteral("a1b2c3-٣")), QStringLiteral("123")); // other scripts' digits are not "0"-"9"
}

TEST(TextRoutines, TextoParaRealWithCommaDecimalSeparator)
{
    ComLocale brasil(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // In this locale the comma is the decimal separator, and points are dropped wherever they
    // stand: "1.234,5" gives 1234.5 and "1.2.3" gives 123. The default, -7, is a value that none
    // of the texts spells, so getting it back means the text was refused as a whole; "12,5kg" is
    // not read as far as its digits go.
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"1.234,5", 1234.5}, {"0000100001", 100001}, {" 12,25 ", 12.25}, {"1.2.3", 123},
        {"abc", -7},         {"", -7},               {"12,5kg", -7},    {"inf", -7}, {"nan", -7},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TextoParaReal(QString::fromUtf8(c.text), -7), c.expected) << c.text;
}

TEST(TextRoutines, TextoParaRealWithPointDecimalSeparatorStillConvertsNumbers)
{
    ComLocale c(QLocale::c());
    EXPECT_DOUBLE_EQ(TextoParaReal(QStringLiteral("0000100001"), 0), 100001);
    // The separator follows the default locale at the time of the call. The point counts as
    // decimal here, while the Brazilian case above drops it.
    EXPECT_DOUBLE_EQ(TextoParaReal(QStringLiteral("12.5"), 0), 12.5);
    EXPECT_DOUBLE_EQ(TextoParaReal(QStringLiteral("1,234.5"), 3), 3); // no thousands separators
    EXPECT_DOUBLE_EQ(TextoParaReal(QStringLiteral("x"), 3), 3);
}

// The text is upper-cased and then compared whole: accents count and spaces are not trimmed.
// Anything that matches no name, such as "IMPAR", " PAR" or the empty text, ends as ppEspaco
// rather than as no parity. The letter and its separate combining accent have to be joined before
// the comparison for the last check to hold.
TEST(ParameterMappings, ParityFollowsTheUpperCasedText)
{
    const struct {
        const char *text;
        TParidadePeriferico expected;
    } cases[] = {
        {"NENHUM", ppNenhum}, {"Nenhum", ppNenhum}, {"par", ppPar},       {"ÍMPAR", ppImpar},
        {"ímpar", ppImpar},   {"Ímpar", ppImpar},   {"IMPAR", ppEspaco},  {"marca", ppMarca},
        {"ESPACO", ppEspaco}, {"", ppEspaco},       {" PAR", ppEspaco},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParidadeDoTexto(QString::fromUtf8(c.text)), c.expected) << c.text;
    // "Í" written as "I" followed by a combining accent
    EXPECT_EQ(ParidadeDoTexto(QStringLiteral("i\u0301mpar")), ppImpar);
}

// Unknown and empty texts give cfNenhum here, unlike the parity mapping, whose fallback is
// ppEspaco.
TEST(ParameterMappings, FlowControlFollowsTheUpperCasedText)
{
    const struct {
        const char *text;
        TControleFluxo expected;
    } cases[] = {
        {"Nenhum", cfNenhum}, {"hardware", cfHardware}, {"SOFTWARE", cfSoftware}, {"xon", cfNenhum}, {"", cfNenhum},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ControleFluxoDoTexto(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ParameterMappings, PortNamesAreUpperCasedButPathsKeepTheirCase)
{
    // Upper-casing a plain name lets "com3" and "COM3" meet as one port. A device path must be
    // left alone, because file names on Linux are case-sensitive.
    EXPECT_EQ(NomePortaDoTexto(QStringLiteral("com3")), QStringLiteral("COM3"));
    EXPECT_EQ(NomePortaDoTexto(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(NomePortaDoTexto(QStringLiteral("tcp://scale.local:4001")), QStringLiteral("tcp://scale.local:4001"));
}

TEST(InitialRecord, EverythingEmptyExceptTheTwoStabilityFlags)
{
    // This is also what a load that finds nothing returns. The two flags start at 1, but a station
    // row with a null in that column gives 0, so "not loaded" and "loaded as null" differ.
    const TParametrizacaoPeriferico r;
    EXPECT_FALSE(r.Parametrizado);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(r.Paridade, ppNenhum);
    EXPECT_EQ(r.ControleFluxo, cfNenhum);
    EXPECT_TRUE(r.PortaComunicacao.isEmpty());
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.id_parametro_balanca_item, 0.0);
}

// The tables are applied to closed ports: the port keeps what it was given, which is what it
// will be opened with (a pseudo-terminal cannot show parity or stop bits).
TEST(SettingsTables, BaudRatesPerDevice)
{
    // The rates form a list, not a range: 230400 is refused for both devices although it lies
    // between 128000 and 256000. The reader takes just the rates from 2400 to 38400.
    const struct {
        int rate;
        bool scale;
        bool reader;
    } cases[] = {
        {110, true, false},    {300, true, false},    {600, true, false},     {1200, true, false},
        {2400, true, true},    {4800, true, true},    {9600, true, true},     {14400, true, true},
        {19200, true, true},   {38400, true, true},   {56000, true, false},   {57600, true, false},
        {115200, true, false}, {128000, true, false}, {256000, true, false},  {0, false, false},
        {1000, false, false},  {-9600, false, false}, {230400, false, false},
    };
    for (const auto &c : cases) {
        for (const auto tipo : {TipoPeriferico::Balanca, TipoPeriferico::Leitor}) {
            QSerialPort port;
            // 1234 is in no row of the table, so finding it afterwards proves that the refused
            // rate left the port untouched.
            port.setBaudRate(1234);
            AplicaBitsSegundos(port, c.rate, tipo);
            const bool applied = tipo == TipoPeriferico::Balanca ? c.scale : c.reader;
            EXPECT_EQ(port.baudRate(), applied ? c.rate : 1234)
                << c.rate << (tipo == TipoPeriferico::Balanca ? " scale" : " reader");
        }
    }
}

TEST(SettingsTables, DataAndStopBits)
{
    for (int bits : {5, 6, 7, 8}) {
        QSerialPort port;
        // A new QSerialPort already has eight data bits, so without this line the case of 8 would
        // pass even if nothing were applied.
        port.setDataBits(QSerialPort::Data5);
        AplicaBitsDados(port, bits);
        EXPECT_EQ(port.dataBits(), bits);
    }
    for (int bits : {0, 4, 9, -8}) {
        QSerialPort port;
        // Seven is neither the port's initial setting nor one of the values tried, so it can only
        // remain if the call changed nothing.
        port.setDataBits(QSerialPort::Data7);
        AplicaBitsDados(port, bits);
        EXPECT_EQ(port.dataBits(), QSerialPort::Data7) << bits;
    }
    // Stop bits have no "leave it alone" case as data bits do: whatever is not exactly 1 or 1.5
    // becomes two stop bits. That includes 0, and 1.4 is not rounded to 1.5.
    const struct {
        double value;
        QSerialPort::StopBits expected;
    } stops[] = {
        {1.0, QSerialPort::OneStop}, {1.5, QSerialPort::OneAndHalfStop}, {2.0, QSerialPort::TwoStop},
        {0.0, QSerialPort::TwoStop}, {3.0, QSerialPort::TwoStop},        {1.4, QSerialPort::TwoStop},
    };
    for (const auto &s : stops) {
        QSerialPort port;
        AplicaBitsParada(port, s.value);
        EXPECT_EQ(port.stopBits(), s.expected) << s.value;
    }
}

TEST(SettingsTables, ParityAndFlowControl)
{
    const std::pair<TParidadePeriferico, QSerialPort::Parity> parities[] = {
        {ppNenhum, QSerialPort::NoParity}, {ppPar, QSerialPort::EvenParity},   {ppImpar, QSerialPort::OddParity},
        {ppMarca, QSerialPort::MarkParity}, {ppEspaco, QSerialPort::SpaceParity},
    };
    for (const auto &[from, to] : parities) {
        QSerialPort port;
        AplicaParidade(port, from);
        EXPECT_EQ(port.parity(), to) << int(from);
    }
    const std::pair<TControleFluxo, QSerialPort::FlowControl> flows[] = {
        {cfNenhum, QSerialPort::NoFlowControl},
        {cfHardware, QSerialPort::HardwareControl},
        {cfSoftware, QSerialPort::SoftwareControl},
    };
    for (const auto &[from, to] : flows) {
        QSerialPort port;
        // Flow control is off on a new port, so it is switched on first; cfNenhum then has to
        // clear it actively for its row to pass.
        port.setFlowControl(QSerialPort::SoftwareControl);
        AplicaControleFluxo(port, from);
        EXPECT_EQ(port.flowControl(), to) << int(from);
    }
}

TEST(PortMap, NamesResolveThroughTheStationMap)
{
    test::TemporaryStation station;
    // One key is written in lower case to show that the case of the map's own names does not
    // matter either: COM12 finds com12. The device path keeps its capital S.
    station.mapPorts({{QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0")},
                      {QStringLiteral("com12"), QStringLiteral("/dev/Serial_12")}});
    // Spaces around a name are ignored. Without a map entry, COM and LPT names fall back to the
    // plain device one number lower, since Linux counts from zero: COM20 gives /dev/ttyS19 and
    // LPT2 gives /dev/lp1. COM0 has no such device, and it resolves to an empty string like the
    // other unknown names.
    const struct {
        const char *name;
        const char *device;
    } cases[] = {
        {"COM3", "/dev/ttyUSB0"},     {"com3", "/dev/ttyUSB0"},   {"COM12", "/dev/Serial_12"},
        {"COM1", "/dev/ttyS0"},       {"COM20", "/dev/ttyS19"},   {"LPT2", "/dev/lp1"},
        {" COM3 ", "/dev/ttyUSB0"},
        // names the map does not know, and paths or addresses stored as port names: a database
        // value never chooses a device, a file or an address by itself
        {"COM0", ""}, {"BALANCA", ""}, {"/dev/ttyUSB0", ""}, {"/etc/passwd", ""},
        {"tcp://127.0.0.1:9100", ""}, {"\\\\SERVIDOR\\ZEBRA", ""}, {"../COM3", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(peripherals::resolvePortName(QString::fromUtf8(c.name)), QString::fromUtf8(c.device)) << c.name;
    EXPECT_TRUE(peripherals::stationFolder().startsWith(station.path()));
    EXPECT_TRUE(DiretorioTemporario().endsWith(QStringLiteral("/ORVALINE/")));
}

// A port map that another account could have written may send COM2 anywhere (a file to
// overwrite, fake codes to read): it is not read, and the ports keep their plain devices.
TEST(PortMap, AMapOthersCanWriteIsNotRead)
{
    test::TemporaryStation station;
    station.mapPorts({{QStringLiteral("COM2"), station.path() + QStringLiteral("/planted")}});
    // The variable has the path of the map file; the cases below change the mode and owner of that
    // very file.
    const QByteArray mapa = qgetenv("TAVRO_PORT_MAP");
    ASSERT_EQ(peripherals::resolvePortName(QStringLiteral("COM2")), station.path() + QStringLiteral("/planted"))
        << "the map is read while only its owner can write it";

    // prepara reports whether the system calls worked. If one fails, the ASSERT in the loop ends
    // the test instead of checking a map that was never altered.
    struct Caso {
        const char *nome;
        std::function<bool()> prepara;
    };
    // Each mode opens a single extra write bit: 0664 for the group, 0646 for everyone else while
    // the group can only read. A check of just one of the two bits would fail one of these cases.
    std::vector<Caso> casos = {
        {"writable by its group", [&] { return ::chmod(mapa.constData(), 0664) == 0; }},
        {"writable by anyone", [&] { return ::chmod(mapa.constData(), 0646) == 0; }},
    };
    // handing a file to another account needs root (the machines the tests run on as root)
    if (::geteuid() == 0)
        casos.push_back({"owned by another account", [&] {
                             // The mode goes back to 0644 first, because the case before left the
                             // file writable by anyone. The foreign owner is then the one reason
                             // left to refuse the map.
                             return ::chmod(mapa.constData(), 0644) == 0 && ::chown(mapa.constData(), 65534, 65534) == 0;
                         }});
    // The same process resolved COM2 through this map a moment ago, so mode and owner have to be
    // looked at on each lookup and not remembered from the first. The cases share one file, which
    // is why each sets the complete mode.
    for (const Caso &c : casos) {
        ASSERT_TRUE(c.prepara()) << c.nome;
        EXPECT_EQ(peripherals::resolvePortName(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1")) << c.nome;
    }
}

TEST(WarningTexts, AsTheOperatorReadsThem)
{
    // COM3 has a plain device even without a map entry, so the text stops after the first
    // sentence. LEITOR_A resolves to nothing and gets the added explanation.
    EXPECT_EQ(TextoPortaIndisponivel(QStringLiteral("COM3")),
              QStringLiteral("Porta de Comunicação parametrizada \"COM3\" não existe ou está indisponível."));
    // a name the port map does not know: said so, after the role
    EXPECT_EQ(TextoPortaIndisponivel(QStringLiteral("LEITOR_A"), QStringLiteral("Leitor de código de barras")),
              QStringLiteral("Porta de Comunicação parametrizada \"LEITOR_A\" não existe ou está indisponível. Leitor de "
                             "código de barras: a porta não corresponde a nenhum dispositivo no mapa de portas desta estação."));
    EXPECT_EQ(TextoFalhaAberturaSocket(QStringLiteral("10.0.0.5"), 9200, QStringLiteral("recusada")),
              QStringLiteral("Não foi possível abrir a porta de comunicação \"10.0.0.5:9200\rrecusada"));
    EXPECT_EQ(TextoDispositivoDesconhecido(), QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
    EXPECT_EQ(TextoBalancaNaoLocalizada(),
              QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                             "Estação de Trabalho!!"));
}

TEST(Warnings, ReplaceableAndHarmlessWithoutWidgets)
{
    QStringList seen;
    // Installs a handler and returns the one it replaces; an empty result stands for the built-in
    // box. The handler receives the text first and the caption second, and the list below has them
    // the other way round.
    const ExibicaoAdvertencia anterior = DefineExibicaoAdvertencia(
        [&](const QString &texto, const QString &titulo) { seen << titulo + QLatin1Char('|') + texto; });
    EXPECT_FALSE(anterior); // the modal box was in use
    ExibeAdvertencia(QStringLiteral("um"));
    ExibeAdvertencia(QStringLiteral("dois"), kTituloAviso);
    EXPECT_EQ(seen, (QStringList {QStringLiteral(".:: Advertência ::.|um"), QStringLiteral("Aviso|dois")}));
    // An empty handler brings the built-in display back. It also has to happen before the test
    // ends, because the lambda refers to the local list seen.
    DefineExibicaoAdvertencia({});
    ExibeAdvertencia(QStringLiteral("sem janela")); // a console program: logged, nothing blocks
    // Still two entries: the third warning no longer reached the replaced handler.
    EXPECT_EQ(seen.size(), 2);
}

// chunks are fed one after the other as separate receipts, packets is what must come out in that
// order, and leftOver is the number of characters still waiting at the end. An empty start or stop
// means that the framer has no such mark.
struct FramerCase {
    const char *name;
    QString start;
    QString stop;
    QStringList chunks;
    QStringList packets;
    int leftOver;
};

TEST(PacketFramer, CutsPacketsBetweenStartAndStop)
{
    const QString stx(QChar(2));
    const QString cr(QStringLiteral("\r"));
    // In "split across receipts", AB waits until C and the stop arrive, ABC is delivered, and D
    // stays as the one character left over. In "no stop", the receipt itself ends the packet, and
    // CD yields nothing because it has no start. In "second start restarts", the unfinished S00 is
    // given up when a new start arrives. A stop of two characters is matched whole, so the lone
    // carriage return stays inside the packet.
    const FramerCase cases[] = {
        {"stop only", {}, cr, {QStringLiteral("ABC\rDEF\r")}, {QStringLiteral("ABC"), QStringLiteral("DEF")}, 0},
        {"split across receipts", {}, cr, {QStringLiteral("AB"), QStringLiteral("C\rD")}, {QStringLiteral("ABC")}, 1},
        {"garbage before start", stx, cr, {QStringLiteral("xx") + stx + QStringLiteral("S001234\r")}, {QStringLiteral("S001234")}, 0},
        {"start split", QStringLiteral("<<"), QStringLiteral(">>"), {QStringLiteral("zz<"), QStringLiteral("<12>"), QStringLiteral(">")}, {QStringLiteral("12")}, 0},
        {"second start restarts", stx, cr, {stx + QStringLiteral("S00") + stx + QStringLiteral("S001234\r")}, {QStringLiteral("S001234")}, 0},
        {"stop before any start is noise", stx, cr, {QStringLiteral("\r\r") + stx + QStringLiteral("A\r")}, {QStringLiteral("A")}, 0},
        {"no stop: each receipt", stx, {}, {stx + QStringLiteral("AB"), QStringLiteral("CD")}, {QStringLiteral("AB")}, 0},
        {"empty packet is delivered", {}, cr, {QStringLiteral("\r")}, {QString()}, 0},
        {"multi-character stop", {}, QStringLiteral("\r\n"), {QStringLiteral("A\rB\r\nC")}, {QStringLiteral("A\rB")}, 1},
    };
    for (const auto &c : cases) {
        PacketFramer framer;
        framer.setStartString(c.start);
        framer.setStopString(c.stop);
        QStringList got;
        // Connecting to a lambda without a context object makes a direct call, so got is complete
        // as soon as feed returns and no event loop is needed.
        QObject::connect(&framer, &PacketFramer::packet, [&](const QString &p) { got << p; });
        for (const QString &chunk : c.chunks)
            framer.feed(chunk);
        EXPECT_EQ(got, c.packets) << c.name;
        EXPECT_EQ(framer.bufferedSize(), c.leftOver) << c.name;
    }
}

TEST(PacketFramer, UnfinishedDataIsBounded)
{
    PacketFramer framer;
    framer.setStopString(QStringLiteral("\r"));
    framer.setMaxBufferSize(64);
    QStringList got;
    QObject::connect(&framer, &PacketFramer::packet, [&](const QString &p) { got << p; });
    for (int i = 0; i < 100; ++i) {
        framer.feed(QString(10, QLatin1Char('x')));
        // A thousand characters arrive without a stop. The bound allows the limit of 64 plus one
        // receipt of 10, so the buffer may pass the limit by what has just come in.
        ASSERT_LE(framer.bufferedSize(), 64 + 10);
    }
    // The first carriage return closes whatever is left of the unfinished data, and OK follows as
    // a packet of its own. The framer therefore recovers at the next stop, and the checks do not
    // fix what the packet before it looks like.
    framer.feed(QStringLiteral("\rOK\r"));
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.last(), QStringLiteral("OK"));

    PacketFramer noStart;
    noStart.setStartString(QStringLiteral("<<"));
    noStart.setStopString(QStringLiteral(">>"));
    for (int i = 0; i < 100; ++i)
        noStart.feed(QStringLiteral("garbage without a start <"));
    // Without a start mark, text is thrown away as it comes. What may stay is the final "<",
    // because the next receipt could complete it to "<<"; no buffer limit is set here.
    EXPECT_LE(noStart.bufferedSize(), 1);
}

TEST(QuadroToledo, FieldsAfterTheirMarksBetweenStartAndEnd)
{
    const QString stx(QChar(2)), etx(QChar(3));
    // In the first case the line begins two characters after the start, past STX and the x. The
    // digits after S give 1234 / 100 = 12.34, those after O give 1200 / 100 = 12, and peso()
    // prefers the latter. In the second case the O field lies beyond the end character and is not
    // seen.
    const struct {
        const char *caso;
        QString texto;
        // Both are character codes, and 0 means that the frame has no such character. Without a
        // start code the line begins after two characters; with a code that the text lacks, after
        // one.
        qint32 inicio, fim;
        double divisor;
        QString linha;
        // An empty optional means that the mark was not found or that its field is not a number.
        // peso() takes the oscillating value if there is one, then the stable one, and gives 0
        // when both are absent.
        std::optional<double> estavel, oscilante;
        double peso;
    } casos[] = {
        {"both fields: the oscillating one wins", stx + "xS 001234 O 001200" + etx, 2, 3, 100,
         "S 001234 O 001200", 12.34, 12.0, 12.0},
        {"stable field only", stx + "xS 001234" + etx + "O 009999", 2, 3, 100, "S 001234", 12.34, std::nullopt, 12.34},
        {"a field that is not a number counts as absent", stx + "xS 00A234" + etx, 2, 3, 100, "S 00A234",
         std::nullopt, std::nullopt, 0},
        {"no end character: to the end", stx + "xS 000500", 2, 0, 100, "S 000500", 5.0, std::nullopt, 5.0},
        {"a start character not in the text: from position 1", "xS 000500", 2, 0, 100, "S 000500", 5.0,
         std::nullopt, 5.0},
        {"no start character: from position 2", "abS 000500", 0, 0, 1000, "S 000500", 0.5, std::nullopt, 0.5},
        {"an end before the start is looked for after it", etx + stx + "xS 000100" + etx, 2, 3, 100, "S 000100",
         1.0, std::nullopt, 1.0},
        {"decimal point in the field", stx + "xS 0012.5" + etx, 2, 3, 1, "S 0012.5", 12.5, std::nullopt, 12.5},
        {"empty frame", QString(), 2, 3, 100, QString(), std::nullopt, std::nullopt, 0},
    };
    // the process's locale (a comma-decimal one on Brazilian stations) does not change the reading
    const QLocale anterior;
    // With the comma as decimal separator, a reading that followed the locale would get "0012.5"
    // wrong. The case with divisor 1 expects 12.5 all the same.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const TQuadroToledo q = LeQuadroToledo(c.texto, c.inicio, c.fim, QStringLiteral("S"), QStringLiteral("O"), c.divisor);
        EXPECT_EQ(q.linha, c.linha);
        EXPECT_EQ(q.estavel, c.estavel);
        EXPECT_EQ(q.oscilante, c.oscilante);
        EXPECT_DOUBLE_EQ(q.peso(), c.peso);
    }
    // an empty mark is never found
    EXPECT_FALSE(LeQuadroToledo(stx + "xS 001234" + etx, 2, 3, QString(), QString(), 100).estavel);
    // Later tests in the same process would otherwise run with the Brazilian default.
    QLocale::setDefault(anterior);
}

} // namespace
