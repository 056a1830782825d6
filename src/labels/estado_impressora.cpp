/*
 * Cuts a printer's status answer into its framed strings, reads five flags out of them and words
 * the raised ones for the operator. The completeness test and the reader share one helper, so an
 * answer reported as complete has the three strings the reader needs, though its flags may still
 * prove unreadable. Nothing is sent or stored here, so the functions can be called in any order.
 */
#include "labels/estado_impressora.h"

#include <QList>

namespace tavro::labels {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// The framed strings of an answer, in order; at most `maximo`.
QList<QByteArray> textosEnquadrados(const QByteArray &resposta, int maximo)
{
    QList<QByteArray> textos;
    qsizetype inicio = resposta.indexOf(kStx);
    while (inicio >= 0 && textos.size() < maximo) {
        const qsizetype fim = resposta.indexOf(kEtx, inicio + 1);
        if (fim < 0)
            break;
        // A second STX before the ETX means the first string was cut: start again from there.
        const qsizetype outroInicio = resposta.lastIndexOf(kStx, fim);
        // With STX at 0 and 5 and ETX at 9, outroInicio is 5 and bytes 6 to 8 are kept; with a
        // single STX it equals inicio.
        textos.append(resposta.mid(outroInicio + 1, fim - outroInicio - 1));
        inicio = resposta.indexOf(kStx, fim + 1);
    }
    return textos;
}

// A missing field or any text but 0 and 1 gives nothing instead of false, so that a garbled flag
// is not read as "no problem".
std::optional<bool> bandeira(const QList<QByteArray> &campos, int indice)
{
    if (indice >= campos.size())
        return std::nullopt;
    const QByteArray campo = campos.at(indice).trimmed();
    if (campo == "0")
        return false;
    if (campo == "1")
        return true;
    return std::nullopt;
}

} // namespace

bool RespostaEstadoCompleta(const QByteArray &resposta)
{
    return textosEnquadrados(resposta, 3).size() == 3;
}

std::optional<EstadoImpressora> LeEstadoImpressora(const QByteArray &resposta)
{
    const QList<QByteArray> textos = textosEnquadrados(resposta, 3);
    if (textos.size() != 3)
        return std::nullopt;
    const QList<QByteArray> primeiro = textos.at(0).split(',');
    const QList<QByteArray> segundo = textos.at(1).split(',');
    // Positions count from zero: 1, 2 and 5 are b, c and f of the first string, while 2 and 3
    // below are o and p of the second.
    const auto papel = bandeira(primeiro, 1);
    const auto pausa = bandeira(primeiro, 2);
    const auto memoria = bandeira(primeiro, 5);
    const auto cabeca = bandeira(segundo, 2);
    const auto fita = bandeira(segundo, 3);
    // One unreadable flag rejects the whole answer, as a partial state could hide a cause.
    if (!papel || !pausa || !memoria || !cabeca || !fita)
        return std::nullopt;
    EstadoImpressora estado;
    estado.semPapel = *papel;
    estado.pausada = *pausa;
    estado.memoriaCheia = *memoria;
    estado.cabecaAberta = *cabeca;
    estado.semFita = *fita;
    return estado;
}

QStringList CausasEstadoImpressora(const EstadoImpressora &estado)
{
    QStringList causas;
    if (estado.semPapel)
        causas << QStringLiteral("sem papel (etiquetas)");
    if (estado.semFita)
        causas << QStringLiteral("sem fita (ribbon)");
    if (estado.cabecaAberta)
        causas << QStringLiteral("cabeça de impressão aberta");
    if (estado.pausada)
        causas << QStringLiteral("impressora em pausa");
    if (estado.memoriaCheia)
        causas << QStringLiteral("memória de recepção cheia");
    return causas;
}

QString MensagemEstadoImpressora(const EstadoImpressora &estado, const QString &porta)
{
    const QStringList causas = CausasEstadoImpressora(estado);
    if (causas.isEmpty())
        return QString();
    return QStringLiteral("A impressora da porta %1 não pode imprimir: %2 !\rA etiqueta não foi enviada à impressora.")
        .arg(porta, causas.join(QStringLiteral(", ")));
}

} // namespace tavro::labels
