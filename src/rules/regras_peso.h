#pragma once

// Tare, pieces and weights of one box, once its order item is known (steps 10 to 14 of the
// checks; each failed rule leaves its error text):
//
//   CalculaTara      the box's tare from its packaging (a plastic-packed box carries the plastic
//                    instead of the packaging), plus trolley and hook tares for "CCO" products
//   VerificaPecas    fewer pieces than the item's minimum: ERROR_0011; more than its maximum:
//                    ERROR_0012 (a maximum of 0 refuses every box with pieces); the count is the
//                    pieces its entry records (p_quantidade)
//   VerificaPeso     net weight = scale weight - tare; a standard-weight product ("V") outside
//                    its variation: ERROR_0015, else recorded at its standard net weight with the
//                    real one kept; other products below/above the item's limits: ERROR_0008 /
//                    ERROR_0009 (a weight equal to a limit passes)
//   VerificaSaldoPecas  with raw-material piece control, more pieces than the raw material that
//                    entered the order can still yield: ERROR_0017
//
// Weights are kilograms and are judged to the gram.
//
// Threads: the reading thread, on its own connection.

#include "rules/cadeia_item.h"

namespace tavro {

void CalculaTara(TEstadoItem &item, TAmbienteCiclo &ambiente);
void VerificaPecas(TEstadoItem &item);
void VerificaPeso(TEstadoItem &item);
void VerificaSaldoPecas(TEstadoItem &item);

// The pieces the raw material that entered the item's order can still yield.
double QuantidadePecasRestante(const QString &codigoProduto, qint64 idItemTabelaPcp);

// The product's standard net weight; 0 when it is unknown or the look-up fails.
double SugerePesoPadrao(const QVariant &codigoProduto);

// A weight rounded to the gram.
double ArredondaGrama(double quilos);

} // namespace tavro
