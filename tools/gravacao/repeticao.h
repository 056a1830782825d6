#pragma once

// The replay of a line recording: the recorded station's core (tavro_erp --sem-tela, the program a
// line without an operator runs) against a database made for the replay, its devices replaced
// by feeders that put the recorded traffic back where the devices delivered it: the reader's and
// the scale's packets, framed as the station cut them, on pseudo-terminals behind the station's
// port map (the serial ports it opens are real ttys); a controller's reads on its TCP connection.
// The labels go to a printer of the replay's own. The replay's station records its own traffic
// into the run folder; the report compares each box's outcome then and now
// (relatorio_repeticao.h).
//
// Pace: "rapido" feeds a box once the station has ended the boxes the recording ended before
// it (the gaps inside a box, such as the scale's frames after the code, are kept: the weighing
// window is the station's); "gravado" keeps every recorded gap as well.
//
// Everything the replay's station keeps (journal, state, log, recording, label files) goes to the
// run folder, so a station running on the same PC is not touched.
//
// Threads: the program's (an event loop).

#include <QString>
#include <QStringList>

namespace tavro::gravacao {

struct TOpcoesRepeticao {
    QStringList arquivos;   // the recording's files, in order
    QString modelo;         // a template database to copy
    QString dump;           // or a dump file to load into a new database
    QString banco;          // or an existing database, used as it is (named on purpose)
    QString nomeCopia;      // the copy's name (default tavro_repeticao_<date>_<time>)
    bool removeCopia = false;
    bool ritmoGravado = false;
    QString pasta;          // the run folder (default ./repeticao-<date>-<time>)
    int esperaCaixaS = 120; // the longest wait for one box's outcome
};

// Runs the replay and prints the report. 0: every outcome equal; 2: differences; 1: the replay
// could not run.
int ExecutaRepeticao(const TOpcoesRepeticao &opcoes);

} // namespace tavro::gravacao
