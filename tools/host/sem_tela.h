#pragma once

// The host program's run without a screen (--sem-tela): the line's cycle run by the station's
// core alone (production/estacao_sem_tela.h), as the service of a line without an operator runs
// it. It prints "Estação iniciada." once the cycle runs and "Caixa N tratada." after each box, as
// the scripted screen run does; SIGTERM and SIGINT stop it cleanly (exit 0).
//
// Exit codes: 0 stopped (a signal, or after --caixas boxes), 1 the line cannot be run here,
// 3 the time limit (--tempo-maximo). A cycle that ends on an error is started again.
//
// Threads: UI thread.

#include <QtGlobal>

namespace tavro::erp {

// Runs until the end; the host's database session is open under kConexao.
int ExecutaSemTela(qint64 linha, int caixas, int tempoMaximo);

} // namespace tavro::erp
