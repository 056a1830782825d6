#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <mutex>

class QThread;

namespace tavro::db {

// Runs on a connection right after it was opened (role, language settings, company).
// It runs on the thread that opened the connection and must raise on failure.
using SessionSetup = std::function<void(QSqlDatabase &connection, const QString &alias)>;

// Resolves database aliases ("Data_Base", or any alias a label job names) per thread.
//
// A QtSql connection may only be used by the thread that created it. The thread that registers
// an alias (the UI thread) uses the registered connection itself; every other thread gets its own
// clone of it on first use, opened on that thread with the session steps applied, and closed
// when that thread ends. Aliases are matched without regard to case.
//
// Thread use: register/unregister on the owner thread; database() from any thread.
class ConnectionRegistry {
public:
    enum class Ownership {
        Own,     // ours: opened on first use, session steps applied after each open
        Adopted, // the host's open session: used as it is, never opened or set up here
    };

    static ConnectionRegistry &instance();

    // `cloneOptions` (driver connection options, ';' between them) are added to those of the
    // registered connection on the clones other threads open: an adopted session keeps the
    // host's own, while the station's connections still get what the station asks of its links.
    void registerAlias(const QString &alias, const QString &connectionName, Ownership ownership,
                       SessionSetup setup, const QString &cloneOptions = QString());
    void unregisterAlias(const QString &alias);
    bool hasAlias(const QString &alias) const;
    QString connectionName(const QString &alias) const;

    // The open connection the calling thread must use for `alias`. Raises DatabaseError when the
    // alias is unknown or the connection cannot be opened or set up; a connection whose session
    // steps failed is closed again, so the next call starts clean.
    QSqlDatabase database(const QString &alias);

    // Owner thread only: closes the alias's own or adopted connection and opens it again with its
    // session steps, after the server dropped it. Raises DatabaseError when that fails (the
    // connection is left closed) or when called from another thread.
    void reopenOwnerConnection(const QString &alias);
    // Closes and forgets the calling thread's clones (also done automatically at thread exit).
    static void releaseThreadConnections();

    // Changes each time the alias is registered; raises when it is not registered.
    quint64 generation(const QString &alias) const;

private:
    friend class ConnectionLease;
    struct Entry {
        QString alias; // as registered, for messages
        QString connectionName;
        Ownership ownership = Ownership::Own;
        SessionSetup setup;
        QString cloneOptions;
        QThread *owner = nullptr;
        quint64 generation = 0; // changes when the alias is registered again
    };

    ConnectionRegistry() = default;
    Entry entry(const QString &alias) const;
    QSqlDatabase ownerConnection(const Entry &e);
    QSqlDatabase threadClone(const Entry &e);
    // A ready connection from the pool of the alias (see ConnectionLease), now the calling
    // thread's; empty when there is none.
    static QString takePooled(const Entry &e);

    // Guards FEntries and FGeneration; never held while a statement runs.
    mutable std::mutex FMutex;
    QHash<QString, Entry> FEntries; // key: alias in lower case
    quint64 FGeneration = 0;
};

} // namespace tavro::db
