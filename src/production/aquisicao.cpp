/*
 * Checks and escapes device text, limits junk codes with a token bucket and runs the timed
 * weighing window. One character test serves both the layout check and the escaping, so a code
 * that passes CodigoNoLeiaute comes back from TextoSeguro unchanged. The limiter keeps its state
 * between calls without a lock; the window keeps its own in locals and works only through its
 * callbacks.
 */
#include "production/aquisicao.h"

#include <QElapsedTimer>

namespace tavro {

bool CaractereProibido(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u >= 0x7f;
}

bool TemCaractereProibido(const QString &texto)
{
    for (const QChar c : texto)
        if (CaractereProibido(c))
            return true;
    return false;
}

QString TextoSeguro(const QString &texto)
{
    if (!TemCaractereProibido(texto))
        return texto;
    QString seguro;
    seguro.reserve(texto.size() + 16);
    for (const QChar c : texto) {
        if (!CaractereProibido(c))
            seguro += c;
        else if (c.unicode() <= 0xff)
            seguro += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            seguro += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return seguro;
}

bool CodigoNoLeiaute(const QString &codigo)
{
    return codigo.size() == kTamanhoCodigo && !TemCaractereProibido(codigo);
}

bool IdPreEtiquetaLido(const QString &codigo)
{
    if (codigo.size() < 19)
        return false;
    bool algumNaoZero = false;
    // Indexes 9 to 18 are positions 10 to 19; the full length of 25 is not checked here.
    for (qsizetype i = 9; i < 19; ++i) {
        const QChar c = codigo.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        algumNaoZero = algumNaoZero || c != QLatin1Char('0');
    }
    return algumNaoZero;
}

TLimiteRefugo::TLimiteRefugo(Relogio relogio)
    : FRelogio(relogio ? std::move(relogio) : Relogio([] { return std::chrono::steady_clock::now(); }))
{
}

bool TLimiteRefugo::Permite()
{
    const auto agora = FRelogio();
    if (FIniciado) {
        const double segundos = std::chrono::duration<double>(agora - FUltima).count();
        // Refills by elapsed time up to kRajada: an empty bucket regains one token in 0.5 s and is
        // full after 10 s. Fractions are kept, so frequent calls lose no time.
        FFichas = qMin<double>(kRajada, FFichas + segundos * kPorSegundo);
    }
    FIniciado = true;
    FUltima = agora;
    if (FFichas >= 1) {
        FFichas -= 1;
        return true;
    }
    ++FDescartados;
    return false;
}

quint64 TLimiteRefugo::TomaDescartados()
{
    return std::exchange(FDescartados, 0);
}

TResultadoJanela ExecutaJanelaPesagem(qint32 limiteMs, const std::function<std::optional<QString>()> &passagem,
                                      const std::function<bool()> &parar,
                                      const std::function<void(std::chrono::microseconds)> &pausa)
{
    using std::chrono::microseconds;
    using Relogio = std::chrono::steady_clock;
    TResultadoJanela r;
    const Relogio::time_point abertura = Relogio::now();
    // A negative limit counts as zero, which still gives one pass because the end is tested after
    // it.
    const Relogio::time_point fim = abertura + std::chrono::milliseconds(qMax<qint32>(0, limiteMs));
    const auto encerra = [&] {
        r.duracao = std::chrono::duration_cast<microseconds>(Relogio::now() - abertura);
        return r;
    };
    for (;;) {
        if (parar()) {
            r.interrompida = true;
            return encerra();
        }
        const Relogio::time_point passo = Relogio::now();
        if (std::optional<QString> lido = passagem())
            r.peso = *lido;
        ++r.passagens;
        const Relogio::time_point agora = Relogio::now();
        if (agora >= fim)
            break;
        // Timed from the start of the pass: one of 3 ms is followed by a 7 ms pause, one of 12 ms
        // by none.
        const auto proxima = std::min(passo + kPausaPassagem, fim);
        if (proxima > agora)
            pausa(std::chrono::ceil<microseconds>(proxima - agora));
        // Without this test, a pause that reached the end would be followed by another pass.
        if (Relogio::now() >= fim)
            break;
    }
    return encerra();
}

} // namespace tavro
