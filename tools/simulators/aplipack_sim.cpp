// Line controller simulator of the kind the station connects to: it listens on a loopback port,
// accepts the station's connection and sends one fixed-layout message per box. Driven by line
// commands on stdin or a control socket.

#include "sim_common.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTimer>

namespace {

// Shown by --help as part of the description. The positions are written out by hand here, so a
// change to the widths in message() or weightField() has to be repeated in this text.
const char *const kHelp = R"(
Each box goes out as one message of 25 characters (positions from 1), then the terminator
(default CR LF; --terminator "" for none):
  1-2 blank | 3-9 pre-label code (id_alfa) | 10 blank | 11-16 product code | 17-19 pieces |
  20 blank | 21-25 weight in kg ("1.250", "12.50", "125.0")
The station sends nothing back.

Commands (stdin, or one per line on the --control socket; each answered "ok ..." or "error ..."):
  box CODE PRODUCT KG [PIECES]   send one box (pieces default 12)
  send TEXT        send TEXT as one message (escapes \r \n \t \s \\ \xHH), terminator added
  raw TEXT         send TEXT as it is (escapes allowed): halves, two messages in one write
  drop             close the station's connections
  interval MS      send the --boxes-file list every MS (0 stops)
  status           connected stations, messages sent
  quit             exit

On start it prints "tcp HOST:PORT", "control HOST:PORT" when asked, then "ready"; "tcp-client
HOST:PORT" when the station connects.
Example: tavro_aplipack_sim --port 9102   (then type: box P200001 1001 12.5)
)";

// 21-25: as many decimals as five characters hold.
QString weightField(double kg)
{
    // Starts at three decimals and drops one per pass until the text fits. 12.5 gives "12.500",
    // six characters, then "12.50", which is taken; 125 goes down to "125.0".
    for (int decimals = 3; decimals >= 0; --decimals) {
        const QString text = QString::number(kg, 'f', decimals);
        // The length is measured after rounding, so 9.9996 becomes "10.000", is too long, and goes
        // out as "10.00". Padding matters when the last decimal takes the point with it: 1234 is
        // too long as "1234.0" and becomes " 1234".
        if (text.size() <= 5)
            return text.rightJustified(5, QLatin1Char(' '));
    }
    // Reached when the whole kilos alone need more than five characters. The field keeps its width
    // by holding on to the last five: 123456 gives "23456".
    return QString::number(kg, 'f', 0).right(5);
}

// Builds the fixed-width text without its terminator. P200001, 1001, 12.5 kg and 12 pieces give "
// P200001 001001012 12.50". The true arguments cut a longer value to its first characters, so the
// fields after it never shift: product 1234567 goes out as 123456.
QString message(const QString &code, qint64 product, double kg, int pieces)
{
    return QStringLiteral("  ") + code.leftJustified(7, QLatin1Char(' '), true) + QLatin1Char(' ')
           + QString::number(product).rightJustified(6, QLatin1Char('0'), true)
           + QString::number(pieces).rightJustified(3, QLatin1Char('0'), true) + QLatin1Char(' ') + weightField(kg);
}

} // namespace

// Sets up in order: options, the message list, the listening socket, the timed sender, then the
// commands. The lambdas capture main's locals by reference, which holds because those locals live
// until exec() returns.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro_aplipack_sim"));
    sim::quitOnSignals();

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Line controller simulator that the station connects to.")
                                  + QLatin1String(kHelp));
    cli.addHelpOption();
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    cli.addVersionOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Loopback address to listen on (default 127.0.0.1)."), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port the station connects to (0: any free port)."), QStringLiteral("port"), QStringLiteral("0"));
    // The default is the escaped text, backslashes included; it becomes CR LF when suffix is
    // computed below.
    const QCommandLineOption terminator(QStringLiteral("terminator"), QStringLiteral("Text after each message (escapes allowed; default \\r\\n)."), QStringLiteral("text"), QStringLiteral("\\r\\n"));
    const QCommandLineOption boxesFile(QStringLiteral("boxes-file"), QStringLiteral("Messages of the list, one per line as sent (sent with --interval)."), QStringLiteral("file"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between messages of the list (default 0: only on command)."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption loop(QStringLiteral("loop"), QStringLiteral("Start the list again after its last message."));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Accept commands on this TCP port (0: any free port)."), QStringLiteral("port"));
    cli.addOptions({host, port, terminator, boxesFile, interval, loop, control});
    // Handles --help, --version and unknown options by ending the program itself, so the version
    // and every option must be set before this call.
    cli.process(app);

    if (!QHostAddress(cli.value(host)).isLoopback())
        sim::fail(QStringLiteral("only loopback addresses: ") + cli.value(host), 2);
    const QByteArray suffix = sim::unescape(cli.value(terminator));

    QStringList list;
    if (cli.isSet(boxesFile)) {
        QFile f(cli.value(boxesFile));
        // Text mode turns CR LF line ends into LF, so a list saved with either kind does not carry
        // a stray CR in front of the added terminator.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            sim::fail(QStringLiteral("cannot read ") + cli.value(boxesFile), 1);
        // Empty lines are skipped, but a line of blanks counts as a message. Latin-1 maps each
        // byte to one character, which keeps the column positions.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                list << QString::fromLatin1(line);
    }
    const bool loopList = cli.isSet(loop);

    QString error;
    auto *out = new sim::TcpOutput(&app);
    if (!out->listen(cli.value(host), static_cast<quint16>(cli.value(port).toUInt()), &error))
        sim::fail(error, 1);
    sim::say(QStringLiteral("tcp ") + out->address());

    long long sent = 0;
    // Shared by the timed list and the commands. False means no station was connected and nothing
    // was written, which the commands turn into an error reply. The count rises once per write,
    // however many stations are connected, and half a message sent with raw counts as one.
    auto sendBytes = [&](const QByteArray &bytes) -> bool {
        if (out->clientCount() == 0)
            return false;
        out->write(bytes);
        ++sent;
        return true;
    };

    // the list waits for the station
    sim::TimedList sender(list, loopList, [&] { return out->clientCount() > 0; },
                           [&](const QString &line) { sendBytes(sim::unescape(line) + suffix); });

    sim::CommandInput commands([&](const QString &cmd, const QStringList &args, const QString &rest) -> QString {
        const QString noStation = QStringLiteral("error no station connected");
        // A box with another number of arguments falls through to the empty reply at the end; the
        // usage error below is for numbers that do not parse.
        if (cmd == QLatin1String("box") && (args.size() == 3 || args.size() == 4)) {
            // ok3 starts true because nothing sets it when PIECES is left out and the default of
            // 12 is used.
            bool ok1 = false, ok2 = false, ok3 = true;
            const qint64 product = args.at(1).toLongLong(&ok1);
            const double kg = args.at(2).toDouble(&ok2);
            const int pieces = args.size() == 4 ? args.at(3).toInt(&ok3) : 12;
            if (!ok1 || !ok2 || !ok3)
                return QStringLiteral("error box CODE PRODUCT KG [PIECES]");
            const QString text = message(args.at(0), product, kg, pieces);
            // Latin-1 gives one byte per character, so the 25 positions are 25 bytes on the wire.
            // The reply echoes the message without its terminator.
            return sendBytes(text.toLatin1() + suffix) ? QStringLiteral("ok box ") + sim::escape(text.toLatin1()) : noStation;
        }
        if (cmd == QLatin1String("send") && !rest.isEmpty())
            return sendBytes(sim::unescape(rest) + suffix) ? QStringLiteral("ok send") : noStation;
        // No suffix is added, so one message can be split over two raw commands, or two can go out
        // in a single write.
        if (cmd == QLatin1String("raw") && !rest.isEmpty())
            return sendBytes(sim::unescape(rest)) ? QStringLiteral("ok raw") : noStation;
        if (cmd == QLatin1String("drop")) {
            out->dropClients();
            return QStringLiteral("ok drop");
        }
        if (cmd == QLatin1String("interval") && args.size() == 1) {
            sender.setInterval(args.at(0).toInt());
            return QStringLiteral("ok interval %1").arg(args.at(0).toInt());
        }
        if (cmd == QLatin1String("status"))
            return QStringLiteral("ok clients %1 sent %2").arg(out->clientCount()).arg(sent);
        // Unmatched input, such as an unknown word or a send without text, yields an empty string
        // instead of an ok or error reply.
        return QString();
    });
    // The control address is fixed and does not follow --host; without --control an empty port is
    // passed.
    commands.start(QStringLiteral("127.0.0.1"), cli.isSet(control) ? cli.value(control) : QString());

    // Set only once the socket and the commands are ready. With the default of 0 the list waits
    // for an interval command.
    sender.setInterval(cli.value(interval).toInt());
    sim::say(QStringLiteral("ready"));
    return app.exec();
}
