/*
 * Blocks the calling thread until the database answers or the caller's stop test ends the wait.
 */
#include "production/conexao.h"

#include "db/connection_registry.h"
#include "db/connection_state.h"
#include "production/log.h"

namespace tavro {

using production::lcProducao;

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
        // Dropped before each probe, which would otherwise run on the broken connection.
        db::ConnectionRegistry::releaseThreadConnections();
        if (db::connectionAnswers())
            return true;
        qCDebug(lcProducao, "banco de dados ainda inacessível (tentativa %d); próxima em %lld ms", n,
                static_cast<long long>(pausa.count()));
        espera(pausa);
        // Pauses go 250, 500, 1000, 2000, then stay at 4000 ms.
        pausa = std::min(pausa * 2, kMaiorEspera);
    }
}

} // namespace tavro
