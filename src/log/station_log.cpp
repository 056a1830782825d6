#include "log/station_log.h"

#include "db/private_folder.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::logging {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of `bytes` to `fd`; false on a failure (errno set).
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A name in a line's header: one word, so the line splits on blanks.
QString word(const QString &text)
{
    QString out = text.isEmpty() ? QStringLiteral("-") : text;
    for (QChar &c : out)
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    return out;
}

// The text of one line with its control characters (tab aside) as \xNN.
QByteArray withoutControls(const QString &line)
{
    QByteArray out;
    const QByteArray utf8 = line.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

// syslog priorities, as the journal reads them from a "<N>" prefix
int priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

QByteArray timeText(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1()
        + (offset < 0 ? '-' : '+') + QByteArray::number(minutes / 60).rightJustified(2, '0') + ':'
        + QByteArray::number(minutes % 60).rightJustified(2, '0');
}

// The process's log. Never freed: Qt still logs while the process's statics go away.
struct LogState {
    std::mutex mutex; // guards every field below
    bool installed = false;
    LogInstallation installation;
    QString station;
    std::unique_ptr<RotatingLogFile> file;
    QtMessageHandler previous = nullptr;
    bool previousIsHosts = false; // a handler of the host's own, not Qt's
    bool failureTold = false;     // the file's write failure was said on standard error
};

LogState &state()
{
    static LogState *s = new LogState;
    return *s;
}

std::atomic<qint64> gLine{-1};

// With the mutex held.
void writeLines(LogState &s, QtMsgType type, const char *category, const QString &text)
{
    const bool journal = s.installation.target == LogTarget::Journal;
    const QByteArray lines =
        formatLogLines(QDateTime::currentDateTime(), s.station, gLine.load(), category, type, text, journal);
    if (s.installation.target != LogTarget::File) {
        writeAll(STDERR_FILENO, lines);
        return;
    }
    if (s.file->write(lines)) {
        s.failureTold = false;
    } else if (!s.failureTold) {
        // said once per failing spell; the lines still reach standard error
        s.failureTold = true;
        writeAll(STDERR_FILENO, formatLogLines(QDateTime::currentDateTime(), s.station, gLine.load(), "station.log",
                                               QtCriticalMsg, s.file->error(), false));
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogState &s = state();
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(s.mutex);
        writeLines(s, type, context.category ? context.category : "default", text);
        // standard error keeps what it got before, next to the file; with the journal (or the
        // file refused) the line written above is the one
        if (s.installation.target == LogTarget::File || s.previousIsHosts)
            previous = s.previous;
    }
    if (previous)
        previous(type, context, text);
}

} // namespace

LogInstallation installStationLog(const QString &station)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed) {
        LogInstallation earlier = s.installation;
        earlier.now = false;
        return earlier;
    }
    s.station = station;
    if (stderrIsJournal()) {
        s.installation.target = LogTarget::Journal;
    } else {
        try {
            auto file = std::make_unique<RotatingLogFile>(logFolder() + logFileName(station));
            file->open();
            s.installation.file = file->path();
            s.file = std::move(file);
            s.installation.target = LogTarget::File;
        } catch (const std::exception &refused) {
            s.installation.target = LogTarget::Stderr;
            s.installation.error = QString::fromUtf8(refused.what());
        }
    }
    // Qt hands out its own handler only when asked twice: the first call returns whatever is
    // installed (the host's own or Qt's), the second Qt's. A host's own keeps its messages.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    const QtMessageHandler qts = qInstallMessageHandler(nullptr);
    s.previous = current;
    s.previousIsHosts = current != qts;
    s.installed = true;
    qInstallMessageHandler(handleMessage);
    LogInstallation installed = s.installation;
    installed.now = true;
    return installed;
}

LogTarget stationLogTarget()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    return s.installation.target;
}

void setLogLine(qint64 line)
{
    gLine.store(line < 0 ? -1 : line);
}

void logOwnLine(QtMsgType type, const char *category, const QString &text)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.installation.target == LogTarget::File || s.installation.target == LogTarget::Journal)
        writeLines(s, type, category, text);
}

bool stderrIsJournal()
{
    const QByteArray value = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = value.indexOf(':');
    if (colon <= 0)
        return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = value.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = value.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {};
    return deviceOk && inodeOk && ::fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

QString logFolder()
{
    const QString named = qEnvironmentVariable("TAVRO_LOG");
    return named.isEmpty() ? db::privateDataFolder(QStringLiteral("log")) : db::checkedPrivateFolder(named);
}

QString logFileName(const QString &station)
{
    // the workstation name may hold anything: only letters, digits, '-' and '_' reach the name
    QString name = station;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return (name.isEmpty() ? QStringLiteral("estacao") : name) + QStringLiteral(".log");
}

QByteArray formatLogLines(const QDateTime &when, const QString &station, qint64 line, const char *category,
                          QtMsgType type, const QString &text, bool journal)
{
    QByteArray header = journal ? '<' + QByteArray::number(priority(type)) + '>' : timeText(when) + ' ';
    header += "estacao=" + word(station).toUtf8() + " linha=" + (line < 0 ? QByteArray("-") : QByteArray::number(line))
        + ' ' + word(QString::fromUtf8(category)).toUtf8() + ' ' + levelName(type) + ": ";
    QByteArray out;
    for (QString part : text.split(QLatin1Char('\n'))) {
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
        out += header + withoutControls(part) + '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

RotatingLogFile::RotatingLogFile(const QString &path, qint64 maxSize, int files)
    : FPath(path)
    , FLocalPath(QFile::encodeName(path))
    , FMaxSize(maxSize)
    , FFiles(qMax(1, files))
{
}

RotatingLogFile::~RotatingLogFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

void RotatingLogFile::open()
{
    reopen();
    if (FFd < 0)
        throw std::runtime_error(FError.toStdString());
}

void RotatingLogFile::reopen()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    // no link followed, and no wait on a pipe planted in its place (refused below)
    const int fd = ::open(FLocalPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        const int error = errno;
        FError = QStringLiteral("O arquivo de registro %1 não pode ser aberto: %2")
                     .arg(FPath, error == ELOOP ? QStringLiteral("é um atalho (link)") : errorText(error));
        return;
    }
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = errorText(errno);
    else if (!S_ISREG(st.st_mode))
        reason = QStringLiteral("não é um arquivo comum");
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("pertence a outra conta (uid %1)").arg(st.st_uid);
    else if ((st.st_mode & 077) && ::fchmod(fd, 0600) != 0)
        reason = QStringLiteral("outras contas podem lê-lo: %1").arg(errorText(errno));
    if (!reason.isEmpty()) {
        ::close(fd);
        FError = QStringLiteral("O arquivo de registro %1 não é seguro para a estação: %2").arg(FPath, reason);
        return;
    }
    FFd = fd;
    FError.clear();
}

void RotatingLogFile::rotate()
{
    // Whoever holds the lock of the file being rotated renames it; a process that waited for the
    // lock finds the name on another file and only follows it.
    ::flock(FFd, LOCK_EX);
    struct stat ours {}, named {};
    if (::fstat(FFd, &ours) == 0 && ::stat(FLocalPath.constData(), &named) == 0 && ours.st_dev == named.st_dev
        && ours.st_ino == named.st_ino) {
        const auto name = [this](int n) { return n == 0 ? FLocalPath : FLocalPath + '.' + QByteArray::number(n); };
        if (FFiles == 1) {
            ::unlink(name(0).constData());
        } else {
            // the oldest is replaced by the one before it
            for (int n = FFiles - 1; n >= 1; --n)
                ::rename(name(n - 1).constData(), name(n).constData());
        }
    }
    ::flock(FFd, LOCK_UN);
    reopen();
}

bool RotatingLogFile::write(const QByteArray &bytes)
{
    if (FFd < 0)
        reopen();
    if (FFd < 0)
        return false;
    struct stat st {};
    if (::fstat(FFd, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > FMaxSize) {
        rotate();
        if (FFd < 0)
            return false;
    }
    if (!writeAll(FFd, bytes)) {
        FError = QStringLiteral("A gravação no arquivo de registro %1 falhou: %2").arg(FPath, errorText(errno));
        return false;
    }
    return true;
}

} // namespace tavro::logging
