// libFuzzer target: the digit and number routines of the peripheral parameters. Checked:
// SomenteNumeros keeps only digits, in order; TextoParaReal gives a finite number or the default.

#include "peripherals/parametrizacao_periferico.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString digits = tavro::SomenteNumeros(text);
    qsizetype from = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            std::abort();
        from = text.indexOf(c, from);
        if (from < 0)
            std::abort();
        ++from;
    }
    const double value = tavro::TextoParaReal(text, -1.5);
    if (!std::isfinite(value))
        std::abort();
    return 0;
}
