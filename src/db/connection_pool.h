#pragma once

#include <QString>

namespace tavro::db {

// Ready connections for short-lived threads (a label job each).
//
// While a lease lives, the calling thread's connection for its alias comes from a small pool of
// connections already opened with their session steps applied, instead of being cloned, opened
// and set up for the thread; when the lease ends the connection goes back to the pool. Only a
// connection that is open, outside any transaction and of the alias as currently registered
// goes back; anything else is closed. A pooled connection is checked with one round trip when
// it is taken, so one the server dropped while idle is replaced, not handed out.
//
// Threads: a lease is created, released and destroyed on one thread; the pool is shared.
class ConnectionLease {
public:
    explicit ConnectionLease(const QString &alias);
    ~ConnectionLease();
    ConnectionLease(const ConnectionLease &) = delete;
    ConnectionLease &operator=(const ConnectionLease &) = delete;

    // Gives the connection back now (before the thread announces that it has finished, so the
    // next job finds it). Done by the destructor otherwise.
    void release();

private:
    QString FKey; // alias in lower case; empty once released
};

// Closes the idle pooled connections of an alias: their session no longer fits (the company
// changed, the alias was registered again or removed).
void DiscardPooledConnections(const QString &alias);

// Idle pooled connections of an alias (for tests and figures).
int PooledConnectionCount(const QString &alias);

} // namespace tavro::db
