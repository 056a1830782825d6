// The text routines of the parameter unit; they need nothing but Qt Core (the fuzz targets build
// them apart from the database layer).

#include "peripherals/parametrizacao_periferico.h"

#include <QLocale>

#include <cmath>

namespace tavro {

TParidadePeriferico ParidadeDoTexto(const QString &texto)
{
    // composed form first, so an "Í" typed as I + accent still matches
    const QString t = texto.normalized(QString::NormalizationForm_C).toUpper();
    if (t == QStringLiteral("NENHUM"))
        return ppNenhum;
    if (t == QStringLiteral("PAR"))
        return ppPar;
    if (t == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (t == QStringLiteral("MARCA"))
        return ppMarca;
    return ppEspaco;
}

TControleFluxo ControleFluxoDoTexto(const QString &texto)
{
    const QString t = texto.toUpper();
    if (t == QStringLiteral("HARDWARE"))
        return cfHardware;
    if (t == QStringLiteral("SOFTWARE"))
        return cfSoftware;
    return cfNenhum;
}

QString NomePortaDoTexto(const QString &texto)
{
    if (texto.contains(QLatin1Char('/')))
        return texto;
    return texto.toUpper();
}

QString SomenteNumeros(const QString &texto)
{
    QString digitos;
    digitos.reserve(texto.size());
    for (const QChar c : texto) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    }
    return digitos;
}

double TextoParaReal(const QString &texto, double padrao)
{
    try {
        QLocale formato;
        formato.setNumberOptions(QLocale::RejectGroupSeparator);
        QString t = texto;
        if (formato.decimalPoint() == QStringLiteral(","))
            t.remove(QLatin1Char('.'));
        bool ok = false;
        const double valor = formato.toDouble(t.trimmed(), &ok);
        return ok && std::isfinite(valor) ? valor : padrao;
    } catch (...) {
        return padrao;
    }
}

} // namespace tavro
