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

// "Caixa N tratada." for each box the station's cycle reported since `*contadas` (the station
// counts them; a host only follows): the new count goes into `*contadas`.
void ImprimeCaixasTratadas(int *contadas, int total);

// SIGTERM and SIGINT run `acao` on the UI thread (the handler only writes to a socket pair).
void InstalaSinaisTermino(std::function<void()> acao);

} // namespace tavro::erp
