#pragma once

// Which production order (and order item) a box belongs to, and what the item brings with it:
// piece and weight limits, lot values, dates, validity, language, process, and whether the
// raw-material piece control applies.
//
// CarregaDadosProdutoOrdem (step 10 of the checks):
//   1. nothing for an empty code or "0"
//   2. LocalizaOrdemProducao: key list 9 gets the candidate orders (the company's default order
//      and the line's orders programmed for the production day, or else the priority query), and
//      the order query's first row is the chosen order (kept for the next item; lines of type
//      "RE" keep the previous item's order)
//   3. no order: ERROR_0006
//   4-5. the product details for the chosen order item; a concluded item: ERROR_0016
//   6-7. process, language, product; limits, lot values, dates (DefineDatasProducao), validity
//   8. the tare (CalculaTara)
//   9. raw-material piece control from the destination of the item's sales order
//
// The production day is the server's date, or the day before while the server's time is before
// the plant's hora_inicio_dia ("HH:MM"; empty: the day starts at midnight).
//
// Threads: the reading thread, on its own connection.

#include "rules/cadeia_item.h"

#include <QDate>

namespace tavro {

// Key list of the candidate orders.
inline constexpr int kChaveOrdens = 9;

QDate DiaProducao(const QString &horaInicioDia, const QDateTime &agoraServidor);

void CarregaDadosProdutoOrdem(TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &codigoProduto);
void LocalizaOrdemProducao(TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &codigoProduto);
void DefineDatasProducao(TEstadoItem &item, TAmbienteCiclo &ambiente);

// After a box of the item was recorded: concludes the order item ('C') once the boxes ('U') or
// the kilograms recorded for it reach its quantity (tolerance not counted). Returns true when
// this call concluded it.
bool VerificaQuantidadeProduzida(const TEstadoItem &item);

// After the entry that concluded the order item was cancelled: opens the item again ('A') when
// what is left recorded for it no longer reaches its quantity. Returns true when it was reopened.
bool ReabreItemConcluido(const TEstadoItem &item);

// The server's date-time, read once per item.
const QDateTime &AgoraServidor(TEstadoItem &item);

} // namespace tavro
