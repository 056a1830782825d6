#pragma once

// The error label of a refused box: printed through the spooler in the line's own error layout,
// its box number being the id of the box's log row, so the label leads back to the row and its
// stored error text.
//
// Threads: the reading thread (the cycle's error tail).

#include "rules/cadeia_item.h"
#include "rules/gravacao_lote_entrada.h"

namespace tavro {

// The job: layout `idLayout` (ID_LAYOUT_PRE_ETQ_ERRO of the box's line, else of the station's),
// printer port PORTA_IMPRESSORA_1 trimmed, the host's current company, language `idioma` (14 when
// 0), spooler.
labels::TEtiqueta MontaEtiquetaErro(TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa,
                                    double idioma, double idLayout);

// Prints it and waits for the job. True when the job ran to its end; any failure gives false and
// is only logged: an error label never stops the cycle.
bool ImpressaoErro(TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa, double idioma,
                   double idLayout, const TExecutaEtiqueta &executa = ExecutaEtiqueta);

} // namespace tavro
