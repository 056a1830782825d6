/*
 * Cuts one frame out of the received text, then looks for both marks only inside that cut, so a
 * mark outside the frame yields no weight.
 */
#include "peripherals/quadro_toledo.h"

#include <QLocale>

namespace tavro {

namespace {

QString caractere(qint32 codigo)
{
    return codigo == 0 ? QString() : QString(QChar(static_cast<char16_t>(codigo)));
}

std::optional<double> campoApos(const QString &linha, const QString &marca, double divisor)
{
    // indexOf finds an empty text at 0, which would read a number near the line's start.
    if (marca.isEmpty())
        return std::nullopt;
    const qsizetype posicao = linha.indexOf(marca);
    if (posicao < 0)
        return std::nullopt;
    bool numero = false;
    // The skip is two characters whatever the mark's length: "PS001250" with mark "PS" and divisor
    // 1000 gives 1.25.
    const double valor = QLocale::c().toDouble(linha.mid(posicao + 2, 6).trimmed(), &numero);
    if (!numero)
        return std::nullopt;
    return valor / divisor;
}

} // namespace

TQuadroToledo LeQuadroToledo(const QString &texto, qint32 caracterInicio, qint32 caracterFim,
                             const QString &marcaEstavel, const QString &marcaOscilante, double divisor)
{
    // a start character not found gives -1 + 2; none at all (empty text found at 0) gives 2
    const qsizetype inicio = texto.indexOf(caractere(caracterInicio)) + 2;
    // Code 0 would search for an empty text, match at inicio and leave the line empty.
    const qsizetype fim = caracterFim == 0 ? -1 : texto.indexOf(caractere(caracterFim), qMax<qsizetype>(0, inicio));
    TQuadroToledo quadro;
    quadro.linha = texto.mid(inicio, fim < 0 ? -1 : fim - inicio);
    quadro.estavel = campoApos(quadro.linha, marcaEstavel, divisor);
    quadro.oscilante = campoApos(quadro.linha, marcaOscilante, divisor);
    return quadro;
}

} // namespace tavro
