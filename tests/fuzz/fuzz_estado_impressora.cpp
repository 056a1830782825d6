// libFuzzer target: a printer's answer to the host status request. Checked: an answer that is
// not complete is never read as a status; a status read names one cause per raised flag, and
// its message is empty exactly when the printer can print.

#include "labels/estado_impressora.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray resposta(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const bool completa = tavro::labels::RespostaEstadoCompleta(resposta);
    const std::optional<tavro::labels::EstadoImpressora> estado = tavro::labels::LeEstadoImpressora(resposta);
    if (!estado)
        return 0;
    if (!completa)
        std::abort();
    const int bandeiras = estado->semPapel + estado->pausada + estado->memoriaCheia + estado->cabecaAberta + estado->semFita;
    if (tavro::labels::CausasEstadoImpressora(*estado).size() != bandeiras)
        std::abort();
    if (tavro::labels::MensagemEstadoImpressora(*estado, QStringLiteral("LPT1")).isEmpty() != estado->podeImprimir())
        std::abort();
    return 0;
}
