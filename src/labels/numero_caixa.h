#pragma once

// Box numbers: the recording draws a box's number before its entry, and a label job draws one for
// each further copy it prints. Both draw it here, so a box number means the same wherever it was
// made.
//
// Threads: any thread, on the connection `alias` names (that thread's own).

#include <QString>

namespace tavro::labels {

// A new box number for production line `idLinhaProducao`: the next value of
// tavro_pcp.sq_numero_caixa in the format of the line's company (tavro_pcp.parametro_numero_etiqueta,
// "00000000" when it has none), followed by the line's factory code when the company prints it.
// `codigoFabrica` gets the line's factory code (kept as it was when its read fails). Empty when
// anything fails,
// or when the factory code is needed and is no number: the caller refuses the box then.
QString NovoNumeroCaixa(double idLinhaProducao, const QString &alias, QString *codigoFabrica);

} // namespace tavro::labels
