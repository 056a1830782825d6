#pragma once

// The station's log: every message of the process (Qt's log categories, the operator's messages,
// the host program's own lines) becomes a line that says when, which station, which production
// line and which category.
//
//   run as a service (standard error is the systemd journal: JOURNAL_STREAM names it)
//       -> standard error, each line with its journal priority ("<4>"); the journal stamps
//          the time
//   otherwise
//       -> a file of the station's account: $TAVRO_LOG/<station>.log, else
//          ~/.local/share/tavro/log/<station>.log (folders 0700, file 0600), rotated by size
//          (kLogFileSize, kLogFiles files kept); standard error still gets what it got before
//   a folder or file that is not the account's own (a link, another account's, writable by
//   others) -> refused with its reason, and the lines go to standard error
//
// The PC is shared: a log folder another account can reach could be swapped for a link that
// makes the station overwrite a file of its own account, or be read by others.
//
// This code is a shared library of its own, so a process has one log: the host program installs
// it, and the station library, loaded later with its own copy of everything else, names the
// line in that same log.
//
// Threads: any thread; writes are serialised under one mutex.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#define TAVRO_LOG_API __attribute__((visibility("default")))

namespace tavro::logging {

// One file's size before it is rotated, and how many files are kept (the current one included).
constexpr qint64 kLogFileSize = 5 * 1024 * 1024;
constexpr int kLogFiles = 5;

enum class LogTarget {
    None,    // not installed: Qt's own handling
    Journal, // the systemd journal, through standard error
    File,    // the log file (and standard error as before)
    Stderr,  // the file was refused: standard error only
};

struct LogInstallation {
    LogTarget target = LogTarget::None;
    QString file;  // the log file, with LogTarget::File
    QString error; // why the file was refused, with LogTarget::Stderr
    bool now = false; // installed by this call (not by an earlier one)
};

// Installs the log for the whole process, once (a second call returns what the first did).
// `station` is the workstation name the lines carry. A message handler the host had installed
// before keeps getting every message after its line was written.
TAVRO_LOG_API LogInstallation installStationLog(const QString &station);
// Where the lines go now.
TAVRO_LOG_API LogTarget stationLogTarget();
// The production line the next lines name (the screen's chosen line); negative: none.
TAVRO_LOG_API void setLogLine(qint64 line);
// A line of the host program's own, written to the file or the journal only (with the file the
// caller shows it itself, with the journal this is how it is shown). Nothing otherwise.
TAVRO_LOG_API void logOwnLine(QtMsgType type, const char *category, const QString &text);

// ---- the pieces (tests) ----

// Whether standard error is the stream JOURNAL_STREAM names (systemd's "device:inode").
TAVRO_LOG_API bool stderrIsJournal();
// The folder of the log files ($TAVRO_LOG, else the data folder's "log"), made 0700 when
// missing, with a trailing "/". Raises std::runtime_error naming the folder and what is wrong.
TAVRO_LOG_API QString logFolder();
// The file name of a station's log in that folder.
TAVRO_LOG_API QString logFileName(const QString &station);
// The lines of one message: one per line of its text, each with the header; control characters
// other than tab as \xNN, so no message can forge a line of its own. `journal`: with the
// journal's priority prefix and without the time.
TAVRO_LOG_API QByteArray formatLogLines(const QDateTime &when, const QString &station, qint64 line,
                                        const char *category, QtMsgType type, const QString &text, bool journal);

// A log file rotated by size: `path` is written until it would pass `maxSize` bytes, then
// renamed to path.1 (path.1 to path.2, ...) and started afresh; `files` files are kept. Several
// processes of the station's account may write the same file: one of them rotates it under a
// lock, and the others follow it to the new file.
//
// Threads: one caller at a time (the log's mutex).
class TAVRO_LOG_API RotatingLogFile {
public:
    explicit RotatingLogFile(const QString &path, qint64 maxSize = kLogFileSize, int files = kLogFiles);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile &) = delete;
    RotatingLogFile &operator=(const RotatingLogFile &) = delete;

    // Opens the file (made 0600 when missing). Raises std::runtime_error naming it when it is a
    // link, not a plain file, or another account's.
    void open();
    // Appends the bytes, rotating first when they would pass the size. False when the write
    // failed (error() says why; the next call tries again).
    bool write(const QByteArray &bytes);
    QString error() const { return FError; }
    QString path() const { return FPath; }

private:
    void rotate();
    void reopen();

    QString FPath;
    QByteArray FLocalPath;
    qint64 FMaxSize;
    int FFiles;
    int FFd = -1;
    QString FError;
};

} // namespace tavro::logging
