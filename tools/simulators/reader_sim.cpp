// Barcode-reader simulator: sends codes framed by start and stop strings on a pseudo-terminal
// or an existing tty, on command (stdin or a control socket) or from a list at a steady rate.

#include "sim_common.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <memory>

namespace {

// Raw string, so the backslashes below reach the user as typed. The command names are matched as
// literals by the handler in main, so a change on either side needs the same change on the other.
const char *const kHelp = R"(
Each code goes out as START + code + STOP (escapes \r \n \t \s \\ \xHH allowed in both).

Commands (stdin, or one per line on the --control socket; each answered "ok ..." or "error ..."):
  code TEXT       send one code (the rest of the line, spaces included)
  raw TEXT        send TEXT as it is (escapes allowed), no start or stop
  noise P         probability of a changed character per code
  garbage P       probability of random bytes before a code
  interval MS     send the --code/--codes-file list every MS (0 stops)
  status          codes sent so far
  quit            exit

On start it prints "pty PATH", "link PATH" or "device PATH", "control HOST:PORT" when asked,
then "ready".
Example: tavro_reader_sim --link /tmp/reader     (then type: code 000000001100001100001001%)
)";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro_reader_sim"));
    // Installed before any output is opened: SIGINT, SIGTERM or SIGHUP then ends app.exec()
    // normally, main returns, and the destructor of the output removes the symbolic link.
    sim::quitOnSignals();

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Barcode-reader simulator for the packing station.") + QLatin1String(kHelp));
    cli.addHelpOption();
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    cli.addVersionOption();
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start string before each code (default none)."), QStringLiteral("text"), QString());
    // The default is the two characters backslash and r, not a carriage return; unescape() below
    // turns them into the single byte.
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stop string after each code (default \\r)."), QStringLiteral("text"), QStringLiteral("\\r"));
    const QCommandLineOption code(QStringLiteral("code"), QStringLiteral("A code of the list sent with --interval (repeatable)."), QStringLiteral("text"));
    const QCommandLineOption codesFile(QStringLiteral("codes-file"), QStringLiteral("Codes of the list, one per line."), QStringLiteral("file"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between codes of the list (default 0: only on command)."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption loop(QStringLiteral("loop"), QStringLiteral("Start the list again after its last code."));
    const QCommandLineOption noise(QStringLiteral("noise"), QStringLiteral("Probability of a changed character per code (default 0)."), QStringLiteral("p"), QStringLiteral("0"));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Probability of random bytes before a code (default 0)."), QStringLiteral("p"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed for noise and garbage."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Open a pseudo-terminal (the default without --device)."));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Also make a symbolic link to the pseudo-terminal (implies --pty)."), QStringLiteral("path"));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("Write to an existing tty, e.g. one end of a socat pty pair."), QStringLiteral("path"));
    const QCommandLineOption controlHost(QStringLiteral("control-host"), QStringLiteral("Address for --control (default 127.0.0.1)."), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Accept commands on this TCP port (0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Print every code sent."));
    const QCommandLineOption stamp(QStringLiteral("stamp"), QStringLiteral("Answer a code command with \"ok code <text> at <ns>\": the monotonic clock when the code was written (for timing)."));
    cli.addOptions({start, stop, code, codesFile, interval, loop, noise, garbage, seed, pty, link, device, controlHost, control, echo, stamp});
    cli.process(app);

    const QByteArray startBytes = sim::unescape(cli.value(start));
    const QByteArray stopBytes = sim::unescape(cli.value(stop));
    // The list holds the --code values first, in the order given, then the lines of the file.
    QStringList list = cli.values(code);
    if (cli.isSet(codesFile)) {
        QFile f(cli.value(codesFile));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            sim::fail(QStringLiteral("cannot read ") + f.fileName(), 1);
        // Lines are trimmed, so blanks around a code are lost, and empty lines are skipped.
        // Latin-1 maps each byte to one character, so sendCode's toLatin1() gives back the bytes
        // of the file.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                list << QString::fromLatin1(line.trimmed());
    }
    // Shared by reference with the command handler, so noise and garbage commands act from the
    // next code on.
    sim::Faults faults {cli.value(noise).toDouble(), cli.value(garbage).toDouble()};
    // The same seed with the same codes and fault settings gives the same faults again, which
    // makes a failing run repeatable.
    QRandomGenerator random(cli.value(seed).toUInt());
    const bool echoCodes = cli.isSet(echo);
    const bool stamps = cli.isSet(stamp);

    QString error;
    std::unique_ptr<sim::TtyOutput> out = std::make_unique<sim::TtyOutput>();
    // The existing tty is used only when --device comes without --pty and --link; either of those
    // selects the pseudo-terminal instead.
    if (cli.isSet(device) && !cli.isSet(pty) && !cli.isSet(link)) {
        if (!out->openDevice(cli.value(device), &error))
            sim::fail(error, 1);
        sim::say(QStringLiteral("device ") + cli.value(device));
    } else {
        // The order matters: link() points at the slave path that openPty() fills in, and it is
        // skipped when openPty() fails, so error keeps the first cause.
        if (!out->openPty(&error) || (cli.isSet(link) && !out->link(cli.value(link), &error)))
            sim::fail(error, 1);
        sim::say(QStringLiteral("pty ") + out->slavePath());
        if (cli.isSet(link))
            sim::say(QStringLiteral("link ") + cli.value(link));
    }

    long long sent = 0;
    // Common way out for codes and raw text. The result of write() is not used, so echo shows what
    // was handed over, even if nobody reads the line.
    auto send = [&](const QByteArray &bytes) {
        out->write(bytes);
        if (echoCodes)
            sim::say(QStringLiteral("sent ") + sim::escape(bytes));
    };
    // Faults touch only the code, never the start and stop strings. With start "<", stop "\r" and
    // two garbage bytes g, the code 123 goes out as "<gg123\r". The counter covers listed and
    // commanded codes, but not raw text.
    auto sendCode = [&](const QString &text) {
        send(startBytes + faults.apply(text.toLatin1(), random) + stopBytes);
        ++sent;
    };

    // Place in the list, kept while the timer is stopped: an interval 0 followed by interval 500
    // goes on with the code after the last one sent.
    int next = 0;
    QTimer timer;
    // With two codes and an interval of 100 ms, they go out at about 100 and 200 ms. The tick at
    // 300 ms finds next == 2 and either stops the timer or, with --loop, sends the first code at
    // once, so the wrap adds no gap.
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (list.isEmpty())
            return;
        if (next >= list.size()) {
            if (!cli.isSet(loop)) {
                timer.stop();
                return;
            }
            next = 0;
        }
        sendCode(list.at(next++));
    });
    // Starting a running timer restarts it with the new period. Zero must stop it, because a
    // QTimer with period 0 would fire on every turn of the event loop.
    auto setInterval = [&](int ms) {
        if (ms > 0)
            timer.start(ms);
        else
            timer.stop();
    };

    // Called by CommandInput for each line except quit. args are the words after the command, rest
    // is the same text unsplit; code and raw use rest so that inner spaces survive.
    sim::CommandInput commands([&](const QString &cmd, const QStringList &args, const QString &rest) -> QString {
        if (cmd == QLatin1String("code") && !rest.isEmpty()) {
            sendCode(rest);
            // The clock is read after sendCode() returns, so the stamp is never earlier than the
            // write. It comes from steady_clock, so changes of the wall clock don't disturb it.
            if (stamps)
                return QStringLiteral("ok code %1 at %2")
                    .arg(rest)
                    .arg(std::chrono::steady_clock::now().time_since_epoch().count());
            return QStringLiteral("ok code ") + rest;
        }
        if (cmd == QLatin1String("raw") && !rest.isEmpty()) {
            // Goes straight to send(): no faults, no framing and no change to the counter.
            send(sim::unescape(rest));
            return QStringLiteral("ok raw");
        }
        if (cmd == QLatin1String("noise") && args.size() == 1) {
            faults.noise = args.at(0).toDouble();
            return QStringLiteral("ok noise");
        }
        if (cmd == QLatin1String("garbage") && args.size() == 1) {
            faults.garbage = args.at(0).toDouble();
            return QStringLiteral("ok garbage");
        }
        if (cmd == QLatin1String("interval") && args.size() == 1) {
            setInterval(args.at(0).toInt());
            return QStringLiteral("ok interval %1").arg(args.at(0).toInt());
        }
        if (cmd == QLatin1String("status"))
            return QStringLiteral("ok sent %1").arg(sent);
        // An empty answer makes CommandInput reply "error unknown command". A known command with a
        // missing or surplus argument ends here too, such as "code" without text.
        return QString();
    });
    // An empty port means no control socket, while "0" asks for any free port, hence the isSet()
    // test. Commands are read only once app.exec() runs, so none is answered before "ready".
    commands.start(cli.value(controlHost), cli.isSet(control) ? cli.value(control) : QString());

    setInterval(cli.value(interval).toInt());
    // Printed last, when the outputs and the control socket are open, so a calling script can wait
    // for this line before it connects.
    sim::say(QStringLiteral("ready"));
    return app.exec();
}
