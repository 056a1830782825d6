#pragma once

// The balance of a traced reception item: what was received of it and what production has
// already taken from it, so that a box is not labelled from raw material that is not there.

#include "labels/etiqueta.h"

#include <QString>

namespace tavro::labels {

struct TRastreioOrigem {
    double idOrdemRecebimento = 0; // the reception
    TDateTime dataRecebimento = 0;
    double idRastreioOrigem = 0;   // the traced reception item
    double pesoRecepcionado = 0;   // kg received
    double pesoProduzido = 0;      // kg produced from it
    double saldoProduzir = 0;      // kg still available
    QString unidadeMedida;         // unit of the product
};

// Fills `rastreio` for the traced reception item on alias "Data_Base"; an item that is ignored,
// unknown or has no entries leaves every value zero or empty. Database errors are raised.
void BuscaRastreioOrigem(TRastreioOrigem &rastreio, double idRecepcaoItemRastreado);

} // namespace tavro::labels
