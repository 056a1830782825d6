/*
 * Turns typed text into bytes, carries them to terminals or TCP clients, and feeds commands and
 * signals into one Qt event loop. Lines from stdin and from control clients meet in
 * CommandInput::run(), which deals with quit and passes the rest to the program's handler; the
 * answer returns to where the line came from. Terminal writes don't wait for a reader, so a
 * stalled line loses data instead of stopping the loop. The QCoreApplication must exist before
 * quitOnSignals() is called.
 */
#include "sim_common.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

// Reads left to right and never fails; what it can't interpret stays as typed. The typed text
// \x02A\r becomes the three bytes 02 41 0D.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in.at(++i);
        switch (n) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        case 'x':
            // Both hex digits must be there. Otherwise, as in \x4 at the end or \xZZ, only the
            // backslash and x are written below and the following characters are copied by the
            // next turns of the loop.
            if (i + 2 < in.size()) {
                bool ok = false;
                const int v = in.mid(i + 1, 2).toInt(&ok, 16);
                if (ok) {
                    out += static_cast<char>(v);
                    i += 2;
                    break;
                }
            }
            out += "\\x";
            break;
        default: out += '\\'; out += n; break;
        }
    }
    return out;
}

// Inverse of unescape(): its output, unescaped again, gives the same bytes. Bytes without a short
// form here, such as a tab, become \x09.
QString escape(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        // char may be signed, so byte 0xE9 could be negative; as unsigned it is 233 and prints as
        // \xe9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || u >= 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

// Without raw mode the terminal driver could echo input, translate CR and LF or act on control
// characters. If fd is not a terminal, tcgetattr() fails and nothing is changed.
static void makeRaw(int fd)
{
    termios t {};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

TtyOutput::~TtyOutput()
{
    // FLink is set only after symlink() succeeded, so a link that could not be made is not removed
    // here.
    if (!FLink.isEmpty())
        QFile::remove(FLink);
    if (FFd >= 0)
        ::close(FFd);
}

bool TtyOutput::openPty(QString *error)
{
    // O_NONBLOCK makes a write to a full line fail at once instead of stopping the event loop;
    // O_NOCTTY keeps the terminal from becoming the controlling one.
    FFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0 || grantpt(FFd) != 0 || unlockpt(FFd) != 0) {
        *error = QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Copied at once, because ptsname() returns a static buffer that a later call may overwrite.
    FSlavePath = QString::fromLocal8Bit(ptsname(FFd));
    // Raw line, no echo: set once through the slave. The slave is then closed again; what is
    // written meanwhile waits in the line until the station opens it.
    const int slave = ::open(ptsname(FFd), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        makeRaw(slave);
        ::close(slave);
    }
    return true;
}

bool TtyOutput::openDevice(const QString &path, QString *error)
{
    FFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    makeRaw(FFd);
    FSlavePath = path;
    return true;
}

// Call after openPty(), which sets the path the link points to.
bool TtyOutput::link(const QString &path, QString *error)
{
    // symlink() fails if the path already exists, so an entry left there by an earlier run has to
    // go first.
    QFile::remove(path);
    if (::symlink(QFile::encodeName(FSlavePath).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("link %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    FLink = path;
    return true;
}

// Returns the number of bytes taken, which may be less than asked for, or -1. The rest is not
// retried.
qint64 TtyOutput::write(const QByteArray &bytes)
{
    if (FFd < 0)
        return -1;
    const ssize_t n = ::write(FFd, bytes.constData(), static_cast<size_t>(bytes.size()));
    return n < 0 ? -1 : n; // EAGAIN (full line) or EIO: dropped
}

TcpOutput::TcpOutput(QObject *parent)
    : QObject(parent)
    , FServer(new QTcpServer(this))
{
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            FClients.append(client);
            connect(client, &QTcpSocket::disconnected, this, [this, client] {
                FClients.removeAll(client);
                // deleteLater(), because this runs inside a signal of the same socket.
                client->deleteLater();
            });
            say(QStringLiteral("tcp-client %1:%2").arg(client->peerAddress().toString()).arg(client->peerPort()));
        }
    });
}

bool TcpOutput::listen(const QString &host, quint16 port, QString *error)
{
    if (!FServer->listen(QHostAddress(host), port)) {
        *error = QStringLiteral("tcp %1:%2: %3").arg(host).arg(port).arg(FServer->errorString());
        return false;
    }
    return true;
}

QString TcpOutput::address() const
{
    return QStringLiteral("%1:%2").arg(FServer->serverAddress().toString()).arg(FServer->serverPort());
}

// QTcpSocket buffers the bytes and sends them from the event loop, so a slow client doesn't delay
// the others.
void TcpOutput::write(const QByteArray &bytes)
{
    for (QTcpSocket *client : std::as_const(FClients))
        client->write(bytes);
}

void TcpOutput::dropClients()
{
    // Iterates over a copy: a disconnect may emit disconnected at once, and its handler removes
    // the client from FClients during the loop.
    for (QTcpSocket *client : QList<QTcpSocket *>(FClients))
        client->disconnectFromHost();
}

CommandInput::CommandInput(Handler handler, QObject *parent)
    : QObject(parent)
    , FHandler(std::move(handler))
{
}

void CommandInput::readStdin()
{
    FStdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(FStdin, &QSocketNotifier::activated, this, [this] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At end of file the descriptor stays readable, so an enabled notifier would fire
            // without pause.
            FStdin->setEnabled(false); // stdin closed: keep running on the timer and control socket
            return;
        }
        FStdinBuffer.append(chunk, static_cast<int>(n));
        qsizetype end;
        // A read may end in the middle of a line or hold several. "sta" waits in the buffer until
        // "tus" and the newline arrive.
        while ((end = FStdinBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(FStdinBuffer.left(end)).trimmed();
            FStdinBuffer.remove(0, end + 1);
            if (!line.isEmpty())
                say(run(line));
        }
    });
}

bool CommandInput::listen(const QString &host, quint16 port, QString *error)
{
    FServer = new QTcpServer(this);
    if (!FServer->listen(QHostAddress(host), port)) {
        *error = QStringLiteral("control %1:%2: %3").arg(host).arg(port).arg(FServer->errorString());
        return false;
    }
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QTcpSocket::readyRead, this, [this, client] {
                // Takes all complete lines, since one readyRead may cover several; an incomplete
                // one stays in the socket's buffer.
                while (client->canReadLine()) {
                    const QString line = QString::fromLatin1(client->readLine()).trimmed();
                    if (!line.isEmpty())
                        client->write((run(line) + QLatin1Char('\n')).toLatin1());
                }
            });
        }
    });
    return true;
}

QString CommandInput::address() const
{
    return FServer ? QStringLiteral("%1:%2").arg(FServer->serverAddress().toString()).arg(FServer->serverPort())
                   : QString();
}

// "CODE AB 12" gives the command "code", rest "AB 12" and the arguments "AB" and "12". Only the
// command is lowercased.
QString CommandInput::run(const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("quit")) {
        // Deferred to the next turn of the loop, so the answer is handed over before the program
        // starts to quit.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QStringLiteral("ok quit");
    }
    const QString answer = FHandler(command, rest.split(QLatin1Char(' '), Qt::SkipEmptyParts), rest);
    return answer.isEmpty() ? QStringLiteral("error unknown command: ") + command : answer;
}

// Stdin is read in any case. An empty port means no socket, and a failed listen ends the program.
void CommandInput::start(const QString &host, const QString &port)
{
    readStdin();
    if (port.isEmpty())
        return;
    QString error;
    if (!listen(host, static_cast<quint16>(port.toUInt()), &error))
        fail(error, 1);
    say(QStringLiteral("control ") + address());
}

// Garbage is drawn first and put in front, 1 to 12 bytes; noise then replaces one character of the
// frame itself with a letter from A to Z. A probability of 0 draws no random number for that
// fault.
QByteArray Faults::apply(const QByteArray &frame, QRandomGenerator &random) const
{
    QByteArray out;
    if (garbage > 0 && random.generateDouble() < garbage) {
        const int n = 1 + random.bounded(12);
        for (int i = 0; i < n; ++i)
            out += static_cast<char>(random.bounded(256));
    }
    QByteArray body = frame;
    if (noise > 0 && !body.isEmpty() && random.generateDouble() < noise)
        body[random.bounded(static_cast<int>(body.size()))] = static_cast<char>('A' + random.bounded(26));
    return out + body;
}

// Static because a signal handler can't capture anything: the handler writes to end 0 and the
// event loop reads from end 1.
static int gSignalPipe[2] = {-1, -1};

void quitOnSignals()
{
    // If this fails, no handler is installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char c;
        (void)::read(gSignalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    // Does nothing but write(), which is allowed in a signal handler; QCoreApplication::quit() is
    // not, so the notifier calls it later. A signal before exec() waits as a byte in the socket.
    auto handler = [](int) {
        const char c = 1;
        (void)::write(gSignalPipe[0], &c, 1);
    };
    std::signal(SIGTERM, handler);
    std::signal(SIGINT, handler);
    std::signal(SIGHUP, handler);
    // Writing to a closed pipe or connection then returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// std::exit() doesn't unwind the stack, so destructors of main's local objects don't run.
void fail(const QString &message, int code)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
    std::exit(code);
}

void say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Stdout to a pipe is block-buffered; without the flush a script waiting for "ready" would not
    // see it.
    std::fflush(stdout);
}

TimedList::TimedList(QStringList lines, bool loop, std::function<bool()> ready,
                     std::function<void(const QString &)> send, QObject *parent)
    : QObject(parent)
    , FLines(std::move(lines))
    , FLoop(loop)
    , FReady(std::move(ready))
    , FSend(std::move(send))
    , FTimer(new QTimer(this))
{
    connect(FTimer, &QTimer::timeout, this, &TimedList::sendNext);
}

void TimedList::setInterval(int ms)
{
    if (ms > 0)
        FTimer->start(ms);
    else
        FTimer->stop();
}

// While FReady() is false the tick is skipped and the place in the list kept. After the last line,
// the next ready tick stops the timer or, when looping, sends the first line again.
void TimedList::sendNext()
{
    if (FLines.isEmpty() || !FReady())
        return;
    if (FNext >= FLines.size()) {
        if (!FLoop) {
            FTimer->stop();
            return;
        }
        FNext = 0;
    }
    FSend(FLines.at(FNext++));
}

} // namespace sim
