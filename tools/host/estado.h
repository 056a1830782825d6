#pragma once

// `tavro_erp --estado [--estacao NOME] [--prazo S]`: what a running station published for the
// plant's monitoring (production/estado_estacao.h), printed as lines a person reads and a
// monitor parses, with an exit code for the monitor: 0 running, 1 stopped or failed, 2 stale or
// absent, 3 running with a device or the database at fault. It opens no window, no database and
// no log of its own.

namespace tavro::erp {

// Whether the command line asks for it.
bool PedeEstado(int argc, char **argv);
int ExecutaEstado(int argc, char **argv);

} // namespace tavro::erp
