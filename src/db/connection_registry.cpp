/*
 * Hands each thread a QtSql connection for an alias. The thread that registered the alias gets the
 * named connection itself; another thread gets a clone kept in its thread-local map. While a
 * thread holds a lease, a missing clone is first sought in a shared pool, and the end of its last
 * lease puts the clone there or closes it. Each registration gets a new generation number, which
 * clones and pooled connections carry, so those of an earlier registration are closed instead of
 * reused. FMutex guards the aliases and gPoolMutex the pool; the two are not held together.
 */
#include "db/connection_registry.h"

#include "db/connection_pool.h"
#include "db/database_error.h"
#include "db/pg_protocol.h"

#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcDb, "station.db")

namespace tavro::db {

namespace {

// The statements parsed on a connection die with it: forgotten before it closes.
void forgetStatements(const QSqlDatabase &db)
{
    // Called while the connection is still open, when its libpq handle can still be reached
    // through the driver.
    if (pg::Connection *connection = pg::connectionOf(db))
        pg::StatementCache::forget(connection);
}

// The clones of one thread, closed and removed from QtSql's registry when the thread ends.
struct ThreadClones {
    // generation is that of the registration the clone was made from; when it differs from the
    // alias's current one, threadClone() replaces the clone.
    struct Clone {
        QString connectionName;
        quint64 generation = 0;
    };
    std::map<QString, Clone> byAlias; // key: alias in lower case

    // The inner block ends the local handle before removeDatabase(), which needs every
    // QSqlDatabase copy of the connection gone. The false argument looks the connection up without
    // opening it.
    static void drop(const QString &connectionName)
    {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            if (db.isValid()) {
                forgetStatements(db);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    void clear()
    {
        for (const auto &[alias, clone] : byAlias)
            drop(clone.connectionName);
        byAlias.clear();
    }

    ~ThreadClones() { clear(); }
};

// Seen by its own thread only, so it needs no lock.
thread_local ThreadClones tClones;

// Aliases (lower case) leased on this thread, with the number of leases of each.
thread_local QHash<QString, int> tLeases;

// An idle pooled connection: its driver belongs to no thread until a lease pulls it in.
struct Pooled {
    // The object itself is kept, not just its name, because QtSql does not return a connection by
    // name to a thread its driver does not belong to.
    QSqlDatabase database;
    QString connectionName;
    quint64 generation = 0;
};
// Guards gPool; never held while a statement runs.
std::mutex gPoolMutex;
// Used from the back: the connection returned last is taken first.
std::map<QString, std::vector<Pooled>> gPool; // key: alias in lower case
// Label jobs run one after the other per printer port; a few spooler jobs may overlap.
constexpr std::size_t kPooledPerAlias = 4;

// Closes a pooled connection on the calling thread.
void closePooled(Pooled p)
{
    // A driver without a thread may be pulled in by any thread. One that release() could not pool
    // still belongs to the calling thread and is left where it is.
    if (p.database.driver() && !p.database.driver()->thread())
        p.database.driver()->moveToThread(QThread::currentThread());
    forgetStatements(p.database);
    p.database.close();
    // Lets go of the last handle here, so that removeDatabase() finds the connection unused.
    p.database = QSqlDatabase();
    QSqlDatabase::removeDatabase(p.connectionName);
}

// Names must be unique in the whole process, as QtSql's registry is shared by the threads. The
// number counts clones and is no thread id: alias "ABC" gives "abc@thread-1", then "abc@thread-2",
// and a pooled connection keeps its name on whichever thread borrows it.
QString newCloneName(const QString &alias)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1@thread-%2")
        .arg(alias.toLower())
        .arg(++counter);
}

// Opens `db` and applies the session steps; on any failure the connection is closed again.
void openWithSetup(QSqlDatabase &db, const QString &alias, const SessionSetup &setup)
{
    if (!db.open()) {
        const QString text = db.lastError().text();
        db.close();
        throw DatabaseError(alias, QString(),
                            QStringLiteral("Não foi possível conectar ao banco de dados: %1").arg(text));
    }
    if (!setup)
        return;
    // A connection left open without its session steps would pass the isOpen() tests later and be
    // handed out as ready, so it is closed before the exception goes on.
    try {
        setup(db, alias);
    } catch (...) {
        db.close();
        throw;
    }
}

} // namespace

ConnectionRegistry &ConnectionRegistry::instance()
{
    static ConnectionRegistry registry;
    return registry;
}

// The calling thread becomes the owner, the one thread that will use the connection directly. An
// alias already registered, in whatever case, is replaced.
void ConnectionRegistry::registerAlias(const QString &alias, const QString &connectionName,
                                       Ownership ownership, SessionSetup setup, const QString &cloneOptions)
{
    Entry e;
    e.alias = alias;
    e.connectionName = connectionName;
    e.ownership = ownership;
    e.setup = std::move(setup);
    e.cloneOptions = cloneOptions;
    e.owner = QThread::currentThread();
    {
        // The number is drawn and the entry stored under one lock. If an alias goes from
        // generation 3 to 4, a clone marked 3 is dropped the next time its thread asks for the
        // alias.
        std::lock_guard lock(FMutex);
        e.generation = ++FGeneration;
        FEntries.insert(alias.toLower(), std::move(e));
    }
    // ready connections of the alias belong to the connection it named before
    DiscardPooledConnections(alias);
}

// Clones held by running threads are out of reach here; they stay until their thread ends or
// releases them. The QtSql connection the alias named is not removed. An unknown alias is no
// error.
void ConnectionRegistry::unregisterAlias(const QString &alias)
{
    {
        std::lock_guard lock(FMutex);
        FEntries.remove(alias.toLower());
    }
    DiscardPooledConnections(alias);
}

bool ConnectionRegistry::hasAlias(const QString &alias) const
{
    std::lock_guard lock(FMutex);
    return FEntries.contains(alias.toLower());
}

QString ConnectionRegistry::connectionName(const QString &alias) const
{
    return entry(alias).connectionName;
}

// Returns a copy, so the caller can go on using it after the lock is released, even if the alias
// is registered again meanwhile.
ConnectionRegistry::Entry ConnectionRegistry::entry(const QString &alias) const
{
    std::lock_guard lock(FMutex);
    const auto it = FEntries.constFind(alias.toLower());
    if (it == FEntries.constEnd())
        throw DatabaseError(alias, QString(),
                            QStringLiteral("Alias de banco de dados desconhecido: %1").arg(alias));
    return *it;
}

QSqlDatabase ConnectionRegistry::database(const QString &alias)
{
    const Entry e = entry(alias);
    return e.owner == QThread::currentThread() ? ownerConnection(e) : threadClone(e);
}

QSqlDatabase ConnectionRegistry::ownerConnection(const Entry &e)
{
    QSqlDatabase db = QSqlDatabase::database(e.connectionName, false);
    if (!db.isValid())
        throw DatabaseError(e.alias, QString(),
                            QStringLiteral("Conexão %1 não existe").arg(e.connectionName));
    if (db.isOpen())
        return db;
    // An adopted session is not reopened on demand; an owned one is opened at first use and again
    // whenever it is found closed.
    if (e.ownership == Ownership::Adopted)
        throw DatabaseError(e.alias, QString(),
                            QStringLiteral("A sessão recebida do programa principal está fechada"));
    openWithSetup(db, e.alias, e.setup);
    qCInfo(lcDb, "alias %s: connection %s opened", qUtf8Printable(e.alias),
           qUtf8Printable(e.connectionName));
    return db;
}

// Only the owner thread may call this, since a QtSql connection belongs to one thread. The new
// session starts without the session steps, so they are applied again; if that fails, the
// exception leaves the connection closed.
void ConnectionRegistry::reopenOwnerConnection(const QString &alias)
{
    const Entry e = entry(alias);
    if (e.owner != QThread::currentThread())
        throw DatabaseError(e.alias, QString(),
                            QStringLiteral("A conexão %1 só pode ser reaberta pela thread que a registrou")
                                .arg(e.connectionName));
    QSqlDatabase db = QSqlDatabase::database(e.connectionName, false);
    if (!db.isValid())
        throw DatabaseError(e.alias, QString(),
                            QStringLiteral("Conexão %1 não existe").arg(e.connectionName));
    db.close();
    openWithSetup(db, e.alias, e.setup);
    qCInfo(lcDb, "alias %s: connection %s reopened", qUtf8Printable(e.alias),
           qUtf8Printable(e.connectionName));
}

// Tries three sources in order: the thread's own clone, if it is open and of the current
// generation; a pooled connection, if the thread holds a lease; and a new clone.
QSqlDatabase ConnectionRegistry::threadClone(const Entry &e)
{
    const QString key = e.alias.toLower();
    auto it = tClones.byAlias.find(key);
    if (it != tClones.byAlias.end()) {
        if (it->second.generation == e.generation) {
            QSqlDatabase db = QSqlDatabase::database(it->second.connectionName, false);
            if (db.isOpen())
                return db;
        }
        // The drop comes before the erase because it still reads the name through the iterator.
        ThreadClones::drop(it->second.connectionName);
        tClones.byAlias.erase(it);
    }

    if (tLeases.value(key) > 0) {
        const QString pooled = takePooled(e);
        if (!pooled.isEmpty()) {
            // From here on the pooled connection counts as the thread's own clone, and later calls
            // find it in the map. takePooled() has already matched its generation and moved its
            // driver to this thread.
            tClones.byAlias[key] = ThreadClones::Clone{pooled, e.generation};
            return QSqlDatabase::database(pooled, false);
        }
    }

    const QString name = newCloneName(e.alias);
    {
        // cloneDatabase(QString, ...) may be called from a thread that does not own the original.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(e.connectionName, name);
        if (!db.isValid())
            throw DatabaseError(e.alias, QString(),
                                QStringLiteral("Conexão %1 não existe").arg(e.connectionName));
        if (!e.cloneOptions.isEmpty()) {
            // the later of two equal options wins in libpq's connection string
            const QString options = db.connectOptions();
            // With "connect_timeout=10" on the original and "connect_timeout=3" in cloneOptions,
            // the clone gets both in that order and uses 3.
            db.setConnectOptions(options.isEmpty() ? e.cloneOptions : options + QLatin1Char(';') + e.cloneOptions);
        }
        try {
            openWithSetup(db, e.alias, e.setup);
        } catch (...) {
            // The handle is emptied first so that the half-made clone can be removed. It is
            // entered in tClones only after the setup succeeded, so a failure leaves no entry and
            // the next call starts afresh.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
    }
    tClones.byAlias[key] = ThreadClones::Clone{name, e.generation};
    qCDebug(lcDb, "alias %s: thread connection %s opened", qUtf8Printable(e.alias), qUtf8Printable(name));
    return QSqlDatabase::database(name, false);
}

// Closes the clones even while a lease is alive; the lease then finds nothing to give back.
void ConnectionRegistry::releaseThreadConnections()
{
    tClones.clear();
}

// ---------------------------------------------------------------------------------------------
// Pooled connections of short-lived threads

QString ConnectionRegistry::takePooled(const Entry &e)
{
    const QString key = e.alias.toLower();
    // Each round takes one connection out of the pool and either returns it or closes it, so the
    // loop ends at the latest when the pool is empty. The empty name then tells threadClone() to
    // open a new clone.
    for (;;) {
        Pooled p;
        {
            std::lock_guard lock(gPoolMutex);
            auto it = gPool.find(key);
            if (it == gPool.end() || it->second.empty())
                return QString();
            p = std::move(it->second.back());
            it->second.pop_back();
        }
        // No thread owns the driver while it waits: the borrowing thread takes it.
        p.database.driver()->moveToThread(QThread::currentThread());
        pg::Connection *connection = pg::connectionOf(p.database);
        bool alive = false;
        // The generation is compared here as well because release() checks it before taking the
        // pool's lock, and the alias may be registered again in between.
        if (connection && p.generation == e.generation) {
            // One round trip: a connection the server dropped while it waited is not handed out.
            PGresult *r = PQexec(connection, "");
            // A live server answers an empty command with PGRES_EMPTY_QUERY. A broken connection
            // gives an error status, as does a null result, which PQclear() also accepts.
            alive = PQresultStatus(r) == PGRES_EMPTY_QUERY;
            PQclear(r);
        }
        if (alive) {
            qCDebug(lcDb, "alias %s: pooled connection %s taken", qUtf8Printable(e.alias),
                    qUtf8Printable(p.connectionName));
            return p.connectionName;
        }
        closePooled(std::move(p));
    }
}

// Only counts; nothing is opened until the thread asks for the alias. Leases of one alias may
// nest, and the last to end returns the connection.
ConnectionLease::ConnectionLease(const QString &alias)
    : FKey(alias.toLower())
{
    ++tLeases[FKey];
}

ConnectionLease::~ConnectionLease()
{
    release();
}

void ConnectionLease::release()
{
    if (FKey.isEmpty())
        return;
    // Emptying FKey makes a second call, such as the destructor's after an explicit release, do
    // nothing.
    const QString key = std::exchange(FKey, QString());
    if (--tLeases[key] > 0)
        return;
    tLeases.remove(key);

    // There is no clone if the thread never asked for the alias, or if it is the owner, which uses
    // the registered connection.
    const auto clone = tClones.byAlias.find(key);
    if (clone == tClones.byAlias.end())
        return;
    const ThreadClones::Clone c = clone->second;
    // Taken out of the thread's map first; otherwise the end of the thread would close a
    // connection already in the pool.
    tClones.byAlias.erase(clone);

    bool current = false;
    // generation() throws for an alias that was removed. That must not escape, since this also
    // runs from the destructor.
    try {
        current = ConnectionRegistry::instance().generation(key) == c.generation;
    } catch (const DatabaseError &) {
        current = false; // the alias is gone
    }
    Pooled p{QSqlDatabase::database(c.connectionName, false), c.connectionName, c.generation};
    pg::Connection *connection = pg::connectionOf(p.database);
    // An open or failed transaction, a running command or a broken connection gives another
    // status, and the connection is closed instead of passing that state to the next job.
    const bool reusable = current && connection && PQtransactionStatus(connection) == PQTRANS_IDLE;
    if (reusable) {
        std::lock_guard lock(gPoolMutex);
        std::vector<Pooled> &idle = gPool[key];
        if (idle.size() < kPooledPerAlias) {
            // Only the thread that owns the driver can let it go, so this happens before the
            // connection becomes visible in the pool. With four already idle, a fifth is closed
            // below.
            p.database.driver()->moveToThread(nullptr);
            idle.push_back(std::move(p));
            return;
        }
    }
    closePooled(std::move(p));
}

void DiscardPooledConnections(const QString &alias)
{
    std::vector<Pooled> idle;
    {
        std::lock_guard lock(gPoolMutex);
        const auto it = gPool.find(alias.toLower());
        if (it == gPool.end())
            return;
        // The list is taken out under the lock and closed after it, so other threads do not wait
        // while connections shut down. Leased connections are not in the list; their generation is
        // checked when they come back.
        idle.swap(it->second);
        gPool.erase(it);
    }
    for (Pooled &p : idle)
        closePooled(std::move(p));
}

// Leased connections are not counted, as they leave the list when taken.
int PooledConnectionCount(const QString &alias)
{
    std::lock_guard lock(gPoolMutex);
    const auto it = gPool.find(alias.toLower());
    return it == gPool.end() ? 0 : static_cast<int>(it->second.size());
}

quint64 ConnectionRegistry::generation(const QString &alias) const
{
    return entry(alias).generation;
}

} // namespace tavro::db
