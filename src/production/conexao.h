#pragma once

// Waiting for the database to come back after a lost connection (db/connection_state.h tells
// one from a refused statement).
//
// A lost connection (server stopped or restarted, network cut) is no fault of the item in hand:
// the station reconnects and handles the item again. A statement the server refused is the
// item's own failure and takes the error paths of the cycle as before.
//
// Threads: any thread; each works on its own connection of "Data_Base".

#include <QString>

#include <chrono>
#include <functional>

namespace tavro {

// The status line while the database cannot be reached.
inline const QString kStatusBancoInacessivel = QStringLiteral("Banco de dados inacessível - reconectando...");

// Drops the calling thread's connections and tries a fresh one (session set-up included) until
// a trivial statement works, waiting between attempts with a back-off from kPrimeiraEspera up to
// kMaiorEspera. `parar` is asked before every attempt and `espera` does the waiting (it may return
// early). True when the database answers again; false when `parar` ended the wait.
inline constexpr std::chrono::milliseconds kPrimeiraEspera{250};
inline constexpr std::chrono::milliseconds kMaiorEspera{4000};
bool AguardaReconexao(const std::function<bool()> &parar,
                      const std::function<void(std::chrono::milliseconds)> &espera, int *tentativas = nullptr);

} // namespace tavro
