/*
 * Support code that lets label tests drive print jobs from the main thread and see what came out.
 * A simulator object starts a child process, learns its port from the child's output and registers
 * that address in a port map, so jobs can print to it by name. Everything the child reports
 * arrives as text lines in one growing list, and the job, stamp and stall queries are searches
 * over that list. A separate capture object installs hooks that record the jobs' screen calls
 * while it lives.
 */
#include "label_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavro::test {

// The condition runs several times: once up front, then about every 5 ms, and once more for the
// result. It must therefore bear repetition and still hold at the end. A condition that is always
// false turns the call into a pause that keeps events running.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() >= limit.count())
            loop.quit();
    });
    check.start();
    loop.exec();
    return condition();
}

// Each call appends a line and takes the next number, so the first target becomes LBL1 and the
// second LBL2, and the same target given twice gets two names.
QString mapPort(const QString &target)
{
    // one map for the whole test program, in a folder only this account can write
    static QTemporaryDir folder;
    static QMutex mutex; // guards `count` and the file
    static int count = 0;
    QMutexLocker lock(&mutex);
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the port map");
    const QString file = folder.filePath(QStringLiteral("portas.ini"));
    QFile map(file);
    if (!map.open(QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("cannot write the port map");
    // The section header goes in once, ahead of the first entry; later calls append below it.
    if (count == 0)
        map.write("[ports]\n");
    const QString name = QStringLiteral("LBL%1").arg(++count);
    map.write((name + QLatin1Char('=') + target + QLatin1Char('\n')).toUtf8());
    // Closing flushes the entry to disk before the caller can use the name.
    map.close();
    qputenv("TAVRO_PORT_MAP", QFile::encodeName(file));
    return name;
}

PrinterSimulator::PrinterSimulator(const QStringList &arguments)
{
    if (!FFolder.isValid())
        throw std::runtime_error("no temporary folder for the printer simulator");
    FProcess.setProgram(QStringLiteral(PRINTER_SIMULATOR));
    FProcess.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dir"),
                                      FFolder.path()}
                          + arguments);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    FProcess.start();
    if (!FProcess.waitForStarted(10000))
        throw std::runtime_error("printer simulator did not start");
    // A child that exits early also ends the wait, so a failed start is noticed at once; the port
    // check below tells the two outcomes apart.
    const bool listening = waitUntil([this] {
        readOutput();
        return FPort != 0 || FProcess.state() == QProcess::NotRunning;
    });
    if (!listening || FPort == 0)
        throw std::runtime_error("printer simulator is not listening");
    // Only possible now, because url() is built from the port the child has just reported.
    FPortName = mapPort(url());
}

PrinterSimulator::~PrinterSimulator()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // Asks the child to leave, and kills it only after 5 seconds without an exit. The process
    // member is declared after the folder, so it is destroyed before the folder is removed.
    FProcess.write("quit\n");
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

// Runs from the ready-read signal and directly from the queries; whichever comes first takes the
// bytes. An unfinished line stays in FPending: "LISTENING 91" followed by "00\n" yields port 9100
// only once the newline arrives.
void PrinterSimulator::readOutput()
{
    FPending.append(FProcess.readAllStandardOutput());
    qsizetype end;
    while ((end = FPending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(FPending.left(end));
        FPending.remove(0, end + 1);
        if (line.startsWith(QLatin1String("LISTENING ")))
            FPort = line.section(QLatin1Char(' '), 1, 1).toInt();
        FLines.append(line);
    }
}

void PrinterSimulator::command(const QString &command)
{
    const QString ok = QStringLiteral("OK ") + command.simplified();
    // Only lines added after this point count, so an OK recorded for an earlier identical command
    // does not satisfy this one.
    const qsizetype before = FLines.size();
    FProcess.write((command + QLatin1Char('\n')).toUtf8());
    const bool done = waitUntil([&] {
        readOutput();
        for (qsizetype i = before; i < FLines.size(); ++i) {
            if (FLines.at(i) == ok)
                return true;
        }
        return false;
    });
    if (!done)
        throw std::runtime_error(("printer simulator did not carry out: " + command).toStdString());
}

// The fourth space-separated field of a matching line is taken as the file path. An unreadable
// file still adds a "<missing>" entry, so the list keeps one item per reported line.
QList<QByteArray> PrinterSimulator::filesOf(const char *kind)
{
    readOutput();
    QList<QByteArray> contents;
    for (const QString &line : std::as_const(FLines)) {
        if (!line.startsWith(QLatin1String(kind)))
            continue;
        QFile file(line.section(QLatin1Char(' '), 3, 3));
        contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>"));
    }
    return contents;
}

QList<QByteArray> PrinterSimulator::jobs()
{
    return filesOf("JOB ");
}

QList<QByteArray> PrinterSimulator::droppedJobs()
{
    return filesOf("DROPPED ");
}

// Counts every stall reported so far; the number never goes down.
int PrinterSimulator::stalledConnections()
{
    readOutput();
    int n = 0;
    for (const QString &line : std::as_const(FLines))
        n += line.startsWith(QLatin1String("STALLED ")) ? 1 : 0;
    return n;
}

QList<qint64> PrinterSimulator::jobStamps()
{
    readOutput();
    QList<qint64> stamps;
    for (const QString &line : std::as_const(FLines)) {
        // Searches from the end, so an earlier " at " in the line does no harm; the 4 added below
        // skips those characters. Job lines without a stamp are left out, which can make this list
        // shorter than jobs().
        const qsizetype at = line.lastIndexOf(QLatin1String(" at "));
        if (line.startsWith(QLatin1String("JOB ")) && at > 0)
            stamps.append(line.mid(at + 4).toLongLong());
    }
    return stamps;
}

bool PrinterSimulator::waitForJobs(int count, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return jobs().size() >= count; }, limit);
}

namespace {

// Time counts from the first call, so only differences between two values mean anything.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// The hooks hold this object's address, so it must stay in place while they are installed.
// Installing them replaces the set as a whole, so two captures should not overlap.
LabelScreenCapture::LabelScreenCapture()
{
    labels::TGanchosEtiqueta hooks;
    hooks.ExibeMensagemPadrao = [this](const QString &text, int fontSize, bool errorSound) {
        messages.append({text, fontSize, errorSound});
        if (onMessage)
            onMessage(messages.last());
    };
    hooks.BarraStatus = [this](QObject *bar, bool start, const QString &text) {
        // An unnamed bar adds no prefix: "sb" gives "sb|start:..." while a nameless one gives
        // "start:...".
        const QString owner = bar->objectName().isEmpty() ? QString() : bar->objectName() + QLatin1Char('|');
        statusTexts.append(owner + (start ? QStringLiteral("start:") : QStringLiteral("update:")) + text);
        if (onStatus)
            onStatus(statusTexts.last());
    };
    hooks.BarraProgressao = [this](QObject *, bool start, int maximum) { gaugeCalls.append(start ? maximum : -1); };
    // The time is stored with each change so that a test can measure how long the panel stayed
    // visible.
    hooks.ConfirmaPesagem = [this](QObject *, bool visible) { panelChanges.append({visible, monotonicMs()}); };
    labels::DefineGanchosEtiqueta(hooks);
}

LabelScreenCapture::~LabelScreenCapture()
{
    // Passes an empty set of hooks, so none that point to this object remain; hooks set before the
    // capture are not put back.
    labels::DefineGanchosEtiqueta({});
}

QStringList LabelScreenCapture::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages)
        texts.append(m.text);
    return texts;
}

} // namespace tavro::test
