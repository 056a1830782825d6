#include "peripherals/montador_mensagens.h"

namespace tavro::peripherals {

namespace {

bool terminador(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

qsizetype primeiroTerminador(const QString &texto)
{
    for (qsizetype i = 0; i < texto.size(); ++i)
        if (terminador(texto.at(i)))
            return i;
    return -1;
}

} // namespace

TMontadorMensagens::TMontadorMensagens(TLeiauteMensagem leiaute)
    : FLeiaute(leiaute)
{
}

void TMontadorMensagens::PulaSeparadores()
{
    qsizetype n = 0;
    if (FLeiaute == TLeiauteMensagem::ItemCompleto) {
        while (n < FPendente.size() && FPendente.at(n).unicode() <= 32)
            ++n;
    } else {
        while (n < FPendente.size() && terminador(FPendente.at(n)))
            ++n;
    }
    FPendente.remove(0, n);
}

TMontadorMensagens::TRecepcao TMontadorMensagens::Recebe(const QByteArray &bytes, qint64 agoraMs)
{
    TRecepcao r;
    if (!FPendente.isEmpty() && agoraMs - FDesde > kPrazoFragmentoMs) {
        r.descartados << FPendente;
        FPendente.clear();
    }
    bool inicioNovo = FPendente.isEmpty();
    FPendente += QString::fromLatin1(bytes);
    FComTerminador = FComTerminador || bytes.contains('\r') || bytes.contains('\n');

    const auto toma = [&](qsizetype tamanho, qsizetype consumidos) {
        const QString mensagem = FPendente.left(tamanho);
        FPendente.remove(0, consumidos);
        inicioNovo = true;
        if (mensagem.size() > kTamanhoMaximo)
            r.descartados << mensagem;
        else if (!mensagem.trimmed().isEmpty())
            r.mensagens << mensagem;
    };

    for (;;) {
        PulaSeparadores();
        if (FPendente.isEmpty())
            break;
        const qsizetype fim = primeiroTerminador(FPendente);
        if (FLeiaute == TLeiauteMensagem::ItemCompleto) {
            const qsizetype g = FPendente.indexOf(QLatin1Char('g'), kTamanhoFixo);
            if (g >= 0 && (fim < 0 || g < fim)) {
                toma(g + 1, g + 1);
                continue;
            }
            if (fim >= 0) {
                toma(fim, fim + 1);
                continue;
            }
            break;
        }
        if (fim >= 0) {
            toma(fim, fim + 1);
            continue;
        }
        if (!FComTerminador && FPendente.size() >= kTamanhoFixo)
            toma(FPendente.size(), FPendente.size());
        break;
    }

    if (FPendente.size() > kTamanhoMaximo) {
        r.descartados << FPendente;
        FPendente.clear();
    }
    if (inicioNovo)
        FDesde = agoraMs;
    return r;
}

} // namespace tavro::peripherals
