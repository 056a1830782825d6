// What the journal of codes in hand costs a box: per code its three records (received, outcome
// row drawn, closed), each written and forced to the disk, on the disk the journal's folder is on
// ($TAVRO_DIARIO, else a temporary folder under the build tree's working folder). Also the
// start's read of a journal left with open codes.
//
//   bench/production/bench_diario [codes]

#include "production/diario_codigos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using tavro::TDiarioCodigos;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int codigos = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 2000;
    QTemporaryDir pasta(QDir::currentPath() + QStringLiteral("/bench_diario-XXXXXX"));
    const QString arquivo = qEnvironmentVariableIsSet("TAVRO_DIARIO")
                                ? TDiarioCodigos::ArquivoEstacao(QStringLiteral("BENCH"))
                                : pasta.filePath(QStringLiteral("codigos.diario"));
    TDiarioCodigos diario(arquivo);
    std::vector<double> porCodigo;
    porCodigo.reserve(size_t(codigos));
    for (int n = 0; n < codigos; ++n) {
        QElapsedTimer relogio;
        relogio.start();
        quint64 seq = 0;
        const bool ok = diario.Recebido(QStringLiteral("leitor"), QStringLiteral("000000001%1R1012%").arg(n, 10, 10, QLatin1Char('0')), &seq)
                        && diario.RegistroSorteado(seq, 1000000 + n) && diario.Concluido(seq);
        if (!ok) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(diario.Falha()));
            return 1;
        }
        porCodigo.push_back(double(relogio.nsecsElapsed()) / 1e6);
    }
    std::sort(porCodigo.begin(), porCodigo.end());
    std::printf("journal of %d codes in %s: per code (3 records, each forced to disk) p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                codigos, qUtf8Printable(QFileInfo(arquivo).absolutePath()), porCodigo[porCodigo.size() / 2],
                porCodigo[porCodigo.size() * 99 / 100], porCodigo.back());

    // a start after a crash: the journal still holds every code of a day, 100 of them open
    for (int n = 0; n < 100; ++n) {
        quint64 seq = 0;
        diario.Recebido(QStringLiteral("leitor"), QStringLiteral("aberto %1").arg(n), &seq);
    }
    QElapsedTimer relogio;
    relogio.start();
    const int abertos = int(diario.Abertos().size());
    const double leitura = double(relogio.nsecsElapsed()) / 1e6;
    relogio.restart();
    diario.Compacta();
    std::printf("start with %d closed and %d open codes in the journal: read %.2f ms, compacted %.2f ms\n", codigos,
                abertos, leitura, double(relogio.nsecsElapsed()) / 1e6);
    return 0;
}
