#include "peripherals/rotina_balanca.h"

#include "peripherals/log.h"
#include "peripherals/parametrizacao_periferico.h"

#include <QLocale>

#include <cmath>

namespace tavro {

using peripherals::lcSerial;

namespace {

// Characters [indice, indice + quantidade) counted from 1, as the frame layouts are written;
// a position below 1 reads from the first character, a count below 1 reads nothing.
QString copia(const QString &s, int indice, int quantidade)
{
    if (quantidade <= 0)
        return {};
    if (indice < 1)
        indice = 1;
    if (indice > s.size())
        return {};
    return s.mid(indice - 1, quantidade);
}

void removePrimeiro(QString &s, QChar c)
{
    const qsizetype i = s.indexOf(c);
    if (i >= 0)
        s.remove(i, 1);
}

QString semFimDeLinha(const QString &s)
{
    QString t = s;
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t;
}

// A number in the process's number format, surrounding spaces allowed, no thousands separators;
// infinities and NaN are not weights.
bool converteNumero(const QString &texto, double &valor)
{
    QLocale formato;
    formato.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = formato.toDouble(texto.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    valor = v;
    return true;
}

// A weight or indicator field: after dropping its first "," and first ".", it may hold only
// digits, spaces and at most one more point.
bool limpaCampo(const QString &campo, double &valor)
{
    QString f = campo;
    removePrimeiro(f, QLatin1Char(','));
    removePrimeiro(f, QLatin1Char('.'));
    QString comparacao = f;
    removePrimeiro(comparacao, QLatin1Char('.'));
    comparacao.remove(QLatin1Char(' '));
    if (SomenteNumeros(f) != comparacao)
        return false;
    return converteNumero(f, valor);
}

} // namespace

TBalanca::TBalanca() = default;

QString TBalanca::obterCaracterEstabilizacao(const QString &frame) const
{
    return copia(frame, FPosicaoCaracterEstabilizacao, 1);
}

double TBalanca::fatorCasasDecimais() const
{
    return std::pow(10.0, FCasasDecimaisPeso);
}

bool TBalanca::extrairPeso(const QString &frame, double &peso) const
{
    const QString campo = copia(semFimDeLinha(frame), FPosicaoInicioPeso, FTamanhoPeso);
    double valor = 0;
    if (!limpaCampo(campo, valor))
        return false;
    peso = valor / fatorCasasDecimais();
    return std::isfinite(peso);
}

double TBalanca::extrairSequenciaPesagem(const QString &frame)
{
    const QString limpo = semFimDeLinha(frame);
    const QString resto = copia(limpo, FPosicaoInicioIndicadorPesagem, limpo.size());
    FTamanhoIndicadorPesagem = static_cast<qint16>(resto.indexOf(QLatin1Char(' ')) + 1);
    FPosicaoInicioPeso = static_cast<qint16>(FPosicaoInicioIndicadorPesagem + FTamanhoIndicadorPesagem);
    double sequencia = 0;
    if (!limpaCampo(copia(limpo, FPosicaoInicioIndicadorPesagem, FTamanhoIndicadorPesagem), sequencia))
        return vSeqPesagemAnterior;
    return sequencia;
}

bool TBalanca::quadroProtocolo2Valido(const QString &frame)
{
    QString copiaQuadro = frame;
    removePrimeiro(copiaQuadro, QLatin1Char('['));
    removePrimeiro(copiaQuadro, QLatin1Char(']'));
    if (copiaQuadro.contains(QLatin1Char('[')) || copiaQuadro.contains(QLatin1Char(']')))
        return false;
    removePrimeiro(copiaQuadro, QLatin1Char('.'));
    if (copiaQuadro.contains(QLatin1Char('.')))
        return false;
    if (copiaQuadro.indexOf(QLatin1Char('U'), 1) >= 0)
        return false;
    removePrimeiro(copiaQuadro, QLatin1Char('U'));
    return !copiaQuadro.contains(QLatin1Char('U'));
}

bool TBalanca::extrairPesoProtocolo2(const QString &frame, double &peso, bool &estavel)
{
    QString t = semFimDeLinha(frame);
    removePrimeiro(t, QLatin1Char('['));
    removePrimeiro(t, QLatin1Char(']'));
    t.replace(QLatin1Char('.'), QLocale().decimalPoint());
    estavel = !t.isEmpty() && (t.at(0) == QLatin1Char('-') || (t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9')));
    if (t.startsWith(QLatin1Char('U')))
        t.remove(0, 1);
    double x = 0;
    if (!converteNumero(t, x))
        return false;
    if (x == FPesoAnterior)
        ++QuantidadeVezesPesoVerificado;
    else
        QuantidadeVezesPesoVerificado = 0;
    if (FUtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado < FQuantidadeVerificacoesPeso)
        estavel = false;
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        estavel = false;
    FPesoAnterior = FPeso;
    peso = x;
    return true;
}

void TBalanca::rejeita(const char *motivo, const QString &frame)
{
    FStringProcessada = false;
    if (FFalhaRelatada)
        return;
    FFalhaRelatada = true;
    qCWarning(lcSerial, "balança %s: quadro recusado (%s), peso anterior mantido: \"%s\"",
              qUtf8Printable(FOrigem), motivo, qUtf8Printable(peripherals::textoParaRegistro(frame)));
}

void TBalanca::aceita()
{
    if (!FFalhaRelatada)
        return;
    FFalhaRelatada = false;
    qCInfo(lcSerial, "balança %s: quadros válidos de novo", qUtf8Printable(FOrigem));
}

void TBalanca::processarString(const QString &stringBalanca) noexcept
{
    try {
        FStringProcessada = false;

        if (FTamanhoBuffer > 0 && stringBalanca.size() != FTamanhoBuffer)
            return rejeita("tamanho", stringBalanca);

        if (FFormaEnvioPeso == 1) {
            const double sequencia = extrairSequenciaPesagem(stringBalanca);
            if (sequencia != vSeqPesagemAnterior) {
                // a new weighing starts with a zero, stable weight
                FPesoAnterior = FPeso;
                FPesoEstavel = true;
                FPeso = 0;
                QuantidadeVezesPesoVerificado = 0;
                FStringProcessada = true;
                vSeqPesagemAnterior = sequencia;
                aceita();
                return;
            }
        }

        if (FProtocoloCapturaPeso == 2) {
            if (!quadroProtocolo2Valido(stringBalanca))
                return rejeita("protocolo 2", stringBalanca);
            FStringProcessada = true;

            double x = 0;
            bool estavel = false;
            if (!extrairPesoProtocolo2(stringBalanca, x, estavel))
                return rejeita("número", stringBalanca);
            FPeso = x;
            FPesoEstavel = estavel;

            // confirmation: the weight is taken over at its third reading in a row
            if (FPeso == FPesoAnteriorChecagem)
                ++QuantidadeChecagemPeso;
            else
                QuantidadeChecagemPeso = 0;
            FPesoAnteriorChecagem = FPeso;
            if (QuantidadeChecagemPeso >= 2) {
                FStringProcessada = true;
            } else {
                FPeso = FPesoAnterior;
                FPesoEstavelAnterior = FPesoEstavel;
                FStringProcessada = false;
            }
            aceita();
            return;
        }

        double peso = 0;
        if (!extrairPeso(stringBalanca, peso))
            return rejeita("campo de peso", stringBalanca);
        FPeso = peso;
        if (FPeso == FPesoAnterior)
            ++QuantidadeVezesPesoVerificado;
        else
            QuantidadeVezesPesoVerificado = 0;

        bool estavel = false;
        if (FFormaEnvioPeso == 1)
            estavel = true;
        else if (FUtilizaEstabilizacaoBalanca == 1 && obterCaracterEstabilizacao(stringBalanca) == FCaracterPesoEstavel)
            estavel = true;
        else if (FUtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso)
            estavel = true;
        if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
            estavel = false;
        if (FUtilizaProtocoloPrt1)
            estavel = true;
        FPesoEstavel = estavel;
        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
        FStringProcessada = true;
        aceita();
    } catch (...) {
        // nothing thrown above is expected (allocation only); the weight stays as it was
    }
}

QString TBalanca::geraStringLeitura(const QString &str) noexcept
{
    try {
        const int tamanho = FTamanhoBuffer > 0 ? FTamanhoBuffer : 25;
        FStringSerial += str;
        if (FStringSerial.size() < tamanho)
            return {};

        QString quadro;
        // code 0 names no start character (a NUL in the stream is not one)
        const bool temInicio = FCaracterInicioString > 0 && FCaracterInicioString <= 0xffff;
        const qsizetype i = temInicio ? FStringSerial.indexOf(QChar(static_cast<char16_t>(FCaracterInicioString))) : -1;
        if (i >= 0) {
            if (FStringSerial.size() - (i + 1) < tamanho) {
                FStringSerial.remove(0, i); // keep the start character and what follows it
            } else {
                quadro = FStringSerial.mid(i + 1, tamanho);
                FStringSerial.remove(0, i + 1 + tamanho);
            }
        }
        if (FStringSerial.size() > kLimiteStringSerial)
            FStringSerial = FStringSerial.right(kLimiteStringSerial);
        return quadro;
    } catch (...) {
        FStringSerial.clear();
        return {};
    }
}

} // namespace tavro
