#pragma once

// Separation batches, per-order weight control and sample boxes (the last check of an item),
// for order items whose sales order goes to a destination that separates batches:
//
//   1-3. the product's current batch of the production day, its sample count and its totals
//   4.   per-order control: the order's programmed weight reached: ERROR_0021; another started
//        order of the line not yet finished: ERROR_0022 naming it and its remaining weight
//   5-7. a new batch when the current one is full with all its samples taken, or when the line
//        stood still longer than the destination's stop time; else the box joins the current one
//   8-9. sampling: first box, last box, or one box every batch-limit / (samples - 1) kilograms;
//        a selected box: ERROR_0020; sampling on without the periodic rule: ERROR_0018
//   10-11. the last-box mark and the pre-label update (also for ERROR_0020 and ERROR_0018)
//
// Stations deciding batches of one production day are serialised by a session lock in the
// database held for the whole decision, so no two open batches share a sequence of the day (a
// unique index backs it).
//
// Threads: the reading thread, on its own connection.

#include "rules/cadeia_item.h"

namespace tavro {

void ControlaLoteSeparacao(TEstadoItem &item, TAmbienteCiclo &ambiente);

// The periodic sampling rule. `total` is the number of samples the batch requires (first + last
// + periodic); with fewer than two there is no interval between samples, and the rule selects
// no box. Rounding is half to even.
bool AmostraPeriodica(double pesoLimiteLote, int coletaPrimeira, int total, double autos, double produzido);

} // namespace tavro
