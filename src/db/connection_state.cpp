#include "db/connection_state.h"

#include "db/database_error.h"
#include "db/query.h"

#include <QStringList>

namespace tavro::db {

bool connectionAnswers()
{
    try {
        Query q;
        q.prepare(QStringLiteral("SELECT 1 AS um"));
        q.exec();
        return q.next();
    } catch (const DatabaseError &) {
        return false;
    }
}

bool connectionLostText(const QString &text)
{
    // libpq's and the server's texts (English; the server's may be translated, so the SQLSTATE
    // of a shut-down server is matched too) and the wrapper's own for a connection it could
    // not open
    static const QStringList kSignals = {
        QStringLiteral("server closed the connection"),
        QStringLiteral("terminating connection"),
        QStringLiteral("no connection to the server"),
        QStringLiteral("connection to server"),
        QStringLiteral("could not connect"),
        QStringLiteral("could not send data"),
        QStringLiteral("could not receive data"),
        QStringLiteral("connection refused"),
        QStringLiteral("connection not open"),
        QStringLiteral("database system is shutting down"),
        QStringLiteral("database system is starting up"),
        QStringLiteral("database system is in recovery"),
        QStringLiteral("ssl connection has been closed"),
        QStringLiteral("lost synchronization with server"),
        QStringLiteral("broken pipe"),
        // a session that cannot write (a standby reached first, a failover under way, a database
        // switched to read-only): no use to a station, which reconnects until it finds a writable one
        QStringLiteral("read-only transaction"),
        QStringLiteral("25006"),
        QStringLiteral("57p01"),
        QStringLiteral("57p02"),
        QStringLiteral("57p03"),
        QStringLiteral("08006"),
        QStringLiteral("08001"),
        QStringLiteral("08003"),
        QStringLiteral("não foi possível conectar"),
        QStringLiteral("sessão recebida do programa principal está fechada"),
    };
    const QString t = text.toLower();
    for (const QString &signal : kSignals)
        if (t.contains(signal))
            return true;
    return false;
}

bool connectionLost(const DatabaseError &error)
{
    if (connectionLostText(error.message()) || connectionLostText(error.databaseText()))
        return true;
    // A statement inside a failed transaction cannot tell anything about the connection.
    if (error.message().contains(QStringLiteral("current transaction is aborted")))
        return false;
    return !connectionAnswers();
}

} // namespace tavro::db
