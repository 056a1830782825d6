// What the line recording costs a box: the station's own recording calls for one box (its code,
// the scale's frames of a weighing window, the outcome with its fields) made as the station makes
// them, through the received fields, with the recorder's writer thread writing to a folder on the
// disk of the working folder. Printed next to the same calls with recording off, and as a share
// of a box's path (the README's "Figures": bench_producao's path p50, or the one given).
//
//   bench/production/bench_gravacao [boxes] [box path ms]

#include "gravacao/gravador_linha.h"
#include "production/campos_recebidos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tavro;

namespace {

// The frames of the demo line's weighing window (3 s, a frame every 200 ms).
constexpr int kQuadrosPorCaixa = 15;

// One box's recording calls, as the reader's port, the scale's port and the reading thread make
// them; the time of each box in ms.
std::vector<double> caixas(TCamposRecebidos &campos, int quantas)
{
    std::vector<double> tempos;
    tempos.reserve(size_t(quantas));
    for (int n = 0; n < quantas; ++n) {
        const QString codigo = QStringLiteral("000000001%1R1012%").arg(400000 + n, 10, 10, QLatin1Char('0'));
        QElapsedTimer relogio;
        relogio.start();
        const quint64 seq = quint64(n + 1);
        campos.Registra(gravacao::kLeitor, seq, codigo);
        campos.DefineCaixaGravacao(seq);
        for (int q = 0; q < kQuadrosPorCaixa; ++q)
            campos.Registra(gravacao::kBalanca, QStringLiteral("\x02  12.345 kg S"));
        if (const auto gravador = campos.Gravador())
            gravador->Registra(gravacao::kDesfecho, seq,
                               gravacao::FormataCampos({{QStringLiteral("item"), codigo + QStringLiteral("12345g")},
                                                        {QStringLiteral("erro"), QString()},
                                                        {QStringLiteral("pre"), QString::number(400000 + n)},
                                                        {QStringLiteral("produto"), QStringLiteral("1001")},
                                                        {QStringLiteral("linha_item"), QStringLiteral("4")},
                                                        {QStringLiteral("ordem"), QStringLiteral("104")},
                                                        {QStringLiteral("lote"), QString()},
                                                        {QStringLiteral("tara"), QStringLiteral("1.200")},
                                                        {QStringLiteral("liquido"), QStringLiteral("11.145")},
                                                        {QStringLiteral("caixa"), QString::number(900000 + n)},
                                                        {QStringLiteral("entrada"), QString::number(500000 + n)}}));
        campos.DefineCaixaGravacao(0);
        tempos.push_back(double(relogio.nsecsElapsed()) / 1e6);
        // boxes come seconds apart on a line; a short pause lets the writer be at work meanwhile,
        // as it is on a line, instead of measuring a flood the queue would cut
        QThread::usleep(200);
    }
    return tempos;
}

double p(std::vector<double> v, double f)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(f * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int quantas = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
    const double caminhoMs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.61;
    QTemporaryDir pasta(QDir::currentPath() + QStringLiteral("/bench_gravacao-XXXXXX"));

    TCamposRecebidos semGravacao;
    const std::vector<double> desligada = caixas(semGravacao, quantas);

    TCamposRecebidos campos;
    auto gravador = std::make_shared<gravacao::TGravadorLinha>(pasta.path(), QStringLiteral("BENCH"));
    gravador->DefineLinha(4);
    campos.DefineGravador(gravador);
    QElapsedTimer total;
    total.start();
    const std::vector<double> ligada = caixas(campos, quantas);
    gravador->Esvazia();
    const double escritaMs = double(total.nsecsElapsed()) / 1e6;
    const quint64 descartados = gravador->Descartados();
    const qint64 bytes = QFileInfo(gravacao::TGravadorLinha::ArquivoDoDia(pasta.path(), QStringLiteral("BENCH"), QDate::currentDate())).size();

    std::printf("line recording, %d boxes (code, %d scale frames, outcome: %d records each), folder %s\n", quantas,
                kQuadrosPorCaixa, kQuadrosPorCaixa + 2, qUtf8Printable(pasta.path()));
    std::printf("  recording off: per box p50 %.4f ms, p99 %.4f ms\n", p(desligada, 0.5), p(desligada, 0.99));
    std::printf("  recording on:  per box p50 %.4f ms, p99 %.4f ms\n", p(ligada, 0.5), p(ligada, 0.99));
    std::printf("  cost per box p50 %.4f ms = %.2f %% of a box path of %.2f ms (p99 %.2f %%)\n",
                p(ligada, 0.5) - p(desligada, 0.5), 100.0 * (p(ligada, 0.5) - p(desligada, 0.5)) / caminhoMs, caminhoMs,
                100.0 * (p(ligada, 0.99) - p(desligada, 0.99)) / caminhoMs);
    std::printf("  written: %lld bytes (%.0f per box) in %.0f ms, %llu records "
                "dropped by a full queue\n",
                static_cast<long long>(bytes), double(bytes) / quantas, escritaMs, static_cast<unsigned long long>(descartados));
    return 0;
}
