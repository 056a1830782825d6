// Printer output against real outputs: files, a FIFO, devices, and the raw printer simulator on
// loopback TCP accepting, refusing, stalling and dropping the line, and answering the host status
// request with each of the flags that keep a label from being sent.

#include "label_test_support.h"
#include "labels/erros.h"
#include "labels/estado_impressora.h"
#include "labels/impressora.h"
#include "support/test_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

using namespace tavro::labels;
using tavro::test::PrinterSimulator;
using tavro::test::mapPort;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString unknown(const QString &port)
{
    return QStringLiteral("A porta %1 da impressora não é conhecida nesta estação: informe no mapa de portas "
                          "(PORTAS.INI) o dispositivo, o arquivo ou o endereço tcp:// da impressora !")
        .arg(port);
}

// Points the station's port map at a file of this test for as long as it lives.
class PortMap {
public:
    explicit PortMap(const QString &folder, const QByteArray &lines)
        : FPrevious(qgetenv("TAVRO_PORT_MAP"))
    {
        const QString file = folder + QStringLiteral("/PORTAS.INI");
        writeFile(file, "[ports]\n" + lines);
        qputenv("TAVRO_PORT_MAP", QFile::encodeName(file));
    }
    ~PortMap() { qputenv("TAVRO_PORT_MAP", FPrevious); }

private:
    QByteArray FPrevious; // the test program's own map (mapPort)
};

class PrinterOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A printer that does not answer fails after this; long enough for a loaded machine.
        DefineTempoLimiteImpressora(std::chrono::seconds(3));
        label = folder.path() + QStringLiteral("/etiqueta_1");
        writeFile(label, "^XA\r\n^FDPe\xE7" "as^FS\r\n^XZ\r\n");
    }
    void TearDown() override { DefineTempoLimiteImpressora(std::chrono::seconds(5)); }

    int printPort(const QString &port)
    {
        return ImprimePorta(label, port, [this](const QString &m) { messages.append(m); });
    }

    QTemporaryDir folder;
    QString label;
    QStringList messages;
};

} // namespace

TEST_F(PrinterOutput, ALabelFileReachesAPortAsOneLineFollowedByALineEnd)
{
    const QString out = folder.path() + QStringLiteral("/porta.out");
    EXPECT_EQ(printPort(mapPort(out)), 0);
    EXPECT_EQ(readAll(out), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    EXPECT_TRUE(messages.isEmpty());

    PrinterSimulator printer;
    EXPECT_EQ(printPort(printer.portName()), 0);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(PrinterOutput, AMissingOrEmptyLabelFile)
{
    const QString out = folder.path() + QStringLiteral("/porta.out");
    const QString port = mapPort(out);
    EXPECT_EQ(ImprimePorta(folder.path() + QStringLiteral("/nao_existe"), port, [this](const QString &m) {
                  messages.append(m);
              }),
              1);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(QFile::exists(out));

    // nothing to send: nothing is opened, and that is no failure
    writeFile(label, "\r\n\r\n");
    EXPECT_EQ(printPort(port), 0);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PrinterOutput, TextOutsideTheCodePageSurvivesOnlyTheUtf8Route)
{
    const QString text = QStringLiteral("^FDΩμέγα Peças^FS");
    const QString direct = folder.path() + QStringLiteral("/direta.out");
    EnviaImpressoraPorta(text, mapPort(direct));
    EXPECT_EQ(readAll(direct), text.toUtf8() + "\r\n");

    writeFile(label, TextoParaAnsi(text));
    const QString viaFile = folder.path() + QStringLiteral("/arquivo.out");
    EXPECT_EQ(printPort(mapPort(viaFile)), 0);
    EXPECT_EQ(readAll(viaFile), QByteArray("^FD????? Pe\xE7" "as^FS\r\n"));

    // a blank text sends nothing at all
    const QString blank = folder.path() + QStringLiteral("/branco.out");
    EnviaImpressoraPorta(QStringLiteral(" \r\n "), mapPort(blank));
    EXPECT_FALSE(QFile::exists(blank));
}

TEST_F(PrinterOutput, APrinterThatRefusesStallsOrDropsTheLineFailsWithItsMessage)
{
    PrinterSimulator printer;
    const QString port = printer.portName();
    // A printer that stops reading is only noticed once the line's buffers are full: a stalled
    // printer gets a label far larger than them.
    const QByteArray big(32 * 1024 * 1024, 'Z');
    const struct {
        const char *command;
        QByteArray data;
        QString message;
    } cases[] = {
        {"refuse", "^XA^XZ", QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(port)},
        {"stall", big, QStringLiteral("Problemas ao enviar dados para a impressora !")},
        {"drop 5", "^XA^XZ", QStringLiteral("Problemas ao enviar dados para a impressora !")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        printer.command(QString::fromLatin1(c.command));
        writeFile(label, c.data);
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(printPort(port), 1);
        EXPECT_EQ(messages, QStringList{c.message});
        try {
            EnviaImpressoraPorta(QString::fromLatin1(c.data), port);
            ADD_FAILURE() << "no error";
        } catch (const TErroEtiqueta &e) {
            EXPECT_EQ(e.mensagem(), c.message);
        }
        // bounded by the time limit (3 s per attempt here), never a hang
        EXPECT_LT(clock.elapsed(), 30000);
    }
    EXPECT_TRUE(tavro::test::waitUntil([&] { return printer.stalledConnections() == 2; }));
    EXPECT_TRUE(tavro::test::waitUntil([&] { return printer.droppedJobs().size() == 2; }));
    EXPECT_TRUE(printer.jobs().isEmpty());

    // the same printer taking jobs again
    printer.command(QStringLiteral("release"));
    printer.command(QStringLiteral("accept"));
    messages.clear();
    EXPECT_EQ(printPort(port), 0);
    EXPECT_TRUE(printer.waitForJobs(1));
}

TEST_F(PrinterOutput, APrinterThatKeepsTheConnectionOpenHasTheLabel)
{
    // It takes the whole label but waits for the sender to go: the label is delivered, at once.
    PrinterSimulator printer({QStringLiteral("--mode"), QStringLiteral("hold")});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(printPort(printer.portName()), 0);
    EXPECT_NO_THROW(EnviaImpressoraPorta(QStringLiteral("^XA^FDΩ^FS^XZ"), printer.portName()));
    EXPECT_LT(clock.elapsed(), 2500) << "no wait for the time limit (3 s)";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    EXPECT_EQ(printer.jobs().at(1), QStringLiteral("^XA^FDΩ^FS^XZ\r\n").toUtf8());
}

TEST_F(PrinterOutput, OutputsThatCannotBeOpened)
{
    const QString fifo = folder.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString nowhere = folder.path() + QStringLiteral("/nao/existe/porta");
    const QString device = QStringLiteral("/dev/tavro-impressora-inexistente");
    const auto opening = [](const QString &port) {
        return QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(port);
    };
    const auto connecting = [](const QString &port) {
        return QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(port);
    };
    const QString fifoPort = mapPort(fifo), nowherePort = mapPort(nowhere), devicePort = mapPort(device);
    const QString noPortPort = mapPort(QStringLiteral("tcp://127.0.0.1"));
    const QString pathPort = mapPort(QStringLiteral("tcp://127.0.0.1:9100/fila"));
    // what a database value that is itself a path or an address would reach
    const QString stored = folder.path() + QStringLiteral("/gravado_pelo_banco");
    const struct {
        QString port;
        QString message;
    } cases[] = {
        // a FIFO nobody reads: refused at once instead of blocking the job
        {fifoPort, opening(fifoPort)},
        {nowherePort, opening(nowherePort)},
        {devicePort, opening(devicePort)},
        {noPortPort, connecting(noPortPort)},
        {pathPort, connecting(pathPort)},
        {QString(), connecting(QString())},
        // names this station does not know: no file of that name in the working folder
        {QStringLiteral("ZEBRA"), unknown(QStringLiteral("ZEBRA"))},
        {QStringLiteral("\\\\SERVIDOR\\ZEBRA"), unknown(QStringLiteral("\\\\SERVIDOR\\ZEBRA"))},
        {QStringLiteral("etiquetas/zebra"), unknown(QStringLiteral("etiquetas/zebra"))},
        // paths and addresses stored as the port are not opened: only this PC's map names them
        {stored, unknown(stored)},
        {QStringLiteral("tcp://127.0.0.1:9"), unknown(QStringLiteral("tcp://127.0.0.1:9"))},
    };
    for (const auto &c : cases) {
        messages.clear();
        EXPECT_EQ(printPort(c.port), 1) << c.port.toStdString();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    EXPECT_FALSE(QFile::exists(stored));
    // a missing device is a missing printer, never a new file among the devices
    EXPECT_FALSE(QFile::exists(device));
    // the direct route refuses unknown names alike ("PRN" is a name like any other there)
    for (const QString &name : {QStringLiteral("PRN"), QStringLiteral("ZEBRA"), stored}) {
        try {
            EnviaImpressoraPorta(QStringLiteral("^XA^XZ"), name);
            ADD_FAILURE() << name.toStdString();
        } catch (const TErroEtiqueta &e) {
            EXPECT_EQ(e.mensagem(), unknown(name));
        }
    }
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("PRN"), QStringLiteral("ZEBRA"), QStringLiteral("*SERVIDOR*")})
                    .isEmpty());
}

TEST_F(PrinterOutput, StationAliasesGoThroughThePortMap)
{
    PrinterSimulator printer;
    const QString prnFile = folder.path() + QStringLiteral("/prn.out");
    const PortMap map(folder.path(), "LPT1=" + printer.url().toUtf8() + "\nprn=" + QFile::encodeName(prnFile) + "\n");

    EXPECT_EQ(printPort(QStringLiteral("LPT1")), 0);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));

    // "prn" in lower case is a port name like any other
    EXPECT_EQ(printPort(QStringLiteral("prn")), 0);
    EXPECT_EQ(readAll(prnFile), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    // and for the direct route so is "PRN" in any case
    QFile::remove(prnFile);
    EnviaImpressoraPorta(QStringLiteral("Ω"), QStringLiteral("PRN"));
    EXPECT_EQ(readAll(prnFile), QByteArray("\xCE\xA9\r\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // for label files "PRN" is the default printer: with no spooler reachable that fails to
    // open, instead of reaching the mapped file
    QFile::remove(prnFile);
    qputenv("CUPS_SERVER", QFile::encodeName(folder.path() + QStringLiteral("/sem-cups.sock")));
    int result = -1;
    // a thread of its own: the spooler library reads its server setting once per thread
    std::thread([&] { result = printPort(QStringLiteral("PRN")); }).join();
    qunsetenv("CUPS_SERVER");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Problemas ao abrir a porta PRN da impressora !")});
    EXPECT_FALSE(QFile::exists(prnFile));
}

namespace {

// A host status answer with the given flags in their places (string 1: paper out, pause, buffer
// full; string 2: head up, ribbon out).
QByteArray hostStatus(char paper, char pause, char buffer, char head, char ribbon)
{
    return QByteArray("\x02" "030,") + paper + ',' + pause + ",1245,000," + buffer + ",0,0,000,0,0,0\x03\r\n"
        + "\x02" "001,0," + head + ',' + ribbon + ",1,2,6,0,00000000,1,000\x03\r\n" + "\x02" "1234,0\x03\r\n";
}

} // namespace

TEST(PrinterStatus, TheHostStatusAnswerIsReadFlagByFlag)
{
    using E = EstadoImpressora;
    const struct {
        const char *name;
        QByteArray answer;
        std::optional<E> expected;
    } cases[] = {
        {"ready", hostStatus('0', '0', '0', '0', '0'), E{}},
        {"paper out", hostStatus('1', '0', '0', '0', '0'), E{.semPapel = true}},
        {"paused", hostStatus('0', '1', '0', '0', '0'), E{.pausada = true}},
        {"buffer full", hostStatus('0', '0', '1', '0', '0'), E{.memoriaCheia = true}},
        {"head open", hostStatus('0', '0', '0', '1', '0'), E{.cabecaAberta = true}},
        {"ribbon out", hostStatus('0', '0', '0', '0', '1'), E{.semFita = true}},
        {"all at once", hostStatus('1', '1', '1', '1', '1'),
         E{.semPapel = true, .pausada = true, .memoriaCheia = true, .cabecaAberta = true, .semFita = true}},
        // earlier chatter before the first STX is skipped; a string cut by a new STX restarts
        {"chatter first", "PRINTER READY\r\n\x02" "030,1" + hostStatus('0', '0', '0', '0', '1'), E{.semFita = true}},
        // short answers of older firmware: only the fields read here must be there
        {"short fields", "\x02" "030,0,1,1245,000,0\x03\r\n\x02" "001,0,0,0\x03\r\n\x02" "1234\x03\r\n",
         E{.pausada = true}},
        {"no answer", QByteArray(), std::nullopt},
        {"cut in the second string", hostStatus('1', '0', '0', '0', '0').left(60), std::nullopt},
        {"last ETX missing", hostStatus('1', '0', '0', '0', '0').chopped(3), std::nullopt},
        {"flag not 0 or 1", hostStatus('2', '0', '0', '0', '0'), std::nullopt},
        {"too few fields", "\x02" "030,1,0\x03\x02" "001,0,0,0\x03\x02" "1\x03", std::nullopt},
        {"text, not a status", "^XA^FDhello^FS^XZ\r\n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeEstadoImpressora(c.answer), c.expected);
        EXPECT_EQ(RespostaEstadoCompleta(c.answer), c.expected.has_value() || c.answer.count('\x03') >= 3);
    }
}

TEST(PrinterStatus, TheOperatorsMessageNamesThePortAndEveryCause)
{
    EXPECT_TRUE(MensagemEstadoImpressora(EstadoImpressora{}, QStringLiteral("LPT1")).isEmpty());
    EXPECT_EQ(MensagemEstadoImpressora(EstadoImpressora{.semPapel = true, .cabecaAberta = true}, QStringLiteral("LPT1")),
              QStringLiteral("A impressora da porta LPT1 não pode imprimir: sem papel (etiquetas), cabeça de impressão "
                             "aberta !\rA etiqueta não foi enviada à impressora."));
}

namespace {

class PrinterHealth : public PrinterOutput {
protected:
    void SetUp() override
    {
        PrinterOutput::SetUp();
        writeFile(label, "^XA\r\n^FDCaixa 1^FS\r\n^XZ\r\n");
    }
    void TearDown() override
    {
        DefineConsultaEstadoImpressora(true);
        PrinterOutput::TearDown();
    }

    static QString blocked(const QString &port, const char *causes)
    {
        return QStringLiteral("A impressora da porta %1 não pode imprimir: %2 !\rA etiqueta não foi enviada à impressora.")
            .arg(port, QString::fromUtf8(causes));
    }
};

} // namespace

TEST_F(PrinterHealth, APrinterThatCannotPrintGetsNoLabelAndTheCauseIsNamed)
{
    PrinterSimulator printer;
    const QString port = printer.portName();
    const struct {
        const char *flags;
        const char *causes;
    } cases[] = {
        {"paper", "sem papel (etiquetas)"},
        {"ribbon", "sem fita (ribbon)"},
        {"head", "cabeça de impressão aberta"},
        {"pause", "impressora em pausa"},
        {"buffer", "memória de recepção cheia"},
        {"buffer,paper,head", "sem papel (etiquetas), cabeça de impressão aberta, memória de recepção cheia"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        printer.command(QStringLiteral("flags ") + QString::fromLatin1(c.flags));
        messages.clear();
        EXPECT_EQ(printPort(port), 1);
        EXPECT_EQ(messages, QStringList{blocked(port, c.causes)});
        // the direct (Unicode) route asks too
        try {
            EnviaImpressoraPorta(QStringLiteral("^XA^FDΩ^FS^XZ"), port);
            ADD_FAILURE() << "sent";
        } catch (const TErroEtiqueta &e) {
            EXPECT_EQ(e.mensagem(), blocked(port, c.causes));
        }
    }
    // nothing reached the printer, not even a part of a label
    EXPECT_TRUE(printer.jobs().join().isEmpty()) << printer.jobs().join('|').toStdString();
    EXPECT_TRUE(printer.droppedJobs().isEmpty());

    // ready again: the label goes, and the status request is no part of it
    printer.command(QStringLiteral("flags none"));
    messages.clear();
    EXPECT_EQ(printPort(port), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tavro::test::waitUntil([&] { return printer.jobs().contains(QByteArray("^XA^FDCaixa 1^FS^XZ\r\n")); }));
}

TEST_F(PrinterHealth, WhenTheStatusIsNotAskedOrNotAnswered)
{
    PrinterSimulator printer({QStringLiteral("--flags"), QStringLiteral("paper")});
    const QString port = printer.portName();
    DefineTempoLimiteImpressora(std::chrono::milliseconds(700));

    // switched off at the station: the label goes as it always did
    DefineConsultaEstadoImpressora(false);
    EXPECT_EQ(printPort(port), 0);
    DefineConsultaEstadoImpressora(true);

    // not a ZPL label: such a printer is never sent a ZPL command
    writeFile(label, "N\r\nA50,50,0,3,1,1,N,\"Caixa\"\r\nP1\r\n");
    EXPECT_EQ(printPort(port), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // a printer that does not answer: after the time limit the label is sent and taken
    writeFile(label, "^XA^FDCaixa 2^FS^XZ");
    printer.command(QStringLiteral("answer off"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(printPort(port), 0);
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // ... and is not asked again for a while: the next label goes at once, even though the
    // printer would now answer that it has no paper
    printer.command(QStringLiteral("answer on"));
    writeFile(label, "^XA^FDCaixa 3^FS^XZ");
    EXPECT_EQ(printPort(port), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(printer.waitForJobs(4));
    EXPECT_EQ(printer.jobs().at(0), QByteArray("^XA^FDCaixa 1^FS^XZ\r\n"));
    EXPECT_EQ(printer.jobs().at(1), QByteArray("NA50,50,0,3,1,1,N,\"Caixa\"P1\r\n"));
    // answered or not, the request is no part of the job
    EXPECT_EQ(printer.jobs().at(2), QByteArray("^XA^FDCaixa 2^FS^XZ\r\n"));
    EXPECT_EQ(printer.jobs().at(3), QByteArray("^XA^FDCaixa 3^FS^XZ\r\n"));

    // once the station's printer settings change, it is asked again
    DefineConsultaEstadoImpressora(true);
    EXPECT_EQ(printPort(port), 1);
    EXPECT_EQ(messages, QStringList{blocked(port, "sem papel (etiquetas)")});
}
