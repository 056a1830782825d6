// libFuzzer target: settings files of any shape through the reader the station and the loader
// share. Checked: nothing escapes, and every key is a non-empty name in lower case.

#include "host/configuracao_banco.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QHash<QString, QString> values = tavro::LeTextoConfiguracao(bytes);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().isEmpty() || it.key() != it.key().toLower())
            std::abort();
    }
    return 0;
}
