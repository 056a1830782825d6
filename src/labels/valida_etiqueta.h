#pragma once

// The checks a label job can ask for before its box is recorded and printed: order, lot, product,
// pieces, tare, weights, order item state, language, dates, yield and the traced raw material.
// A failed check shows one message (text, font size, error sound) and the label is neither
// recorded nor printed; once a label has failed, the later checks are skipped.

#include "labels/etiqueta.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace tavro::labels {

// Shows an operator message and returns once it was closed.
using TMensagemEtiqueta = std::function<void(const QString &texto, int tamanhoFonte, bool somErro)>;

// Runs the checks on the job; true when the label passed. The one database change it may make
// is closing a generic order's item once its planned quantity is reached. Errors of the traced
// raw material's balance are raised (they end the job); every other database error is handled
// as each check says. Statements run on `alias`; the shared look-ups on "Data_Base".
// With `fechaItemGenerico` given, the item is not closed here: the flag says whether this box
// passes the item's quantity, and the caller closes it with FechaItemGenerico once the box is
// recorded (a concluded item takes no more entries, this box's own included).
bool ValidaEtiqueta(const TEtiqueta &etiqueta, const QString &alias, const TMensagemEtiqueta &mensagem,
                    bool *fechaItemGenerico = nullptr);

// Concludes the job's order item; a failure is only logged (it never fails the label).
void FechaItemGenerico(const TEtiqueta &etiqueta, const QString &alias);

// The pieces the raw material that entered the order item's order can still yield: heads in
// times the item's factor, less the pieces already boxed of the product, of the other products
// of its group and of its composition families. 0 when the item of that product is unknown.
double QuantidadePecaRestante(const QString &alias, const QString &codigoProduto, const QVariant &idItemTabelaPcp);

} // namespace tavro::labels
