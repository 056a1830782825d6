#include "peripherals_support.h"

#include "peripherals/advertencia.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace tavro::test {

PtyPair::PtyPair()
{
    // O_NONBLOCK matters to both directions: read() drains until the call fails instead of
    // hanging, and write() gets control back when the terminal is full. O_NOCTTY keeps the pair
    // from becoming the test process's controlling terminal.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
        throw std::runtime_error("posix_openpt failed");
    FSlavePath = QString::fromLocal8Bit(ptsname(FMaster));
    // The slave is opened only to set raw mode. With the default line settings the terminal would
    // echo input, turn CR into LF and hold bytes back until a line end, which would corrupt binary
    // frames.
    const int slave = ::open(ptsname(FMaster), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t {};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
    }
}

PtyPair::~PtyPair()
{
    if (FMaster >= 0)
        ::close(FMaster);
}

void PtyPair::write(const QByteArray &bytes)
{
    // A write may take only part of the bytes, so `done` marks where the next try starts. A full
    // terminal is retried every millisecond; after five seconds the rest is dropped and the caller
    // is not told.
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QThread::msleep(1);
    }
}

QByteArray PtyPair::read(int ms)
{
    QByteArray out;
    pollfd p {FMaster, POLLIN, 0};
    // A hang-up without data also ends the wait, so an empty result can come back before `ms` has
    // passed.
    if (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        ssize_t n;
        QThread::msleep(20); // let the rest of a write arrive
        while ((n = ::read(FMaster, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<int>(n));
    }
    return out;
}

TemporaryStation::TemporaryStation()
    : FOldTmp(qgetenv("XDG_RUNTIME_DIR"))
    , FOldMap(qgetenv("TAVRO_PORT_MAP"))
    , FOldDiario(qgetenv("TAVRO_DIARIO"))
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path()));
    qunsetenv("TAVRO_PORT_MAP");
    // the journal of codes in hand too: a station of another test must not give this one's codes
    // their outcomes
    qputenv("TAVRO_DIARIO", QFile::encodeName(FDir.filePath(QStringLiteral("diario"))));
}

TemporaryStation::~TemporaryStation()
{
    // The variables are put back before the FDir member is destroyed and removes its folder.
    // qgetenv gives an empty value for an unset variable, so empty is restored as unset.
    if (FOldTmp.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", FOldTmp);
    if (FOldMap.isEmpty())
        qunsetenv("TAVRO_PORT_MAP");
    else
        qputenv("TAVRO_PORT_MAP", FOldMap);
    qputenv("TAVRO_DIARIO", FOldDiario);
}

void TemporaryStation::mapPorts(const std::vector<std::pair<QString, QString>> &ports)
{
    // The file name is fixed and the file truncated, so a second call replaces the whole map
    // instead of adding to it.
    const QString file = FDir.filePath(QStringLiteral("portas-teste.ini"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the port map");
    f.write("[ports]\n");
    for (const auto &[name, device] : ports)
        f.write((name + QLatin1Char('=') + device + QLatin1Char('\n')).toUtf8());
    f.close();
    qputenv("TAVRO_PORT_MAP", QFile::encodeName(file));
}

void TemporaryStation::mapOnly(const std::vector<std::pair<QString, QString>> &ports)
{
    // Starts with twenty placeholder paths inside the private folder, then overlays the given
    // ports: COM3 replaces the third entry, while a name outside the list, such as COM21, is
    // appended.
    std::vector<std::pair<QString, QString>> all;
    for (int n = 1; n <= 20; ++n)
        all.emplace_back(QStringLiteral("COM%1").arg(n), FDir.filePath(QStringLiteral("sem-dispositivo-%1").arg(n)));
    for (const auto &p : ports) {
        for (auto &a : all)
            if (a.first == p.first)
                a.second = p.second;
        if (std::none_of(all.begin(), all.end(), [&](const auto &a) { return a.first == p.first; }))
            all.push_back(p);
    }
    mapPorts(all);
}

QString TemporaryStation::portIniPath() const
{
    return QDir(FDir.path()).filePath(QStringLiteral("ORVALINE/PORT.INI"));
}

WarningCapture::WarningCapture()
{
    // The handler keeps a pointer to this object, so the object must not be copied or moved while
    // installed. Captures do not nest: the destructor installs an empty handler, not the earlier
    // one.
    DefineExibicaoAdvertencia([this](const QString &text, const QString &caption) {
        warnings.push_back({text, caption});
    });
}

WarningCapture::~WarningCapture()
{
    DefineExibicaoAdvertencia({});
}

QStringList WarningCapture::texts() const
{
    QStringList list;
    for (const auto &w : warnings)
        list << w.text;
    return list;
}

Simulator::Simulator(const QString &program, const QStringList &arguments)
{
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(program, arguments);
    if (!FProcess.waitForStarted(10000))
        throw std::runtime_error(("cannot start " + program).toStdString());
    // Lines before "ready" are kept for announced(). The 15 seconds apply to each line, not to the
    // whole start.
    for (;;) {
        const QString line = readLine(15000);
        if (line.isNull())
            throw std::runtime_error(("no ready line from " + program).toStdString());
        if (line == QLatin1String("ready"))
            break;
        FAnnounced << line;
    }
}

Simulator::~Simulator()
{
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

void Simulator::kill()
{
    FProcess.kill();
    FProcess.waitForFinished(5000);
}

QString Simulator::announced(const QString &what) const
{
    // The added space makes the key match as a whole word: "pty" finds "pty /dev/pts/3" and
    // returns "/dev/pts/3", but does not match a line starting with "pty2".
    for (const QString &line : FAnnounced)
        if (line.startsWith(what + QLatin1Char(' ')))
            return line.mid(what.size() + 1);
    return {};
}

QString Simulator::command(const QString &line)
{
    FProcess.write((line + QLatin1Char('\n')).toLatin1());
    FProcess.waitForBytesWritten(5000);
    // Other output lines are skipped until one starts with "ok" or "error"; a null string means
    // that no line came in time.
    for (;;) {
        const QString answer = readLine(10000);
        if (answer.isNull() || answer.startsWith(QLatin1String("ok")) || answer.startsWith(QLatin1String("error")))
            return answer;
    }
}

QString Simulator::readLine(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!FProcess.canReadLine()) {
        if (deadline.hasExpired() || !FProcess.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            if (!FProcess.canReadLine())
                return {};
    }
    return QString::fromLocal8Bit(FProcess.readLine()).trimmed();
}

int listenOnLoopback(quint16 *port, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        // The error text is taken before close(), which may overwrite errno.
        const std::string error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("listening socket on 127.0.0.1: " + error);
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A short nested event loop, not a sleep, so that timers, sockets and queued signals of
        // this thread can make `done` true. The condition is tested before the deadline, hence at
        // least once even with `ms` at 0.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace tavro::test
