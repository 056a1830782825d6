#pragma once

// The checks of one box against its pre-label and its line, in their fixed order (each runs only
// while the item has no error yet):
//
//   1. product code: positions 1-9 as a number (leading zeros drop); empty or 0: ERROR_0001
//   2. pre-label id: positions 10-19; empty or all zeros: ERROR_0001
//   3. pre-label already used: a log row of it with a production entry: ERROR_0005
//   4. pre-label known: its row and its line's company; none: ERROR_0004
//   5. line active, automated, of a permitted company and assigned to the user: else ERROR_0014
//   6. a pre-label marked as sample and not yet collected: ERROR_0018 (also after a failed 5)
//   7. weight: positions 26 on, "g" removed, grams to kilograms; not a number or not above 0:
//      ERROR_0002
//   8. pieces: positions 23-24; on "Asuan" lines empty or "00": ERROR_0010
//   9. the item's process type, origin and warehouse (no check)
//
// Two stations reading the same pre-label: before step 3 the reading session reserves the
// pre-label (a session lock in the database) and keeps it until the item leaves the chain, so
// the second station checks only after the first has recorded the box (then ERROR_0005) or let
// it go. A reservation that cannot be had within kEsperaReservaMs refuses the box as in use.
//
// Threads: the reading thread, on its own connection.

#include "rules/cadeia_item.h"

namespace tavro {

inline constexpr int kEsperaReservaMs = 20000;

// Steps 1 to 9.
void ValidaPreEtiqueta(TEstadoItem &item, TAmbienteCiclo &ambiente);

// Reserves a pre-label for this session, waiting at most `esperaMs` (the wait ends early on the
// thread's stop request). Returns false when it was not had. A reservation held for another
// pre-label is released first.
bool ReservaPreEtiqueta(TEstadoItem &item, qint64 idPreEtiqueta, TAmbienteCiclo &ambiente,
                        int esperaMs = kEsperaReservaMs);
// Releases the reservation held, if any. Never raises: a broken connection has released it.
void LiberaPreEtiqueta(TEstadoItem &item);

// Origin of the item from the line's process type ("D" gives "P"; "E", "M", "I", "T" are kept);
// any other type leaves `atual`.
QString OrigemDoProcesso(const QString &tipoProcesso, const QString &atual);

} // namespace tavro
