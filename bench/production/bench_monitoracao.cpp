// What the station's log and its published state cost the thread that writes them: per log line
// (a message through the installed log into its file, rotation included, the file in a
// temporary folder under the working folder), and per state handed to the state file's writer
// (the caller's cost, with the writer's own write of the file printed apart).
//
//   bench/production/bench_monitoracao [lines]

#include "log/station_log.h"
#include "medidas.h"
#include "production/estado_estacao.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace tavro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int linhas = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
    QTemporaryDir pasta(QDir::currentPath() + QStringLiteral("/bench_monitoracao-XXXXXX"));
    qputenv("TAVRO_LOG", QFile::encodeName(pasta.filePath(QStringLiteral("log"))));
    qputenv("TAVRO_ESTADO", QFile::encodeName(pasta.filePath(QStringLiteral("estado"))));
    qunsetenv("JOURNAL_STREAM");

    // the log: the standard error echo is left out, as a service's or kiosk's terminal is nobody's
    const logging::LogInstallation log = logging::installStationLog(QStringLiteral("BENCH"));
    if (log.target != logging::LogTarget::File) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(log.error));
        return 1;
    }
    std::fflush(stderr);
    const int erroOriginal = ::dup(STDERR_FILENO);
    ::freopen("/dev/null", "w", stderr);
    logging::setLogLine(4);
    const QLoggingCategory categoria("station.production");
    std::vector<double> porLinha;
    porLinha.reserve(size_t(linhas));
    const QString texto = QStringLiteral("caixa 0000000001 gravada: produto 1012, líquido 12.345 kg, OP 77 (item 3)");
    for (int n = 0; n < linhas; ++n) {
        QElapsedTimer relogio;
        relogio.start();
        qCInfo(categoria, "%s %d", qUtf8Printable(texto), n);
        porLinha.push_back(double(relogio.nsecsElapsed()) / 1e3);
    }
    std::fflush(stderr);
    ::dup2(erroOriginal, STDERR_FILENO);
    std::printf("log line into its file (%d lines, rotated at %lld bytes): p50 %.1f us, p99 %.1f us, max %.1f us\n",
                linhas, static_cast<long long>(logging::kLogFileSize), bench::percentil(porLinha, 0.5),
                bench::percentil(porLinha, 0.99), bench::percentil(porLinha, 1.0));

    // the state: one change per box (its time and outcome), as the screen hands it over
    TPublicacaoEstado publicacao(ArquivoEstado(QStringLiteral("BENCH"), true));
    std::vector<double> porEstado, escrita;
    TEstadoEstacao estado;
    estado.estacao = QStringLiteral("BENCH");
    estado.ciclo = QStringLiteral("Executando");
    estado.linha = 4;
    estado.descricaoLinha = QStringLiteral("Linha 4 - Leitor e balança serial");
    for (int n = 0; n < 1000; ++n) {
        estado.ultimaCaixa = QDateTime::currentDateTime();
        estado.resultado = QStringLiteral("aceita");
        estado.textoUltimaCaixa = QStringLiteral("Caixa %1 - produto 1012 - 12.345 kg").arg(n);
        QElapsedTimer relogio;
        relogio.start();
        publicacao.Publica(estado);
        porEstado.push_back(double(relogio.nsecsElapsed()) / 1e3);
        // a box every few milliseconds at most: the writer has its turn in between
        QThread::usleep(2000);
    }
    for (int n = 0; n < 1000; ++n) {
        CarimbaProcesso(estado);
        QString erro;
        QElapsedTimer relogio;
        relogio.start();
        if (!EscreveEstado(publicacao.Arquivo(), estado, &erro)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(erro));
            return 1;
        }
        escrita.push_back(double(relogio.nsecsElapsed()) / 1e3);
    }
    std::printf("state handed to its writer (1000 changes): p50 %.1f us, p99 %.1f us, max %.1f us\n",
                bench::percentil(porEstado, 0.5), bench::percentil(porEstado, 0.99), bench::percentil(porEstado, 1.0));
    std::printf("state file written and renamed over, on the writer's thread: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                bench::percentil(escrita, 0.5), bench::percentil(escrita, 0.99), bench::percentil(escrita, 1.0));
    return 0;
}
