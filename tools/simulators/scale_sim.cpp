// Scale simulator: sends weight frames at a steady rate on a pseudo-terminal, an existing tty
// and/or to TCP clients, driven by line commands on stdin or a control socket.

#include "sim_common.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Raw string: the escapes and templates are shown exactly as they must be typed. Fields are
// matched by the expression in Scale::frame() and commands by the handler in main, so keep the
// three in step.
const char *const kHelp = R"(
Frames (--protocol, or your own --frame template):
  positional  "\x02{stab}{weight:6}\r"      STX, stability character, grams (3 decimals), CR
  bracket     "[{u}{kg}]\r"                 protocol 2: "[U1.234]" while settling, "[1.234]" stable
  sequence    "\x02{seq:4} {weight:6}\r"    weighing number, space, weight
Template fields: {stab} stability character, {weight:N} weight x 10^decimals as N digits
(a minus sign in front when negative), {kg} weight with the decimals, {u} "U" while unstable,
{seq:N} weighing number as N digits. Escapes: \r \n \t \s (space) \\ \xHH.

Commands (stdin, or one per line on the --control socket; each answered "ok ..." or "error ..."):
  weight KG       new weight; the next --settle frames are unstable; in the sequence protocol a
                  new weighing number starts
  stable          the current weight is stable from the next frame on
  unstable [N]    the next N frames (default: until "stable") are unstable
  seq [N]         next weighing number (or N)
  raw TEXT        send TEXT once (escapes allowed), between frames
  interval MS     frame interval; 0 stops the stream (raw still works)
  noise P         probability of a changed character per frame
  garbage P       probability of random bytes before a frame
  pause | resume  stop / restart the stream
  status          current weight, stability, counters
  quit            exit

On start it prints "pty PATH", "link PATH", "device PATH", "tcp HOST:PORT", "control HOST:PORT"
for what it opened, then "ready".
Example: tavro_scale_sim --link /tmp/scale --weight 12.345    (then type: weight 2.5)
)";

// State of the simulated scale, shared by the timer, which sends frames and counts down the
// settling, and the command handler, which changes it. Both run in the one event loop, so no
// locking is needed.
struct Scale {
    QByteArray frameTemplate;
    double kg = 0;
    int decimals = 3;
    QString stableChar = QStringLiteral("S");
    QString unstableChar = QStringLiteral(" ");
    // Copied into unstableLeft by each weight command. The initial weight doesn't go through that
    // command, so the stream starts stable.
    int settle = 3;
    int unstableLeft = 0; // frames still unstable; -1: until "stable"
    long long seq = 1;
    bool sequenceProtocol = false;
    long long sent = 0;

    // Both a positive count and -1 mean unstable; only exactly 0 is stable.
    bool stable() const { return unstableLeft == 0; }

    // Expands the template in one pass from left to right and changes no state; the timer does the
    // counting. With the positional template, 1.234 kg, 3 decimals and a stable "S", the result is
    // STX, "S001234", CR.
    QByteArray frame() const
    {
        // Static, so the pattern is compiled once and not for every frame. Text in braces that it
        // doesn't match, such as {foo}, is copied to the frame as it stands.
        static const QRegularExpression field(QStringLiteral(R"(\{(stab|weight|kg|u|seq)(?::(\d+))?\})"));
        // Latin-1 keeps one character per byte, so control bytes and bytes from 0x80 up pass
        // through the string unchanged.
        const QString in = QString::fromLatin1(frameTemplate);
        QString out;
        // End of the last field handled; the text between it and the next match is copied
        // literally.
        qsizetype at = 0;
        for (auto it = field.globalMatch(in); it.hasNext();) {
            const auto m = it.next();
            out += in.mid(at, m.capturedStart() - at);
            at = m.capturedEnd();
            const QString name = m.captured(1);
            // Without ":N" the width is 0, which means no padding. The width is a minimum:
            // 1234.567 kg in {weight:6} gives the seven digits 1234567 and a longer frame, not a
            // cut number.
            const int width = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
            if (name == QLatin1String("stab")) {
                out += stable() ? stableChar : unstableChar;
            } else if (name == QLatin1String("weight")) {
                // Rounded, not truncated: a decimal such as 12.345 has no exact binary form, so
                // the product may lie just under 12345 and a plain cast would then give 12344.
                const long long units = std::llround(kg * std::pow(10.0, decimals));
                const QString digits = QString::number(std::llabs(units)).rightJustified(width, QLatin1Char('0'));
                // The sign stands in front of the padded digits and is not part of the width: -0.5
                // kg in {weight:6} gives "-000500". It is taken from the rounded value, so -0.0001
                // kg gives "000000" without a minus.
                out += (units < 0 ? QStringLiteral("-") : QString()) + digits;
            } else if (name == QLatin1String("kg")) {
                // Fixed notation with no padding: 2.5 kg with 3 decimals gives "2.500". A width on
                // {kg}, {stab} or {u} is accepted by the pattern but has no effect.
                out += QString::number(kg, 'f', decimals);
            } else if (name == QLatin1String("u")) {
                out += stable() ? QString() : QStringLiteral("U");
            } else {
                // Only seq is left here, since the pattern admits no other name. Number 7 in
                // {seq:4} gives "0007".
                out += QString::number(seq).rightJustified(width, QLatin1Char('0'));
            }
        }
        // Text after the last field, usually the terminator; for a template without fields this is
        // the whole frame.
        out += in.mid(at);
        return out.toLatin1();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro_scale_sim"));
    // Must follow the QCoreApplication, to which the signal notifier is attached. A signal then
    // ends app.exec() normally, so the destructors below still close the outputs and remove the
    // link.
    sim::quitOnSignals();

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Scale simulator for the packing station.") + QLatin1String(kHelp));
    cli.addHelpOption();
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    cli.addVersionOption();
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("positional, bracket or sequence (default positional)."), QStringLiteral("name"), QStringLiteral("positional"));
    const QCommandLineOption frame(QStringLiteral("frame"), QStringLiteral("Frame template (overrides --protocol's)."), QStringLiteral("template"));
    const QCommandLineOption weight(QStringLiteral("weight"), QStringLiteral("Initial weight in kg (default 0)."), QStringLiteral("kg"), QStringLiteral("0"));
    const QCommandLineOption decimals(QStringLiteral("decimals"), QStringLiteral("Decimal places of {weight} and {kg} (default 3)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption stableChar(QStringLiteral("stable-char"), QStringLiteral("Stability character when stable (default S)."), QStringLiteral("c"), QStringLiteral("S"));
    const QCommandLineOption unstableChar(QStringLiteral("unstable-char"), QStringLiteral("Stability character while settling (default space)."), QStringLiteral("c"), QStringLiteral(" "));
    const QCommandLineOption settle(QStringLiteral("settle"), QStringLiteral("Unstable frames after each new weight (default 3)."), QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("Milliseconds between frames (default 100; 0: only on command)."), QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption noise(QStringLiteral("noise"), QStringLiteral("Probability of a changed character per frame (default 0)."), QStringLiteral("p"), QStringLiteral("0"));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Probability of random bytes before a frame (default 0)."), QStringLiteral("p"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed for noise and garbage."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Open a pseudo-terminal (the default when no other output is named)."));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Also make a symbolic link to the pseudo-terminal (implies --pty)."), QStringLiteral("path"));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("Write to an existing tty, e.g. one end of a socat pty pair."), QStringLiteral("path"));
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Serve the stream to TCP clients on this port (0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption tcpHost(QStringLiteral("tcp-host"), QStringLiteral("Address for --tcp and --control (default 127.0.0.1)."), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Accept commands on this TCP port (0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Exit after this many frames."), QStringLiteral("n"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Print every frame sent."));
    cli.addOptions({protocol, frame, weight, decimals, stableChar, unstableChar, settle, interval, noise, garbage, seed,
                    pty, link, device, tcp, tcpHost, control, count, echo});
    cli.process(app);

    Scale scale;
    const QString protocolName = cli.value(protocol);
    // The built-in templates use the same escapes as --frame and pass through unescape() once,
    // here. An unknown name ends the program even when --frame is given, with code 2 instead of
    // the 1 used when an output can't be opened.
    if (protocolName == QLatin1String("positional"))
        scale.frameTemplate = sim::unescape(QStringLiteral(R"(\x02{stab}{weight:6}\r)"));
    else if (protocolName == QLatin1String("bracket"))
        scale.frameTemplate = sim::unescape(QStringLiteral(R"([{u}{kg}]\r)"));
    else if (protocolName == QLatin1String("sequence"))
        scale.frameTemplate = sim::unescape(QStringLiteral(R"(\x02{seq:4} {weight:6}\r)"));
    else
        sim::fail(QStringLiteral("unknown protocol ") + protocolName, 2);
    // Depends on the protocol name, not on the template: --protocol sequence with an own --frame
    // still starts a new number with each weight, while another protocol with {seq} in its frame
    // moves on only by the seq command.
    scale.sequenceProtocol = protocolName == QLatin1String("sequence");
    if (cli.isSet(frame))
        scale.frameTemplate = sim::unescape(cli.value(frame));
    scale.kg = cli.value(weight).toDouble();
    scale.decimals = cli.value(decimals).toInt();
    scale.stableChar = cli.value(stableChar);
    scale.unstableChar = cli.value(unstableChar);
    scale.settle = cli.value(settle).toInt();
    // Held by reference in the timer and the command handler, so a noise or garbage command acts
    // from the next frame on.
    sim::Faults faults {cli.value(noise).toDouble(), cli.value(garbage).toDouble()};
    QRandomGenerator random(cli.value(seed).toUInt());
    // -1 stands for no limit, and the timer tests for it.
    const long long maxFrames = cli.isSet(count) ? cli.value(count).toLongLong() : -1;
    const bool echoFrames = cli.isSet(echo);

    QString error;
    std::unique_ptr<sim::TtyOutput> tty;
    std::unique_ptr<sim::TtyOutput> dev;
    sim::TcpOutput *tcpOut = nullptr;
    // Outputs can be combined. No output option gives a pseudo-terminal, --tcp alone gives only
    // the server, and --device with --link gives both the device and a pseudo-terminal.
    const bool wantPty = cli.isSet(pty) || cli.isSet(link) || (!cli.isSet(device) && !cli.isSet(tcp));
    if (wantPty) {
        tty = std::make_unique<sim::TtyOutput>();
        // The link needs the slave path set by openPty(), so it comes second and is not tried when
        // the first step fails.
        if (!tty->openPty(&error) || (cli.isSet(link) && !tty->link(cli.value(link), &error)))
            sim::fail(error, 1);
        sim::say(QStringLiteral("pty ") + tty->slavePath());
        if (cli.isSet(link))
            sim::say(QStringLiteral("link ") + cli.value(link));
    }
    if (cli.isSet(device)) {
        dev = std::make_unique<sim::TtyOutput>();
        if (!dev->openDevice(cli.value(device), &error))
            sim::fail(error, 1);
        sim::say(QStringLiteral("device ") + cli.value(device));
    }
    if (cli.isSet(tcp)) {
        // Owned by app, which is declared first in main and so outlives the lambdas that use this
        // pointer. It stays null without --tcp.
        tcpOut = new sim::TcpOutput(&app);
        if (!tcpOut->listen(cli.value(tcpHost), static_cast<quint16>(cli.value(tcp).toUInt()), &error))
            sim::fail(error, 1);
        // address() is read after listen(), so with --tcp 0 the line shows the port the system
        // chose.
        sim::say(QStringLiteral("tcp ") + tcpOut->address());
    }

    bool paused = false;
    // Hands the same bytes to every open output. Results are ignored, so a full or unread line on
    // one output doesn't hold back the others.
    auto send = [&](const QByteArray &bytes) {
        if (tty)
            tty->write(bytes);
        if (dev)
            dev->write(bytes);
        if (tcpOut)
            tcpOut->write(bytes);
        if (echoFrames)
            sim::say(QStringLiteral("sent ") + sim::escape(bytes));
    };

    QTimer timer;
    // The frame is built before the counter goes down, so a settle of 3 gives exactly three
    // unstable frames and the fourth is stable. Decrementing first would lose one.
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        // Leaves before anything is counted: while paused, neither the settling nor the number of
        // sent frames moves, and after resume the scale goes on where it was.
        if (paused)
            return;
        // Faults cover the complete frame, so noise can also hit the start character or the
        // terminator, and garbage comes before the start character.
        send(faults.apply(scale.frame(), random));
        ++scale.sent;
        // The test for > 0 leaves -1 alone, so an open-ended "unstable" lasts until a stable or
        // weight command.
        if (scale.unstableLeft > 0)
            --scale.unstableLeft;
        // Only frames of the stream count towards --count; raw text doesn't.
        if (maxFrames >= 0 && scale.sent >= maxFrames)
            QCoreApplication::quit();
    });
    // A new period restarts the running timer. Zero stops it, because a QTimer with period 0 would
    // fire on every turn of the event loop.
    auto setInterval = [&](int ms) {
        if (ms > 0)
            timer.start(ms);
        else
            timer.stop();
    };

    // Runs in the event loop between timer ticks, so a change is never seen halfway through a
    // frame. The returned text is the answer to the sender; quit is handled earlier, in
    // CommandInput.
    sim::CommandInput commands([&](const QString &cmd, const QStringList &args, const QString &rest) -> QString {
        bool ok = true;
        if (cmd == QLatin1String("weight") && args.size() == 1) {
            const double kg = args.at(0).toDouble(&ok);
            // Checked before anything is stored, so a bad number leaves weight, settling and
            // weighing number as they were.
            if (!ok)
                return QStringLiteral("error weight needs a number in kg");
            scale.kg = kg;
            // Replaces any earlier state, including the -1 of an open-ended "unstable". With a
            // settle of 0 the new weight is stable from its first frame.
            scale.unstableLeft = scale.settle;
            if (scale.sequenceProtocol)
                ++scale.seq;
            // The answer is rounded to the decimals in use, but the weight is stored as given:
            // 1.23456 is answered as 1.235 with 3 decimals.
            return QStringLiteral("ok weight %1").arg(kg, 0, 'f', scale.decimals);
        }
        if (cmd == QLatin1String("stable")) {
            // Ends both a running countdown and an open-ended "unstable".
            scale.unstableLeft = 0;
            return QStringLiteral("ok stable");
        }
        if (cmd == QLatin1String("unstable")) {
            // "unstable 2" makes the next two frames unstable; without a number, -1 holds until
            // another command changes it.
            scale.unstableLeft = args.isEmpty() ? -1 : args.at(0).toInt();
            return QStringLiteral("ok unstable");
        }
        if (cmd == QLatin1String("seq")) {
            // Works in each protocol, though the number shows only in templates with {seq} and in
            // the status answer.
            scale.seq = args.isEmpty() ? scale.seq + 1 : args.at(0).toLongLong();
            return QStringLiteral("ok seq %1").arg(scale.seq);
        }
        if (cmd == QLatin1String("raw") && !rest.isEmpty()) {
            // Sent at once, also while paused or with the stream stopped. It gets no faults and
            // leaves the counters alone.
            send(sim::unescape(rest));
            return QStringLiteral("ok raw");
        }
        if (cmd == QLatin1String("interval") && args.size() == 1) {
            setInterval(args.at(0).toInt());
            return QStringLiteral("ok interval %1").arg(args.at(0).toInt());
        }
        if (cmd == QLatin1String("noise") && args.size() == 1) {
            faults.noise = args.at(0).toDouble();
            return QStringLiteral("ok noise");
        }
        if (cmd == QLatin1String("garbage") && args.size() == 1) {
            faults.garbage = args.at(0).toDouble();
            return QStringLiteral("ok garbage");
        }
        if (cmd == QLatin1String("pause") || cmd == QLatin1String("resume")) {
            // Sets only the flag; the timer keeps its period, so frames come back at the next tick
            // after resume. Stopping the timer here would lose the interval in use.
            paused = cmd == QLatin1String("pause");
            return QStringLiteral("ok ") + cmd;
        }
        if (cmd == QLatin1String("status")) {
            // Reports the state for the next frame: with a settle of 3, "unstable" is still
            // answered after two frames and "stable" after the third.
            return QStringLiteral("ok weight %1 %2 seq %3 sent %4 clients %5")
                .arg(scale.kg, 0, 'f', scale.decimals)
                .arg(scale.stable() ? QStringLiteral("stable") : QStringLiteral("unstable"))
                .arg(scale.seq)
                .arg(scale.sent)
                .arg(tcpOut ? tcpOut->clientCount() : 0);
        }
        // The empty answer is turned into "error unknown command" by CommandInput::run(), also for
        // a known command with the wrong number of arguments.
        return QString();
    });
    // The control socket shares the host of --tcp. Without --control the port is empty and only
    // stdin is read.
    commands.start(cli.value(tcpHost), cli.isSet(control) ? cli.value(control) : QString());

    // Started after the outputs and the command input are set up; the first frame follows one
    // interval after the event loop starts, so "ready" is printed before it.
    setInterval(cli.value(interval).toInt());
    sim::say(QStringLiteral("ready"));
    return app.exec();
}
