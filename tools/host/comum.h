#pragma once

// What the host program's parts share: the name of its database connection and how it speaks.
// Its output and its messages reach the station's log as well (src/log/station_log.h); under
// the journal only through it, so each line is there once, with its priority and its station.
//
// Threads: UI thread.

#include <QString>

#include <functional>

namespace tavro::erp {

inline const QString kConexao = QStringLiteral("tavro_erp");

// A line of the program's output (standard output).
void imprime(const QString &linha);
// A message of the program (standard error).
void erro(const QString &linha);

// Nobody can answer a window: the station runs offscreen (TAVRO_SEM_OPERADOR=1, set by main).
bool semOperador();

// Counts the boxes a run handled from the station's status texts (the cycle says a box is in
// hand, then that it waits again); "Caixa N tratada." is printed for each.
class TContaCaixas {
public:
    // True when `texto` ends a box.
    bool Status(const QString &texto);
    int Tratadas() const { return FTratadas; }

private:
    bool FComItem = false;
    int FTratadas = 0;
};

// SIGTERM and SIGINT run `acao` on the UI thread (the handler only writes to a socket pair).
void InstalaSinaisTermino(std::function<void()> acao);

} // namespace tavro::erp
