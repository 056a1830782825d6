#pragma once

// Fixtures for the peripheral suites: pseudo-terminals held by the test, a station port map in
// a temporary file, a private temporary folder (so PORT.INI lands there), captured operator
// warnings, and the simulator programs run as child processes.

#include "support/test_database.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace tavro::test {

// A pseudo-terminal pair: the test writes and reads the master, the code under test opens the
// slave path (a real tty device).
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    QString slavePath() const { return FSlavePath; }
    void write(const QByteArray &bytes);
    // What the slave side sent, waiting up to `ms` for the first bytes.
    QByteArray read(int ms);

private:
    int FMaster = -1;
    QString FSlavePath;
};

// XDG_RUNTIME_DIR (the base of the station's own folders) pointed at a fresh folder for the
// object's life, so the station folder, PORT.INI and the port map of a test are its own.
class TemporaryStation {
public:
    TemporaryStation();
    ~TemporaryStation();
    QString path() const { return FDir.path(); }
    // Writes the port map ([ports] NAME=device) and points TAVRO_PORT_MAP at it.
    void mapPorts(const std::vector<std::pair<QString, QString>> &ports);
    // Maps COM1..COM20 to devices that do not exist, then the given ones.
    void mapOnly(const std::vector<std::pair<QString, QString>> &ports);
    QString portIniPath() const;

private:
    QTemporaryDir FDir;
    QByteArray FOldTmp;
    QByteArray FOldMap;
    QByteArray FOldDiario;
};

// Replaces the operator warning box while it lives and records what would have been shown.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    struct Warning {
        QString text;
        QString caption;
    };
    std::vector<Warning> warnings;
    QStringList texts() const;
};

// A simulator program (tavro_scale_sim, tavro_reader_sim) running as a child process.
class Simulator {
public:
    Simulator(const QString &program, const QStringList &arguments);
    ~Simulator();
    // What the simulator announced on start ("pty", "tcp", "control", ...).
    QString announced(const QString &what) const;
    // Sends one command line and returns the answer line.
    QString command(const QString &line);
    // Ends the simulator at once (SIGKILL), as a device that goes away.
    void kill();

private:
    QString readLine(int ms);
    QProcess FProcess;
    QStringList FAnnounced;
};

// Runs the event loop until `done` holds or `ms` pass; returns done().
bool waitUntil(const std::function<bool()> &done, int ms = 5000);

// A listening TCP socket on 127.0.0.1 at a free port (returned in `port`), for peers a test
// serves on a plain thread of its own; raises when none can be had.
int listenOnLoopback(quint16 *port, int backlog = 16);

} // namespace tavro::test
