// Figures of the serial station, measured on the real screen (offscreen) against a copy of the
// demo plant, with the reader and scale simulators on pseudo-terminals:
//
//   1. Processor time of the whole process (UI thread, reading thread, everything) while the
//      station waits for a code, over 10 s: once with the scale streaming a frame every 100 ms,
//      once with the scale silent. Goal: under 1 % of one core.
//   2. Time from the close of the weighing window to the box's log row. The scale is silent, so
//      every box ends in its refused row (ERROR_0002). The window opens when the screen shows
//      "Lendo Peso..." and lasts the line's time-out; the row is in when the screen shows the
//      waiting status again, which the cycle queues right after writing it. The figure is the
//      second moment minus the first minus the window, so it also holds the two hand-overs to
//      the UI thread.
//
// Run from the build folder, with the private PostgreSQL and the template database there:
//   ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/production/bench_producao [boxes]
//   ../scripts/pg.sh stop .

#include "peripherals/peripherals_support.h"
#include "production/estacao_teste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace tavro::test;

namespace {

constexpr int kJanelaMs = 1000;
constexpr int kMedicaoOciosaMs = 10000;

qint64 processadorUs()
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    return (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1000000LL + uso.ru_utime.tv_usec + uso.ru_stime.tv_usec;
}

void espera(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    laco.exec();
}

double ocioso(const char *caso)
{
    const qint64 antes = processadorUs();
    QElapsedTimer relogio;
    relogio.start();
    espera(kMedicaoOciosaMs);
    const double percentual = 100.0 * double(processadorUs() - antes) / (double(relogio.elapsed()) * 1000.0);
    std::printf("idle, %s: %.3f %% of one core over %.1f s (goal: under 1 %%)\n", caso, percentual,
                relogio.elapsed() / 1000.0);
    return percentual;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("station.*=false\nstation.*.critical=true"));
    const int caixas = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    try {
        PlantaTeste planta;
        planta.db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = ? WHERE id_linha_producao = 4"),
                         {kJanelaMs});
        TemporaryStation estacao;
        Simulator leitor(QStringLiteral(TAVRO_READER_SIM), {});
        Simulator balanca(QStringLiteral(TAVRO_SCALE_SIM),
                          {QStringLiteral("--weight"), QStringLiteral("12.345"), QStringLiteral("--interval"),
                           QStringLiteral("100")});
        estacao.mapOnly({{QStringLiteral("COM2"), leitor.announced(QStringLiteral("pty"))},
                         {QStringLiteral("COM3"), balanca.announced(QStringLiteral("pty"))}});
        WarningCapture advertencias;
        CapturaErros erros;

        TelaTeste tela;
        if (!tela.EscolheLinha(4) || !tela.Inicia()) {
            std::fprintf(stderr, "the station did not start\n");
            return 1;
        }

        // 1.
        espera(500);
        ocioso("scale streaming");
        balanca.command(QStringLiteral("pause"));
        espera(500);
        ocioso("scale silent");

        // 2.
        QElapsedTimer relogio;
        relogio.start();
        qint64 abertura = -1;
        QList<qint64> tempos;
        QObject::connect(tela->edtprogresso(), &QLineEdit::textChanged, [&](const QString &texto) {
            if (texto == QStringLiteral("Lendo Peso..."))
                abertura = relogio.elapsed();
            else if (texto.startsWith(QStringLiteral("ERP Disponível")) && abertura >= 0) {
                tempos << relogio.elapsed() - abertura - kJanelaMs;
                abertura = -1;
            }
        });
        // The scale's last frame from before the pause is still the station's latest scale text:
        // the first box after the pause weighs it. That box is not measured.
        const auto caixa = [&leitor](int i) {
            leitor.command(QStringLiteral("code 000000001%1R1012%").arg(400001 + i % 20, 10, 10, QLatin1Char('0')));
        };
        caixa(19);
        if (!waitUntil([&] { return tempos.size() >= 1; }, 30000)) {
            std::fprintf(stderr, "the first box was not handled\n");
            return 1;
        }
        tempos.clear();
        const qint64 antes = UltimoIdLog(planta.db());
        for (int i = 0; i < caixas; ++i) {
            const int esperados = static_cast<int>(tempos.size()) + 1;
            caixa(i);
            if (!waitUntil([&] { return tempos.size() >= esperados; }, 30000)) {
                std::fprintf(stderr, "box %d: no log row\n", i + 1);
                return 1;
            }
        }
        const int linhas = LinhasLog(planta.db(), antes).size();
        std::sort(tempos.begin(), tempos.end());
        std::printf("window close to log row: %lld boxes (%d rows), median %lld ms, min %lld ms, max %lld ms "
                    "(window %d ms)\n",
                    static_cast<long long>(tempos.size()), linhas, tempos.at(tempos.size() / 2), tempos.first(),
                    tempos.last(), kJanelaMs);
        balanca.command(QStringLiteral("resume"));
        tela.Para();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
