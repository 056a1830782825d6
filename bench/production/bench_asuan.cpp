// Processor time of an "Asuan" line polling an idle PLC, and per box the time from the PLC's
// announcement to the box's log row, each box announced once the cycle is ready for it. The PLC
// is the node-opcua simulator (installed under the build tree by scripts/setup-node.sh); the
// station runs offscreen on the demo plant's line 31.
//
// Run from the build folder (needs the private database):
//   ../scripts/setup-node.sh . && ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/production/bench_asuan [boxes]
//   ../scripts/pg.sh stop .

#include "medidas.h"
#include "label_test_support.h"
#include "peripherals/peripherals_support.h"
#include "production/automacao_asuan.h"
#include "production/estacao_teste.h"
#include "simulador_clp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace tavro;
using namespace tavro::test;
using namespace tavro::bench;

namespace {

constexpr int kMedicaoOciosaMs = 10000;
constexpr qint64 kLinha = 31;

// utime + stime of another process, from /proc, in microseconds
qint64 processadorUsDe(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campos = f.readAll().split(')').last().trimmed().split(' ');
    // after the name: state is field 3, utime 14, stime 15 (1-based over the whole line)
    if (campos.size() < 13)
        return 0;
    const qint64 ticks = campos[11].toLongLong() + campos[12].toLongLong();
    return ticks * 1000000LL / sysconf(_SC_CLK_TCK);
}

QString item(qint64 preEtiqueta)
{
    return QStringLiteral("%1%2R1012%12345g").arg(1001, 9, 10, QLatin1Char('0')).arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("station.*=false\nstation.*.critical=true"));
    const int caixas = argc > 1 ? qBound(1, QString::fromLocal8Bit(argv[1]).toInt(), 20) : 10;

    try {
        TAutomacaoAsuan::DefinePastaBiblioteca(QStringLiteral(TAVRO_OPC_LIB_DIR));
        PlantaTeste planta;
        SimuladorClp clp(QStringLiteral(TAVRO_NODE_DIR));
        if (clp.Url().isEmpty()) {
            std::fprintf(stderr, "the PLC simulator did not start: %s\n", qUtf8Printable(clp.Erros()));
            return 1;
        }
        planta.db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET plc_tag_server = ?,"
                                        " plc_tag_identificador = 'ns=1;s=Linha31.Ident',"
                                        " plc_tag_read_item1 = 'ns=1;s=Linha31.Dado',"
                                        " plc_tag_write_item1 = 'ns=1;s=Linha31.Escrita', porta_impressora_1 = 'LPT1'"),
                         {clp.Url()});
        TemporaryStation estacao;
        PrinterSimulator impressora;
        estacao.mapOnly({{QStringLiteral("LPT1"), impressora.url()}});
        WarningCapture advertencias;
        CapturaErros erros;
        LabelScreenCapture telaEtiquetas;

        TelaTeste tela;
        if (!tela.EscolheLinha(kLinha)) {
            std::fprintf(stderr, "line %lld not listed\n", static_cast<long long>(kLinha));
            return 1;
        }
        tela->btnInicioClick();
        if (!tela->Executando() || !clp.EsperaEscritas(1)) {
            std::fprintf(stderr, "the station did not start\n");
            return 1;
        }
        espera(500);

        // 1. idle: the identifier is read every round, no item comes
        const qint64 antes = processadorUs();
        const qint64 antesClp = processadorUsDe(clp.Pid());
        QElapsedTimer relogio;
        relogio.start();
        espera(kMedicaoOciosaMs);
        const double us = double(relogio.elapsed()) * 1000.0;
        std::printf("CPU of the station, Asuan line polling an idle PLC: %.3f %% of one core over %.1f s (goal: a few %% at most)\n",
                    100.0 * double(processadorUs() - antes) / us, relogio.elapsed() / 1000.0);
        std::printf("CPU of the PLC simulator (node-opcua) answering the polls: %.3f %% of one core\n",
                    100.0 * double(processadorUsDe(clp.Pid()) - antesClp) / us);

        // 2. boxes: announcement to log row
        QList<double> tempos;
        for (int n = 1; n <= caixas; ++n) {
            const qint64 ultimo = UltimoIdLog(planta.db());
            QElapsedTimer caixa;
            caixa.start();
            clp.Comando(QStringLiteral("anunciar ") + item(3100000 + n));
            if (EsperaLinhasLog(planta.db(), ultimo, 1, 30000).isEmpty()) {
                std::fprintf(stderr, "box %d: no log row\n", n);
                break;
            }
            tempos << double(caixa.nsecsElapsed()) / 1e6;
            // the next box is announced once the cycle is ready again: after the label, the "1" to
            // the PLC and the waiting status
            if (!waitUntil([&] { return tela.status().startsWith(QStringLiteral("ERP Disponível")); }, 10000)) {
                std::fprintf(stderr, "box %d: the cycle did not come back\n", n);
                break;
            }
            espera(100);
        }
        std::sort(tempos.begin(), tempos.end());
        if (!tempos.isEmpty())
            std::printf("announcement to log row over %lld boxes: p50 %.1f ms, max %.1f ms\n",
                        static_cast<long long>(tempos.size()), tempos[tempos.size() / 2], tempos.last());
        tela.Para();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
