// A raw network label printer for tests and the demo: listens on loopback TCP like a printer's
// raw port (9100), keeps every job it receives, and can be told to misbehave.
//
//   printer-simulator [--port N] [--bind ADDRESS] [--dir FOLDER] [--mode MODE] [--drop-after BYTES]
//                     [--quiet]
//
//   --port N          port to listen on (default 9100; 0 = any free port)
//   --bind ADDRESS    address to listen on (default 127.0.0.1)
//   --dir FOLDER      keep each job as FOLDER/job-NNNNNN.prn (a cut job as .partial)
//   --mode MODE       accept (default): read a job until the sender closes its side, then close
//                     refuse: not listening, so connections are refused
//                     stall:  accept connections but never read from them
//                     drop:   cut the line (reset) after --drop-after bytes of a job
//                     hold:   read a job until the sender closes its side, keep it, and leave
//                             the connection open (as printers that wait for the sender to go)
//   --drop-after N    bytes a job may send in drop mode before the line is cut (default 0)
//   --flags LIST      host status flags raised (comma-separated: paper, ribbon, head, pause,
//                     buffer; "none", the default, is a printer ready to print)
//   --no-status       never answer the host status request (a printer that does not know it)
//   --quiet           no line per job (JOB, DROPPED, STALLED): for long runs nobody reads
//   --stamp           a JOB line ends in " at NS": when the job's last byte was read, on the
//                     machine's monotonic clock (CLOCK_MONOTONIC), in nanoseconds
//
// Like a ZPL printer, "~HS" anywhere in a job is a host status request: it is answered at once on
// the same connection (three STX ... ETX CR LF strings carrying the flags) and is not kept as
// part of the job. A stalled connection answers nothing.
//
// Standard output, one line per event (flushed at once):
//   LISTENING <port>                      ready
//   JOB <n> <bytes> <file|-> [at <ns>]    a whole job arrived (the sender closed its side)
//   DROPPED <n> <bytes> <file|->          the line was cut after <bytes>
//   STALLED <n>                           a connection is held without reading
//   OK <command>                          a command from standard input was carried out
//   ERROR <text>                          a command or the listening socket failed
//
//   STATUS-REQUEST <n>                    a host status request of job n was answered
//
// Standard input, one command per line: accept | refuse | stall | drop [BYTES] | hold | release
// (close the stalled and held connections) | status (prints "STATUS <mode> <jobs>") |
// flags LIST (as --flags) | answer on|off (answer the host status request or not) | quit.
// The end of standard input changes nothing; stop the program with quit or a signal.

#include "versao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Mode { Accept, Refuse, Stall, Drop, Hold };

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Accept:
        return "accept";
    case Mode::Refuse:
        return "refuse";
    case Mode::Stall:
        return "stall";
    case Mode::Hold:
        return "hold";
    case Mode::Drop:
        break;
    }
    return "drop";
}

bool gQuiet = false;
bool gStamp = false;

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Host status flags, as a ZPL printer reports them.
struct Flags {
    bool paper = false;  // paper out
    bool ribbon = false; // ribbon out
    bool head = false;   // head up (open)
    bool pause = false;
    bool buffer = false; // receive buffer full
};

bool parseFlags(const QString &text, Flags *flags)
{
    Flags f;
    for (const QString &word : text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString w = word.trimmed();
        if (w == u"paper")
            f.paper = true;
        else if (w == u"ribbon")
            f.ribbon = true;
        else if (w == u"head")
            f.head = true;
        else if (w == u"pause")
            f.pause = true;
        else if (w == u"buffer")
            f.buffer = true;
        else if (w != u"none")
            return false;
    }
    *flags = f;
    return true;
}

// The answer to "~HS": string 1 carries paper out, pause and buffer full, string 2 head up and
// ribbon out; the other fields hold plausible values of a ready 203 dpi printer.
QByteArray hostStatus(const Flags &f)
{
    const auto b = [](bool v) { return v ? '1' : '0'; };
    QByteArray answer;
    answer += QByteArray("\x02") + "030," + b(f.paper) + ',' + b(f.pause) + ",1245,000," + b(f.buffer)
        + ",0,0,000,0,0,0\x03\r\n";
    answer += QByteArray("\x02") + "001,0," + b(f.head) + ',' + b(f.ribbon) + ",1,2,6,0,00000000,1,000\x03\r\n";
    answer += "\x02" "1234,0\x03\r\n";
    return answer;
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Cuts a connection with a reset rather than an orderly close, as a printer that is switched off
// or loses its network does from the sender's point of view.
void resetConnection(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        linger option{1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    socket->abort();
}

class PrinterSimulator : public QTcpServer {
public:
    PrinterSimulator(QHostAddress address, quint16 port, QString folder)
        : FAddress(std::move(address))
        , FPort(port)
        , FFolder(std::move(folder))
    {
    }

    bool start(Mode mode, qint64 dropAfter, Flags flags, bool answer)
    {
        FDropAfter = dropAfter;
        FFlags = flags;
        FAnswer = answer;
        if (!listen(FAddress, FPort)) {
            say(QStringLiteral("ERROR cannot listen on %1:%2: %3").arg(FAddress.toString()).arg(FPort).arg(errorString()));
            return false;
        }
        FPort = serverPort(); // the same port when listening again after "refuse"
        say(QStringLiteral("LISTENING %1").arg(FPort));
        setMode(mode);
        return true;
    }

    void setMode(Mode mode)
    {
        FMode = mode;
        if (mode == Mode::Refuse) {
            close();
        } else if (!isListening() && !listen(FAddress, FPort)) {
            say(QStringLiteral("ERROR cannot listen again on port %1: %2").arg(FPort).arg(errorString()));
        }
    }

    void command(const QString &line)
    {
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString verb = words.first().toLower();
        if (verb == u"accept") {
            setMode(Mode::Accept);
        } else if (verb == u"refuse") {
            setMode(Mode::Refuse);
        } else if (verb == u"stall") {
            setMode(Mode::Stall);
        } else if (verb == u"drop") {
            if (words.size() > 1)
                FDropAfter = words.at(1).toLongLong();
            setMode(Mode::Drop);
        } else if (verb == u"hold") {
            setMode(Mode::Hold);
        } else if (verb == u"release") {
            for (const qintptr fd : std::as_const(FStalled))
                ::close(static_cast<int>(fd));
            FStalled.clear();
            for (const QPointer<QTcpSocket> &held : std::as_const(FHeld))
                if (held)
                    held->disconnectFromHost();
            FHeld.clear();
        } else if (verb == u"flags") {
            if (words.size() != 2 || !parseFlags(words.at(1), &FFlags)) {
                say(QStringLiteral("ERROR bad flags: %1").arg(line.trimmed()));
                return;
            }
        } else if (verb == u"answer") {
            if (words.size() != 2 || (words.at(1) != u"on" && words.at(1) != u"off")) {
                say(QStringLiteral("ERROR answer on|off: %1").arg(line.trimmed()));
                return;
            }
            FAnswer = words.at(1) == u"on";
        } else if (verb == u"status") {
            say(QStringLiteral("STATUS %1 %2").arg(QString::fromLatin1(modeName(FMode))).arg(FJobs));
        } else if (verb == u"quit") {
            say(QStringLiteral("OK quit"));
            QCoreApplication::quit();
            return;
        } else {
            say(QStringLiteral("ERROR unknown command: %1").arg(line.trimmed()));
            return;
        }
        say(QStringLiteral("OK ") + line.simplified());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const int job = ++FJobs;
        if (FMode == Mode::Stall) {
            // Held as a bare descriptor: nothing ever reads it, so the sender's data piles up.
            FStalled.append(descriptor);
            if (!gQuiet)
                say(QStringLiteral("STALLED %1").arg(job));
            return;
        }
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        const bool drop = FMode == Mode::Drop;
        const bool hold = FMode == Mode::Hold;
        const qint64 dropAfter = FDropAfter;
        struct Job {
            QByteArray data;
            bool done = false;
            qint64 lastByteNs = 0;
        };
        auto state = std::make_shared<Job>();

        const auto cut = [this, socket, state, job] {
            if (state->done)
                return;
            state->done = true;
            const QString file = store(job, state->data, true);
            if (!gQuiet)
                say(QStringLiteral("DROPPED %1 %2 %3").arg(job).arg(state->data.size()).arg(file));
            resetConnection(socket);
            socket->deleteLater();
        };
        if (drop && dropAfter <= 0) {
            cut();
            return;
        }
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state, drop, dropAfter, cut, job] {
            if (state->done)
                return;
            const QByteArray read = socket->readAll();
            if (!read.isEmpty())
                state->lastByteNs = monotonicNs();
            state->data.append(read);
            answerStatusRequests(socket, &state->data, job);
            if (drop && state->data.size() >= dropAfter) {
                state->data.truncate(dropAfter);
                cut();
            }
        });
        // The sender closed its side: the whole job is here. Closing ours tells it so.
        connect(socket, &QTcpSocket::readChannelFinished, socket, [this, socket, state, job, hold] {
            if (state->done)
                return;
            state->done = true;
            const QByteArray read = socket->readAll();
            if (!read.isEmpty())
                state->lastByteNs = monotonicNs();
            state->data.append(read);
            answerStatusRequests(socket, &state->data, job);
            const QString file = store(job, state->data, false);
            if (!gQuiet)
                say(QStringLiteral("JOB %1 %2 %3").arg(job).arg(state->data.size()).arg(file)
                    + (gStamp ? QStringLiteral(" at %1").arg(state->lastByteNs) : QString()));
            if (hold)
                FHeld.append(socket); // the sender must not wait for this side to close
            else
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // A printer acts on "~HS" as it arrives: the answer goes back at once and the request is no
    // part of the job. A request cut between two reads is answered once its last byte is in.
    void answerStatusRequests(QTcpSocket *socket, QByteArray *data, int job)
    {
        qsizetype at;
        while ((at = data->indexOf("~HS")) >= 0) {
            data->remove(at, 3);
            if (!FAnswer)
                continue;
            socket->write(hostStatus(FFlags));
            socket->flush();
            if (!gQuiet)
                say(QStringLiteral("STATUS-REQUEST %1").arg(job));
        }
    }

    QString store(int job, const QByteArray &data, bool partial) const
    {
        if (FFolder.isEmpty())
            return QStringLiteral("-");
        const QString name = QStringLiteral("%1/job-%2.%3")
                                 .arg(FFolder)
                                 .arg(job, 6, 10, QLatin1Char('0'))
                                 .arg(partial ? QStringLiteral("partial") : QStringLiteral("prn"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            say(QStringLiteral("ERROR cannot write %1: %2").arg(name, file.errorString()));
            return QStringLiteral("-");
        }
        return name;
    }

    QHostAddress FAddress;
    quint16 FPort;
    QString FFolder;
    Mode FMode = Mode::Accept;
    qint64 FDropAfter = 0;
    Flags FFlags;
    bool FAnswer = true;
    int FJobs = 0;
    QList<qintptr> FStalled;
    QList<QPointer<QTcpSocket>> FHeld;
};

bool parseMode(const QString &text, Mode *mode)
{
    const QString t = text.toLower();
    if (t == u"accept")
        *mode = Mode::Accept;
    else if (t == u"refuse")
        *mode = Mode::Refuse;
    else if (t == u"stall")
        *mode = Mode::Stall;
    else if (t == u"drop")
        *mode = Mode::Drop;
    else if (t == u"hold")
        *mode = Mode::Hold;
    else
        return false;
    return true;
}

int usage()
{
    std::fputs("usage: printer-simulator [--port N] [--bind ADDRESS] [--dir FOLDER] "
               "[--mode accept|refuse|stall|drop|hold] [--drop-after BYTES] [--flags LIST] [--no-status] "
               "[--quiet] | --version\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    quint16 port = 9100;
    QHostAddress address(QHostAddress::LocalHost);
    QString folder;
    Mode mode = Mode::Accept;
    qint64 dropAfter = 0;
    Flags flags;
    bool answer = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--quiet") {
            gQuiet = true;
            continue;
        }
        if (a == u"--no-status") {
            answer = false;
            continue;
        }
        if (a == u"--stamp") {
            gStamp = true;
            continue;
        }
        if (a == u"--version") {
            std::printf("printer-simulator %s\n", TAVRO_VERSAO);
            return 0;
        }
        if (i + 1 >= args.size())
            return usage();
        const QString value = args.at(++i);
        bool ok = true;
        if (a == u"--port") {
            const uint p = value.toUInt(&ok);
            ok = ok && p <= 65535;
            port = static_cast<quint16>(p);
        } else if (a == u"--bind") {
            ok = address.setAddress(value);
        } else if (a == u"--dir") {
            folder = QDir(value).absolutePath();
            ok = QDir().mkpath(folder);
        } else if (a == u"--mode") {
            ok = parseMode(value, &mode);
        } else if (a == u"--drop-after") {
            dropAfter = value.toLongLong(&ok);
        } else if (a == u"--flags") {
            ok = parseFlags(value, &flags);
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }

    PrinterSimulator printer(address, port, folder);
    if (!printer.start(mode, dropAfter, flags, answer))
        return 1;

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &printer, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // end of input: keep printing until stopped otherwise
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            printer.command(line);
        }
    });
    return app.exec();
}
