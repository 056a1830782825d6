// Scale protocol throughput: frames per second through processarString for each protocol
// (items_per_second), and bytes per second through the stream cutter (bytes_per_second).
// Run: build-dir/bench/peripherals/bench_peripherals

#include "peripherals/rotina_balanca.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QStringList>

namespace {

using tavro::TBalanca;

TBalanca posicional()
{
    TBalanca b;
    b.SetPosicaoCaracterEstabilizacao(1);
    b.SetCaracterPesoEstavel(QStringLiteral("S"));
    b.SetPosicaoInicioPeso(2);
    b.SetTamanhoPeso(6);
    b.SetCasasDecimaisPeso(3);
    b.SetUtilizaEstabilizacaoBalanca(1);
    return b;
}

// A weighing: the scale settles on a weight, holds it, then a new box arrives.
QStringList ciclo(const QString &modelo, int pesos)
{
    QStringList frames;
    for (int i = 0; i < pesos; ++i) {
        const QString gramas = QString::number(1000 + i * 37).rightJustified(6, QLatin1Char('0'));
        const QString kg = QString::number((1000 + i * 37) / 1000.0, 'f', 3);
        for (int j = 0; j < 8; ++j)
            frames << QString(modelo).replace(QStringLiteral("{g}"), gramas).replace(QStringLiteral("{kg}"), kg)
                          .replace(QStringLiteral("{s}"), j < 3 ? QStringLiteral(" ") : QStringLiteral("S"))
                          .replace(QStringLiteral("{u}"), j < 3 ? QStringLiteral("U") : QString())
                          .replace(QStringLiteral("{seq}"), QString::number(i).rightJustified(4, QLatin1Char('0')));
    }
    return frames;
}

void processa(benchmark::State &state, TBalanca b, const QStringList &frames)
{
    qsizetype i = 0;
    for (auto _ : state) {
        b.processarString(frames.at(i));
        benchmark::DoNotOptimize(b.Peso());
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProcessarPosicional(benchmark::State &state)
{
    processa(state, posicional(), ciclo(QStringLiteral("{s}{g}"), 50));
}

void BM_ProcessarPosicionalRepeticao(benchmark::State &state)
{
    TBalanca b = posicional();
    b.SetUtilizaEstabilizacaoBalanca(0);
    b.SetQuantidadeVerificacoesPeso(3);
    b.SetTamanhoBuffer(7);
    processa(state, b, ciclo(QStringLiteral("{s}{g}"), 50));
}

void BM_ProcessarSequencia(benchmark::State &state)
{
    TBalanca b = posicional();
    b.SetFormaEnvioPeso(1);
    b.SetPosicaoInicioIndicadorPesagem(1);
    processa(state, b, ciclo(QStringLiteral("{seq} {g}\r"), 50));
}

void BM_ProcessarProtocolo2(benchmark::State &state)
{
    TBalanca b;
    b.SetProtocoloCapturaPeso(2);
    b.SetUtilizaEstabilizacaoBalanca(1);
    processa(state, b, ciclo(QStringLiteral("[{u}{kg}]\r\n"), 50));
}

void BM_ProcessarLixo(benchmark::State &state)
{
    processa(state, posicional(), {QStringLiteral("S0A1234"), QStringLiteral("\x01\x7f garbage"), QString()});
}

// The TCP stream in pieces of state.range(0) bytes, frames of 7 after STX with some noise.
// One call cuts at most one frame and keeps at most 200 characters, so with large pieces most
// bytes are passed over rather than cut: the small sizes are the ones a socket delivers.
void BM_CortadorFluxo(benchmark::State &state)
{
    QString stream;
    for (int i = 0; i < 200; ++i)
        stream += (i % 10 == 0 ? QStringLiteral("##noise##") : QString()) + QChar(2)
                  + QStringLiteral("S%1\r").arg(1000 + i, 6, 10, QLatin1Char('0'));
    const qsizetype piece = state.range(0);
    QStringList pieces;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        pieces << stream.mid(at, piece);

    TBalanca b = posicional();
    b.SetTamanhoBuffer(7);
    b.SetCaracterInicioString(2);
    qsizetype i = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.geraStringLeitura(pieces.at(i)));
        bytes += pieces.at(i).size();
        if (++i == pieces.size())
            i = 0;
    }
    state.SetBytesProcessed(bytes);
}

const bool semRegistro = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("station.serial=false"));
    return true;
}();

} // namespace

BENCHMARK(BM_ProcessarPosicional);
BENCHMARK(BM_ProcessarPosicionalRepeticao);
BENCHMARK(BM_ProcessarSequencia);
BENCHMARK(BM_ProcessarProtocolo2);
BENCHMARK(BM_ProcessarLixo);
BENCHMARK(BM_CortadorFluxo)->Arg(1)->Arg(9)->Arg(64)->Arg(1024);

BENCHMARK_MAIN();
