#pragma once

// Pieces shared by the equipment simulators: where frames go (a pseudo-terminal the simulator
// opens, an existing tty such as one end of a socat pair, TCP clients), the line commands read
// from stdin or a control socket, and the text escapes of the command line.

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace sim {

// "\r", "\n", "\t", "\\", "\xHH" in command-line texts; bytes as Latin-1 characters.
QByteArray unescape(const QString &text);
// The opposite, for printing frames.
QString escape(const QByteArray &bytes);

// A tty the simulator writes to. Writes never block: when nobody drains the line and its buffer
// is full, the bytes are dropped (as on a serial line with no one listening).
class TtyOutput {
public:
    ~TtyOutput();
    // A new pseudo-terminal pair in raw mode; the station opens slavePath().
    bool openPty(QString *error);
    // An existing tty (for example one end of `socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B`).
    bool openDevice(const QString &path, QString *error);
    // A symbolic link to the slave, removed again on exit.
    bool link(const QString &path, QString *error);
    QString slavePath() const { return FSlavePath; }
    qint64 write(const QByteArray &bytes);
    int fd() const { return FFd; }

private:
    int FFd = -1;
    QString FSlavePath;
    QString FLink;
};

// Clients of a TCP port all get the same stream.
class TcpOutput : public QObject {
    Q_OBJECT
public:
    explicit TcpOutput(QObject *parent = nullptr);
    bool listen(const QString &host, quint16 port, QString *error);
    QString address() const;
    void write(const QByteArray &bytes);
    int clientCount() const { return static_cast<int>(FClients.size()); }
    // Closes every client's connection.
    void dropClients();

private:
    QTcpServer *FServer;
    QList<QTcpSocket *> FClients;
};

// Line commands from stdin and from a control socket; each answer goes back where the command
// came from. "quit" ends the event loop; the handler answers the rest, or an empty text for a
// command it does not know.
class CommandInput : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QString(const QString &command, const QStringList &args, const QString &rest)>;
    CommandInput(Handler handler, QObject *parent = nullptr);
    void readStdin();
    bool listen(const QString &host, quint16 port, QString *error);
    QString address() const;
    // Reads stdin and, when `port` is not empty, listens there and says "control HOST:PORT";
    // exits the program when the port cannot be opened.
    void start(const QString &host, const QString &port);

private:
    QString run(const QString &line);
    Handler FHandler;
    QSocketNotifier *FStdin = nullptr;
    QByteArray FStdinBuffer;
    QTcpServer *FServer = nullptr;
};

// A list of messages sent one per interval while `ready()` says the peer is there (the list waits
// for it), from the first again after the last when `loop`, else it stops there.
class TimedList : public QObject {
public:
    TimedList(QStringList lines, bool loop, std::function<bool()> ready,
              std::function<void(const QString &line)> send, QObject *parent = nullptr);
    // 0 stops the list.
    void setInterval(int ms);

private:
    void sendNext();
    QStringList FLines;
    bool FLoop;
    std::function<bool()> FReady;
    std::function<void(const QString &)> FSend;
    QTimer *FTimer;
    qsizetype FNext = 0;
};

// Line faults: a character of the frame replaced (noise) and random bytes before it (garbage).
struct Faults {
    double noise = 0;
    double garbage = 0;
    QByteArray apply(const QByteArray &frame, QRandomGenerator &random) const;
};

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so links are removed on the way out.
void quitOnSignals();

// Prints the error on stderr and exits with the code.
[[noreturn]] void fail(const QString &message, int code);

// Prints one line on stdout at once (the tests and scripts read it while the simulator runs).
void say(const QString &line);

} // namespace sim
