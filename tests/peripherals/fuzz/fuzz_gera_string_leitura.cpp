// libFuzzer target: a TCP stream of any shape through TBalanca::geraStringLeitura.
// The first 3 bytes choose the frame length (any 16-bit value, negative ones too) and the start
// character; the rest arrives in pieces cut at '\n'. Checked after every piece: nothing escapes,
// a frame has exactly the frame length, and the buffer stays within its bound.

#include "peripherals/rotina_balanca.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    tavro::TBalanca b;
    const auto tamanho = static_cast<qint16>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
    // mostly short frames (the real ones), now and then any length at all
    b.SetTamanhoBuffer(data[1] & 0x80 ? tamanho : static_cast<qint16>(data[0] % 40));
    b.SetCaracterInicioString(data[2] % 4 == 0 ? 0 : data[2]);
    const int frameLength = b.TamanhoBuffer() > 0 ? b.TamanhoBuffer() : 25;
    const qsizetype bound = std::max<qsizetype>(tavro::TBalanca::kLimiteStringSerial, frameLength - 1);

    const QByteArray rest(reinterpret_cast<const char *>(data + 3), static_cast<qsizetype>(size - 3));
    for (const QByteArray &piece : rest.split('\n')) {
        const QString frame = b.geraStringLeitura(QString::fromLatin1(piece));
        check(frame.isEmpty() || frame.size() == frameLength);
        check(b.StringSerial().size() <= bound);
    }
    return 0;
}
