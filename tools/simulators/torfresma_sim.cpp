// Line controller simulator of the kind that connects to the station: it connects to the
// station's listening port, sends item strings (one per box) and prints every reply it gets.
// Driven by line commands on stdin or a control socket; loopback only.

#include "sim_common.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

// Raw string, so the backslashes of the escape list reach the user as typed. The text opens with a
// line break, which sets it apart from the one-line description that main puts before it.
const char *const kHelp = R"(
Each box goes out as its item string: product code (9 digits), pre-label id (10 digits), "R", "1",
pieces (3 digits), "%", the weight in grams, "g"; with no terminator (--terminator to add one).
The station answers "200: Transação OK" or "400: " and the error text, without a terminator:
replies are told apart by those prefixes and each is printed as "reply TEXT".

Commands (stdin, or one per line on the --control socket; each answered "ok ..." or "error ..."):
  item PRODUCT PRELABEL KG [PIECES]   send one box (pieces default 12)
  send TEXT        send TEXT as one message (escapes \r \n \t \s \\ \xHH), terminator added
  raw TEXT         send TEXT as it is (escapes allowed): halves, two messages in one write
  replies [FROM]   "ok replies N" then " | REPLY" for each reply from number FROM (default 1)
  disconnect       close the connection and stay away until "connect"
  connect          connect again (also done by itself every --retry ms while away)
  interval MS      send the --items-file list every MS (0 stops)
  status           connection, boxes sent, replies received
  quit             exit

On start it prints "control HOST:PORT" when asked, then "ready"; "connected HOST:PORT" and
"disconnected" when the link changes.
Example: tavro_torfresma_sim --connect 127.0.0.1:9101   (then type: item 1001 100001 12.5)
)";

// The widths are minimums: shorter numbers get zeros in front, longer ones are not cut. The weight
// has no padding. The example of the help, item 1001 100001 12.5 with the default 12 pieces, gives
// 000001001, 0000100001, R1, 012, a percent sign, 12500 and g, joined without spaces.
QString itemString(qint64 produto, qint64 preEtiqueta, double kg, int pecas)
{
    // In "%%4" the first percent sign is no place marker, so it stays as the literal separator and
    // "%4" takes the grams. Rounding instead of truncating keeps a product that lands just under a
    // whole gram in binary from losing that gram.
    return QStringLiteral("%1%2R1%3%%4g")
        .arg(produto, 9, 10, QLatin1Char('0'))
        .arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, 10, QLatin1Char('0'))
        .arg(std::llround(kg * 1000));
}

} // namespace

// The lambdas below share the socket, the away flag, the counter and the reply list by reference,
// so these are locals of main and must live until exec() returns. Exit code 2 stands for a bad
// argument, 1 for an items file that cannot be read.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro_torfresma_sim"));
    sim::quitOnSignals();

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Line controller simulator that connects to the station.")
                                  + QLatin1String(kHelp));
    cli.addHelpOption();
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    cli.addVersionOption();
    const QCommandLineOption connectTo(QStringLiteral("connect"), QStringLiteral("The station's port, HOST:PORT (loopback)."), QStringLiteral("endpoint"));
    const QCommandLineOption retry(QStringLiteral("retry"), QStringLiteral("Milliseconds between connection attempts (default 500)."), QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption terminator(QStringLiteral("terminator"), QStringLiteral("Text after each message (escapes allowed; default none)."), QStringLiteral("text"), QString());
    const QCommandLineOption itemsFile(QStringLiteral("items-file"), QStringLiteral("Messages of the list, one per line (sent with --interval)."), QStringLiteral("file"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between messages of the list (default 0: only on command)."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption loop(QStringLiteral("loop"), QStringLiteral("Start the list again after its last message."));
    const QCommandLineOption controlHost(QStringLiteral("control-host"), QStringLiteral("Address for --control (default 127.0.0.1)."), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Accept commands on this TCP port (0: any free port)."), QStringLiteral("port"));
    cli.addOptions({connectTo, retry, terminator, itemsFile, interval, loop, controlHost, control});
    // Ends the program by itself for --help, --version or an unknown option, so nothing below runs
    // in those cases.
    cli.process(app);

    const QString endpoint = cli.value(connectTo);
    const QHostAddress host(endpoint.section(QLatin1Char(':'), 0, -2));
    bool portOk = false;
    const quint16 port = static_cast<quint16>(endpoint.section(QLatin1Char(':'), -1).toUInt(&portOk));
    if (endpoint.isEmpty() || !portOk || port == 0)
        sim::fail(QStringLiteral("--connect HOST:PORT is required"), 2);
    if (!host.isLoopback())
        sim::fail(QStringLiteral("only loopback addresses: ") + endpoint, 2);
    // Checked even without --control; the default address passes.
    if (!QHostAddress(cli.value(controlHost)).isLoopback())
        sim::fail(QStringLiteral("only loopback addresses: ") + cli.value(controlHost), 2);
    const QByteArray suffix = sim::unescape(cli.value(terminator));

    QStringList list;
    if (cli.isSet(itemsFile)) {
        QFile f(cli.value(itemsFile));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            sim::fail(QStringLiteral("cannot read ") + cli.value(itemsFile), 1);
        // Blank lines are skipped, and each line is trimmed before its escapes are resolved, which
        // happens only when it is sent. Whitespace that belongs to either end of a message must
        // therefore be written as an escape.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                list << QString::fromLatin1(line.trimmed());
    }
    const bool loopList = cli.isSet(loop);

    QTcpSocket socket;
    bool away = false;
    long long sent = 0;
    // Kept for the whole run, across reconnections, so the numbers used by the "replies" command
    // stay valid.
    QStringList replies;
    QByteArray incoming;

    // Shared by the retry timer, the "connect" command and the start. It acts only on an
    // unconnected socket, so a timer tick disturbs neither an established connection nor an
    // attempt still in progress.
    auto tryConnect = [&] {
        if (!away && socket.state() == QAbstractSocket::UnconnectedState)
            socket.connectToHost(host, port);
    };
    QTimer retryTimer;
    QObject::connect(&retryTimer, &QTimer::timeout, &app, tryConnect);
    // The floor of 50 ms also catches zero, negative values and text that is not a number, which
    // toInt() turns into 0; an interval of 0 would fire on every pass of the event loop.
    retryTimer.start(qMax(50, cli.value(retry).toInt()));
    QObject::connect(&socket, &QTcpSocket::connected, &app,
                     [&] { sim::say(QStringLiteral("connected %1:%2").arg(host.toString()).arg(port)); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, [&] {
        incoming.clear();
        sim::say(QStringLiteral("disconnected"));
    });
    // Replies carry no terminator: a new one begins where "200: " or "400: " begins.
    QObject::connect(&socket, &QTcpSocket::readyRead, &app, [&] {
        incoming += socket.readAll();
        // Latin-1 gives one character per byte, so no byte sequence is invalid.
        const QString text = QString::fromLatin1(incoming);
        QList<qsizetype> starts;
        for (qsizetype at = 0; at + 4 <= text.size(); ++at)
            if (text.mid(at, 5) == QLatin1String("200: ") || text.mid(at, 5) == QLatin1String("400: "))
                starts << at;
        // Text ahead of the first prefix is kept as a reply of its own: "x200: OK" gives "x" and
        // "200: OK".
        if (starts.isEmpty() || starts.first() != 0)
            starts.prepend(0);
        for (int i = 0; i < starts.size(); ++i) {
            // A reply runs up to the next prefix, the last one to the end of the text. For "200:
            // OK400: no" the starts are 0 and 7, giving "200: OK" and "400: no".
            const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : text.size();
            const QString reply = text.mid(starts.at(i), end - starts.at(i));
            replies << reply;
            sim::say(QStringLiteral("reply ") + reply);
        }
        incoming.clear();
    });

    // Returns false, with nothing queued or counted, unless the connection is up. The counter goes
    // up once per call, so a box sent as two "raw" halves counts as two.
    auto sendBytes = [&](const QByteArray &bytes) -> bool {
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.write(bytes);
        // Hands the bytes to the system now rather than on the next pass of the event loop, so
        // successive "raw" commands are not simply gathered in Qt's buffer.
        socket.flush();
        ++sent;
        return true;
    };

    // the list waits for the station
    sim::TimedList sender(list, loopList, [&] { return socket.state() == QAbstractSocket::ConnectedState; },
                           [&](const QString &line) { sendBytes(sim::unescape(line) + suffix); });

    sim::CommandInput commands([&](const QString &cmd, const QStringList &args, const QString &rest) -> QString {
        const QString notConnected = QStringLiteral("error not connected");
        if (cmd == QLatin1String("item") && (args.size() == 3 || args.size() == 4)) {
            // ok4 starts true because the piece count is optional: with three arguments nothing
            // sets it.
            bool ok1 = false, ok2 = false, ok3 = false, ok4 = true;
            const qint64 produto = args.at(0).toLongLong(&ok1);
            const qint64 pre = args.at(1).toLongLong(&ok2);
            const double kg = args.at(2).toDouble(&ok3);
            const int pecas = args.size() == 4 ? args.at(3).toInt(&ok4) : 12;
            if (!ok1 || !ok2 || !ok3 || !ok4)
                return QStringLiteral("error item PRODUCT PRELABEL KG [PIECES]");
            const QString item = itemString(produto, pre, kg, pecas);
            return sendBytes(item.toLatin1() + suffix) ? QStringLiteral("ok item ") + item : notConnected;
        }
        if (cmd == QLatin1String("send") && !rest.isEmpty())
            return sendBytes(sim::unescape(rest) + suffix) ? QStringLiteral("ok send") : notConnected;
        if (cmd == QLatin1String("raw") && !rest.isEmpty())
            return sendBytes(sim::unescape(rest)) ? QStringLiteral("ok raw") : notConnected;
        if (cmd == QLatin1String("replies")) {
            // A missing, non-numeric or too small FROM means 1. With five replies held, "replies
            // 3" lists the third to the fifth, while the number in the answer stays the total, 5.
            const int from = args.isEmpty() ? 1 : qMax(1, args.at(0).toInt());
            QString answer = QStringLiteral("ok replies %1").arg(replies.size());
            for (int i = from - 1; i < replies.size(); ++i)
                answer += QStringLiteral(" | ") + replies.at(i);
            return answer;
        }
        if (cmd == QLatin1String("disconnect")) {
            // Set before closing, so that no retry tick can reopen the connection; only "connect"
            // clears it.
            away = true;
            socket.disconnectFromHost();
            // disconnectFromHost() waits for unsent data before it closes; abort() drops that data
            // and closes at once.
            if (socket.state() != QAbstractSocket::UnconnectedState)
                socket.abort();
            return QStringLiteral("ok disconnect");
        }
        if (cmd == QLatin1String("connect")) {
            away = false;
            // Tries at once instead of waiting for the next tick. The answer only confirms the
            // attempt; the "connected" line tells when the link is up.
            tryConnect();
            return QStringLiteral("ok connect");
        }
        if (cmd == QLatin1String("interval") && args.size() == 1) {
            // Text that is not a number becomes 0, which stops the list.
            sender.setInterval(args.at(0).toInt());
            return QStringLiteral("ok interval %1").arg(args.at(0).toInt());
        }
        if (cmd == QLatin1String("status")) {
            // An attempt still in progress is reported as disconnected.
            return QStringLiteral("ok %1 sent %2 replies %3")
                .arg(socket.state() == QAbstractSocket::ConnectedState ? QStringLiteral("connected")
                                                                        : QStringLiteral("disconnected"))
                .arg(sent)
                .arg(replies.size());
        }
        // Reached by unknown commands and by known ones with the wrong number of arguments, such
        // as "item" with two; the empty text marks them as not understood.
        return QString();
    });
    commands.start(cli.value(controlHost), cli.isSet(control) ? cli.value(control) : QString());

    // The first attempt does not wait for the retry timer. It completes inside the event loop, so
    // "ready" means that commands are accepted, not that the station is connected.
    tryConnect();
    sender.setInterval(cli.value(interval).toInt());
    sim::say(QStringLiteral("ready"));
    return app.exec();
}
