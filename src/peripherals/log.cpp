/*
 * Holds the serial log category and renders device text so control characters show visibly, a CR
 * as <0d>.
 */
#include "peripherals/log.h"

namespace tavro::peripherals {

Q_LOGGING_CATEGORY(lcSerial, "station.serial")

QString textoParaRegistro(const QString &texto, int maximo)
{
    QString saida;
    for (const QChar c : texto.left(maximo)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            saida += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            saida += c;
    }
    // The suffix gives the uncut length, not the number dropped.
    if (texto.size() > maximo)
        saida += QStringLiteral("...(%1)").arg(texto.size());
    return saida;
}

} // namespace tavro::peripherals
