// libFuzzer target: scale frames of any shape through TBalanca::processarString.
// The first 8 bytes choose the settings (protocol, positions, stability rules); the rest is
// a run of frames separated by '\n'. Checked after every frame: nothing escapes, the weight is
// a finite number, and a frame of the wrong length changes nothing.

#include "peripherals/rotina_balanca.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cmath>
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
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("station.serial=false"));
        return true;
    }();
    (void)quiet;
    if (size < 8)
        return 0;

    tavro::TBalanca b;
    b.SetProtocoloCapturaPeso(data[0] % 3 == 2 ? 2 : 0);
    b.SetPosicaoCaracterEstabilizacao(static_cast<qint16>(data[1] % 12));
    b.SetCaracterPesoEstavel(QString(QChar(data[2] & 1 ? 'S' : ' ')));
    b.SetPosicaoInicioPeso(static_cast<qint16>(data[3] % 12));
    b.SetTamanhoPeso(static_cast<qint16>(data[4] % 12));
    b.SetCasasDecimaisPeso(static_cast<qint16>(static_cast<int8_t>(data[5]) % 8));
    b.SetUtilizaEstabilizacaoBalanca(static_cast<qint16>(data[6] % 3));
    b.SetQuantidadeVerificacoesPeso(static_cast<qint16>(data[6] / 3 % 5));
    b.SetUtilizaProtocoloPrt1(data[7] & 1);
    b.SetFormaEnvioPeso(data[7] & 2 ? 1 : 0);
    b.SetPosicaoInicioIndicadorPesagem(static_cast<qint16>(data[7] >> 4));
    b.SetTamanhoBuffer(data[7] & 4 ? static_cast<qint16>(data[1] % 20) : 0);

    const QByteArray rest(reinterpret_cast<const char *>(data + 8), static_cast<qsizetype>(size - 8));
    for (const QByteArray &piece : rest.split('\n')) {
        const QString frame = QString::fromLatin1(piece);
        const double before = b.Peso();
        const bool stableBefore = b.PesoEstavel();
        b.processarString(frame);
        check(std::isfinite(b.Peso()));
        if (b.TamanhoBuffer() > 0 && frame.size() != b.TamanhoBuffer()) {
            check(b.Peso() == before);
            check(b.PesoEstavel() == stableBefore);
            check(!b.StringProcessada());
        }
    }
    return 0;
}
