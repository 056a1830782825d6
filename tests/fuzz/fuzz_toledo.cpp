// libFuzzer target: the Toledo scale frame. The first two bytes are the start and end character
// codes, the next two the stable and oscillating marks, the rest the frame. Checked: the frame's
// text is a piece of the input, and the weight is one of the fields read (or 0).

#include "peripherals/quadro_toledo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const QString texto = QString::fromLatin1(reinterpret_cast<const char *>(data + 4), static_cast<qsizetype>(size - 4));
    const tavro::TQuadroToledo q =
        tavro::LeQuadroToledo(texto, data[0], data[1], QString(QLatin1Char(char(data[2]))),
                              QString(QLatin1Char(char(data[3]))), 100.0);
    if (!q.linha.isEmpty() && !texto.contains(q.linha))
        std::abort();
    const double peso = q.peso();
    if (peso != 0.0 && !(q.oscilante && peso == *q.oscilante) && !(q.estavel && peso == *q.estavel))
        std::abort();
    return 0;
}
