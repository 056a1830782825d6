#pragma once

// Shared pieces of the label suites: waiting with the event loop running, the raw printer
// simulator as a child process, and capture of what label jobs show on screen.

#include "labels/ganchos.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace tavro::test {

// Runs the main thread's event loop until the condition holds or the time is up; returns the
// condition. Label jobs need the main thread for their screen calls, so tests wait this way.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Gives a printer target (a file, a device, tcp://host:port) a port name in this process's port
// map, as a plant maps its printers, and returns the name: the station opens no path or address
// that a database value names by itself.
QString mapPort(const QString &target);

// tools/printer's simulator on a free loopback port, keeping its jobs in a private folder.
class PrinterSimulator {
public:
    explicit PrinterSimulator(const QStringList &arguments = {});
    ~PrinterSimulator();
    PrinterSimulator(const PrinterSimulator &) = delete;
    PrinterSimulator &operator=(const PrinterSimulator &) = delete;

    int port() const { return FPort; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(FPort); }
    // The port name that reaches it (mapPort of its address).
    QString portName() const { return FPortName; }

    // Sends a command ("refuse", "stall", "drop 10", "accept", "release") and waits for its OK.
    void command(const QString &command);
    // Whole jobs received so far, in order, and cut ones.
    QList<QByteArray> jobs();
    QList<QByteArray> droppedJobs();
    int stalledConnections();
    // With --stamp: when each whole job's last byte was read (steady clock, nanoseconds), in order.
    QList<qint64> jobStamps();
    // Waits (event loop running) until `count` whole jobs have arrived.
    bool waitForJobs(int count, std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    void readOutput();
    QList<QByteArray> filesOf(const char *kind);

    QTemporaryDir FFolder;
    QProcess FProcess;
    QByteArray FPending;
    QStringList FLines;
    int FPort = 0;
    QString FPortName;
};

// Replaces the label jobs' screen calls with recorders for as long as it lives.
class LabelScreenCapture {
public:
    struct Message {
        QString text;
        int fontSize = 0;
        bool errorSound = false;
    };
    struct PanelChange {
        bool visible = false;
        qint64 atMs = 0; // monotonic milliseconds
    };

    LabelScreenCapture();
    ~LabelScreenCapture();

    QList<Message> messages;
    QStringList statusTexts;        // [bar's object name + "|"] + "start:" or "update:" + text
    QList<int> gaugeCalls;          // maximum for a start, -1 for an advance
    QList<PanelChange> panelChanges;
    // Called (on the main thread) for each message, after it was recorded.
    std::function<void(const Message &)> onMessage;
    std::function<void(const QString &)> onStatus;

    QStringList messageTexts() const;
};

} // namespace tavro::test
