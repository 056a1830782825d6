#include "production/conexao.h"

#include "db/connection_registry.h"
#include "db/database_error.h"
#include "db/query.h"
#include "production/log.h"

#include <QStringList>

namespace tavro {

using production::lcProducao;

namespace {

bool ConsultaTrivialFunciona()
{
    try {
        db::Query q;
        q.prepare(QStringLiteral("SELECT 1 AS um"));
        q.exec();
        return q.next();
    } catch (const db::DatabaseError &) {
        return false;
    }
}

} // namespace

bool TextoConexaoPerdida(const QString &texto)
{
    // libpq's and the server's texts (English; the server's may be translated, so the SQLSTATE
    // of a shut-down server is matched too) and the wrapper's own for a connection it could
    // not open
    static const QStringList kSinais = {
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
        QStringLiteral("57p01"),
        QStringLiteral("57p02"),
        QStringLiteral("57p03"),
        QStringLiteral("08006"),
        QStringLiteral("08001"),
        QStringLiteral("08003"),
        QStringLiteral("não foi possível conectar"),
        QStringLiteral("sessão recebida do programa principal está fechada"),
    };
    const QString t = texto.toLower();
    for (const QString &sinal : kSinais)
        if (t.contains(sinal))
            return true;
    return false;
}

bool ConexaoPerdida(const db::DatabaseError &erro)
{
    if (TextoConexaoPerdida(erro.message()) || TextoConexaoPerdida(erro.databaseText()))
        return true;
    // A statement inside a failed transaction cannot tell anything about the connection.
    if (erro.message().contains(QStringLiteral("current transaction is aborted")))
        return false;
    return !ConsultaTrivialFunciona();
}

bool AguardaReconexao(const std::function<bool()> &parar,
                      const std::function<void(std::chrono::milliseconds)> &espera, int *tentativas)
{
    std::chrono::milliseconds pausa = kPrimeiraEspera;
    int n = 0;
    for (;;) {
        if (parar())
            return false;
        ++n;
        if (tentativas)
            *tentativas = n;
        db::ConnectionRegistry::releaseThreadConnections();
        if (ConsultaTrivialFunciona())
            return true;
        qCDebug(lcProducao, "banco de dados ainda inacessível (tentativa %d); próxima em %lld ms", n,
                static_cast<long long>(pausa.count()));
        espera(pausa);
        pausa = std::min(pausa * 2, kMaiorEspera);
    }
}

} // namespace tavro
