#include "peripherals/montador_mensagens.h"

namespace tavro::peripherals {

namespace {

bool terminador(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

TMontadorMensagens::TMontadorMensagens(TLeiauteMensagem leiaute)
    : FLeiaute(leiaute)
{
}

TMontadorMensagens::TRecepcao TMontadorMensagens::Recebe(const QByteArray &bytes, qint64 agoraMs)
{
    TRecepcao r;
    if (!FPendente.isEmpty() && agoraMs - FDesde > kPrazoFragmentoMs) {
        r.descartados << FPendente;
        FPendente.clear();
    }
    if (FDescartando && agoraMs - FDesde > kPrazoFragmentoMs)
        FDescartando = false; // the peer paused: what comes now is a message of its own
    bool inicioNovo = FPendente.isEmpty();
    FPendente += QString::fromLatin1(bytes);
    FComTerminador = FComTerminador || bytes.contains('\r') || bytes.contains('\n');

    // One pass over the text: each message is looked for from where the last one ended and the
    // text taken is cut off once at the end, so a read holding thousands of messages costs its
    // length, not its length times the number of messages.
    const QChar *texto = FPendente.constData();
    const qsizetype total = FPendente.size();
    qsizetype inicio = 0;
    const auto toma = [&](qsizetype tamanho, qsizetype consumidos) {
        if (tamanho > kTamanhoMaximo) {
            r.descartados << FPendente.mid(inicio, tamanho);
        } else {
            QString mensagem = FPendente.mid(inicio, tamanho);
            if (!mensagem.trimmed().isEmpty())
                r.mensagens << std::move(mensagem);
        }
        inicio += consumidos;
        inicioNovo = true;
    };

    if (FDescartando) {
        // the rest of an oversized line, dropped before up to the size bound: up to its terminator
        qsizetype i = 0;
        while (i < total && !terminador(texto[i]))
            ++i;
        FDescartando = i >= total;
        inicio = FDescartando ? total : i + 1;
        if (FDescartando)
            FDesde = agoraMs; // a pause is counted from the last byte dropped
    }
    for (;;) {
        // what is left of a terminator (and, before an item string, blanks and control characters)
        if (FLeiaute == TLeiauteMensagem::ItemCompleto) {
            while (inicio < total && texto[inicio].unicode() <= 32)
                ++inicio;
        } else {
            while (inicio < total && terminador(texto[inicio]))
                ++inicio;
        }
        if (inicio >= total)
            break;
        qsizetype i = inicio;
        if (FLeiaute == TLeiauteMensagem::ItemCompleto) {
            // the first terminator, or the first "g" past the 25-character head, whichever comes first
            while (i < total && !terminador(texto[i]) && !(texto[i] == QLatin1Char('g') && i - inicio >= kTamanhoFixo))
                ++i;
            if (i >= total)
                break;
            if (terminador(texto[i]))
                toma(i - inicio, i - inicio + 1);
            else
                toma(i - inicio + 1, i - inicio + 1);
            continue;
        }
        while (i < total && !terminador(texto[i]))
            ++i;
        if (i < total) {
            toma(i - inicio, i - inicio + 1);
            continue;
        }
        if (!FComTerminador && total - inicio >= kTamanhoFixo)
            toma(total - inicio, total - inicio);
        break;
    }
    FPendente.remove(0, inicio);

    if (FPendente.size() > kTamanhoMaximo) {
        r.descartados << FPendente;
        FPendente.clear();
        FDescartando = FComTerminador; // without terminators nothing says where it ends
        inicioNovo = true;
    }
    if (inicioNovo)
        FDesde = agoraMs;
    return r;
}

} // namespace tavro::peripherals
