#include "peripherals/rotina_balanca.h"

#include "peripherals/log.h"
#include "peripherals/parametrizacao_periferico.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace tavro {

using peripherals::lcSerial;

namespace {

// Characters [indice, indice + quantidade) counted from 1, as the frame layouts are written;
// a position below 1 reads from the first character, a count below 1 reads nothing.
QStringView copia(QStringView s, int indice, int quantidade)
{
    if (quantidade <= 0)
        return {};
    if (indice < 1)
        indice = 1;
    if (indice > s.size())
        return {};
    return s.mid(indice - 1, qMin<qsizetype>(quantidade, s.size() - (indice - 1)));
}

bool temFimDeLinha(QStringView s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    return false;
}

// The frame without CR and LF: a view of the frame when they only end it (no copy), else
// `copiaSem` with them removed.
QStringView semFimDeLinha(const QString &s, QString &copiaSem)
{
    QStringView v = s;
    while (!v.isEmpty() && (v.back() == QLatin1Char('\r') || v.back() == QLatin1Char('\n')))
        v.chop(1);
    if (!temFimDeLinha(v))
        return v;
    copiaSem = s;
    copiaSem.remove(QLatin1Char('\r'));
    copiaSem.remove(QLatin1Char('\n'));
    return copiaSem;
}

// A number as the process's number format reads it (`ponto` is its decimal point; `outroPonto`,
// when not zero, counts as one too), surrounding spaces allowed, no thousands separators, an
// optional sign and exponent; infinities and NaN are not weights. Read by hand into a small
// buffer and converted with from_chars (correctly rounded, as the locale's own conversion), so a
// frame costs no allocation.
bool converteNumero(QStringView texto, char16_t ponto, char16_t outroPonto, double &valor)
{
    texto = texto.trimmed();
    constexpr qsizetype kMaximo = 96;
    if (texto.isEmpty() || texto.size() > kMaximo)
        return false;
    char buffer[kMaximo + 1];
    int n = 0;
    bool temPonto = false;
    bool temExpoente = false;
    bool temDigito = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            buffer[n++] = static_cast<char>(c);
            temDigito = true;
        } else if (c == ponto || (outroPonto != 0 && c == outroPonto)) {
            if (temPonto || temExpoente)
                return false;
            temPonto = true;
            buffer[n++] = '.';
        } else if (c == u'e' || c == u'E') {
            if (temExpoente || !temDigito)
                return false;
            temExpoente = true;
            buffer[n++] = 'e';
        } else if (c == u'+' || c == u'-') {
            const bool inicio = i == 0;
            const bool aposExpoente = n > 0 && buffer[n - 1] == 'e';
            if (!inicio && !aposExpoente)
                return false;
            if (c == u'-')
                buffer[n++] = '-';
            else if (aposExpoente)
                buffer[n++] = '+';
        } else {
            return false;
        }
    }
    if (!temDigito)
        return false;
    double v = 0;
    const auto [fim, erro] = std::from_chars(buffer, buffer + n, v);
    if (erro != std::errc() || fim != buffer + n || !std::isfinite(v))
        return false;
    valor = v;
    return true;
}

// A weight or indicator field: after dropping its first "," and first ".", it may hold only
// digits, spaces and at most one more point; it is then read as a number.
bool limpaCampo(QStringView campo, char16_t ponto, double &valor)
{
    constexpr qsizetype kMaximo = 96;
    if (campo.size() > kMaximo)
        return false;
    char16_t f[kMaximo];
    qsizetype n = 0;
    bool virgulaRemovida = false;
    bool pontoRemovido = false;
    int pontos = 0;
    for (const QChar q : campo) {
        const char16_t c = q.unicode();
        if (c == u',' && !virgulaRemovida) {
            virgulaRemovida = true;
            continue;
        }
        if (c == u'.' && !pontoRemovido) {
            pontoRemovido = true;
            continue;
        }
        if (c == u'.') {
            if (++pontos > 1)
                return false;
        } else if (c != u' ' && (c < u'0' || c > u'9')) {
            return false;
        }
        f[n++] = c;
    }
    return converteNumero(QStringView(f, n), ponto, 0, valor);
}

} // namespace

TBalanca::TBalanca()
{
    AtualizaFormatoNumero();
}

void TBalanca::AtualizaFormatoNumero()
{
    const QString ponto = QLocale().decimalPoint();
    FPontoDecimal = ponto.isEmpty() ? u'.' : ponto.at(0).unicode();
}

QStringView TBalanca::obterCaracterEstabilizacao(const QString &frame) const
{
    return copia(frame, FPosicaoCaracterEstabilizacao, 1);
}

double TBalanca::fatorCasasDecimais() const
{
    return std::pow(10.0, FCasasDecimaisPeso);
}

bool TBalanca::extrairPeso(const QString &frame, double &peso) const
{
    QString copiaSem;
    const QStringView campo = copia(semFimDeLinha(frame, copiaSem), FPosicaoInicioPeso, FTamanhoPeso);
    double valor = 0;
    if (!limpaCampo(campo, FPontoDecimal, valor))
        return false;
    peso = valor / fatorCasasDecimais();
    return std::isfinite(peso);
}

double TBalanca::extrairSequenciaPesagem(const QString &frame)
{
    QString copiaSem;
    const QStringView limpo = semFimDeLinha(frame, copiaSem);
    const QStringView resto = copia(limpo, FPosicaoInicioIndicadorPesagem, static_cast<int>(limpo.size()));
    FTamanhoIndicadorPesagem = static_cast<qint16>(resto.indexOf(QLatin1Char(' ')) + 1);
    FPosicaoInicioPeso = static_cast<qint16>(FPosicaoInicioIndicadorPesagem + FTamanhoIndicadorPesagem);
    double sequencia = 0;
    if (!limpaCampo(copia(limpo, FPosicaoInicioIndicadorPesagem, FTamanhoIndicadorPesagem), FPontoDecimal, sequencia))
        return vSeqPesagemAnterior;
    return sequencia;
}

bool TBalanca::quadroProtocolo2Valido(const QString &frame)
{
    // Without its first "[", first "]" and first ".", the frame may hold no other bracket or
    // point, and a "U" only as its first character.
    bool abre = false;
    bool fecha = false;
    bool ponto = false;
    qsizetype posicao = 0; // position in the frame without those three
    for (const QChar q : frame) {
        const char16_t c = q.unicode();
        if (c == u'[') {
            if (abre)
                return false;
            abre = true;
            continue;
        }
        if (c == u']') {
            if (fecha)
                return false;
            fecha = true;
            continue;
        }
        if (c == u'.') {
            if (ponto)
                return false;
            ponto = true;
            continue;
        }
        if (c == u'U' && posicao >= 1)
            return false;
        ++posicao;
    }
    return true;
}

bool TBalanca::extrairPesoProtocolo2(const QString &frame, double &peso, bool &estavel)
{
    QString copiaSem;
    QStringView t = semFimDeLinha(frame, copiaSem);
    // the first "[" and the first "]" are not part of the number
    char16_t semColchetes[128];
    qsizetype n = 0;
    bool abreRemovido = false;
    bool fechaRemovido = false;
    if (t.size() > 128)
        return false;
    for (const QChar q : t) {
        const char16_t c = q.unicode();
        if (c == u'[' && !abreRemovido) {
            abreRemovido = true;
            continue;
        }
        if (c == u']' && !fechaRemovido) {
            fechaRemovido = true;
            continue;
        }
        semColchetes[n++] = c;
    }
    QStringView numero(semColchetes, n);
    estavel = !numero.isEmpty() && (numero.at(0) == QLatin1Char('-') || (numero.at(0) >= QLatin1Char('0') && numero.at(0) <= QLatin1Char('9')));
    if (numero.startsWith(QLatin1Char('U')))
        numero = numero.mid(1);
    double x = 0;
    // every "." reads as the decimal separator
    if (!converteNumero(numero, FPontoDecimal, u'.', x))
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
