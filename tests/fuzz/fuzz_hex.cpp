// libFuzzer target: hex-encoded label text (HexParaTexto) and the identifier check that guards
// names placed into SQL text. Checked: the decoded text is never longer than a quarter of the
// digits (rounded up); an accepted identifier holds nothing that could change a statement.

#include "db/identifiers.h"
#include "db/u_tavro.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString decoded = tavro::HexParaTexto(text);
    if (decoded.size() > (text.size() + 3) / 4)
        std::abort();
    if (tavro::db::isPlainIdentifier(text)) {
        for (const QChar c : text) {
            const bool ok = c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
                || c == QLatin1Char('.');
            if (!ok)
                std::abort();
        }
        if (text.isEmpty() || text.at(0).isDigit())
            std::abort();
    }
    return 0;
}
