// Processor time of an "Asuan" line polling an idle PLC, and per box the time from the PLC's
// announcement to the box's log row, each box announced once the cycle is ready for it. The PLC
// is the node-opcua simulator (installed under the build tree by scripts/setup-node.sh); the
// station runs offscreen on the demo plant's line 31. The announcement is stamped by the
// simulator when the item goes up on its tags, the row by the station's own log line written
// right after the recording's COMMIT, both on the machine's monotonic clock.
//
// Next to it the floor: a plain client of the same library reading the same 33 tags (identifier
// and data) in one Read, once per poll pause, as often as there were boxes times ten.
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

#include "opcclient/cliente_opc.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include <dlfcn.h>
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

// The station's log line of a recorded box (written right after its COMMIT), stamped as written.
class LinhasGravacao {
public:
    static LinhasGravacao &instancia()
    {
        static LinhasGravacao l;
        return l;
    }
    void instala()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("station.*=false\nstation.*.critical=true\ntavro.*=false\ntavro.rules.gravacao.info=true"));
        FAnterior = qInstallMessageHandler(&LinhasGravacao::trata);
    }
    std::vector<qint64> gravadas()
    {
        std::lock_guard trava(FMutex);
        return FGravadas;
    }

private:
    static void trata(QtMsgType tipo, const QMessageLogContext &contexto, const QString &texto)
    {
        const qint64 agora = std::chrono::steady_clock::now().time_since_epoch().count();
        LinhasGravacao &l = instancia();
        if (tipo == QtCriticalMsg || tipo == QtFatalMsg) {
            if (l.FAnterior)
                l.FAnterior(tipo, contexto, texto);
            return;
        }
        static const QRegularExpression gravada(QStringLiteral("^linha -?[0-9]+: lote entrada "));
        if (qstrcmp(contexto.category, "tavro.rules.gravacao") == 0 && gravada.match(texto).hasMatch()) {
            std::lock_guard trava(l.FMutex);
            l.FGravadas.push_back(agora);
        }
    }
    QtMessageHandler FAnterior = nullptr;
    std::mutex FMutex;
    std::vector<qint64> FGravadas;
};

// The simulator's stamp of the item that went up last ("item TEXT at NS"); 0 when none.
qint64 carimboItem(const QStringList &linhas, const QString &texto)
{
    const QString inicio = QStringLiteral("item ") + texto + QStringLiteral(" at ");
    for (qsizetype i = linhas.size() - 1; i >= 0; --i)
        if (linhas.at(i).startsWith(inicio))
            return linhas.at(i).mid(inicio.size()).toLongLong();
    return 0;
}

// A plain client of the library: one Read of the identifier and the 32 data tags, `vezes` times,
// each after the pause the station's polls leave. Milliseconds per Read; empty on failure.
std::vector<double> leiturasPuras(const QString &url, int vezes)
{
    std::vector<double> tempos;
    void *biblioteca = ::dlopen(TAVRO_OPC_LIB_DIR "/libtavro_opcclient.so", RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca)
        return tempos;
    const auto conecta = reinterpret_cast<decltype(&tavro_opc_connect)>(::dlsym(biblioteca, "tavro_opc_connect"));
    const auto grupo = reinterpret_cast<decltype(&tavro_opc_add_group)>(::dlsym(biblioteca, "tavro_opc_add_group"));
    const auto item = reinterpret_cast<decltype(&tavro_opc_add_item)>(::dlsym(biblioteca, "tavro_opc_add_item"));
    const auto le = reinterpret_cast<decltype(&tavro_opc_read_items)>(::dlsym(biblioteca, "tavro_opc_read_items"));
    const auto desconecta = reinterpret_cast<decltype(&tavro_opc_disconnect)>(::dlsym(biblioteca, "tavro_opc_disconnect"));
    if (!conecta || !grupo || !item || !le || !desconecta)
        return tempos;
    const int32_t conexao = conecta("", url.toLatin1().constData(), -1);
    if (conexao == -1)
        return tempos;
    int32_t taxa = 0;
    float banda = 0;
    const int32_t g = grupo(conexao, "", &taxa, &banda);
    std::vector<int32_t> itens {item(conexao, g, "ns=1;s=Linha31.Ident")};
    for (int slot = 0; slot < 32; ++slot)
        itens.push_back(item(conexao, g, QStringLiteral("ns=1;s=Linha31.Dado[%1]").arg(slot).toLatin1().constData()));
    std::vector<tavro_opc_value> valores(itens.size());
    std::vector<int32_t> situacoes(itens.size());
    for (int i = 0; i < vezes; ++i) {
        QThread::msleep(20);
        const auto antes = std::chrono::steady_clock::now();
        if (le(conexao, g, int32_t(itens.size()), itens.data(), valores.data(), nullptr, nullptr, situacoes.data()) != 0)
            break;
        tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes).count());
    }
    desconecta(conexao);
    return tempos;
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
    LinhasGravacao::instancia().instala();
    const int caixas = argc > 1 ? qBound(1, QString::fromLocal8Bit(argv[1]).toInt(), 500) : 10;

    try {
        TAutomacaoAsuan::DefinePastaBiblioteca(QStringLiteral(TAVRO_OPC_LIB_DIR));
        PlantaTeste planta;
        SimuladorClp clp(QStringLiteral(TAVRO_NODE_DIR), QStringLiteral("Linha31"), {QStringLiteral("--stamp")});
        if (clp.Url().isEmpty()) {
            std::fprintf(stderr, "the PLC simulator did not start: %s\n", qUtf8Printable(clp.Erros()));
            return 1;
        }
        planta.db().exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET plc_tag_server = ?,"
                                        " plc_tag_identificador = 'ns=1;s=Linha31.Ident',"
                                        " plc_tag_read_item1 = 'ns=1;s=Linha31.Dado',"
                                        " plc_tag_write_item1 = 'ns=1;s=Linha31.Escrita', porta_impressora_1 = 'LPT1'"),
                         {clp.Url()});
        // pre-labels past the demo plant's twenty, as those are made, and room in their order
        planta.db().exec(QStringLiteral("INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,"
                                        " sequencial_produto, id_tabela_pcp, amostra, amostra_automatica, data_criacao,"
                                        " ultima_etiqueta_lote)"
                                        " SELECT 3100000 + n, 'P' || (3100000 + n), 31, (n - 1) % 3 + 1, 310, 'N', 0,"
                                        "        localtimestamp(0), 0"
                                        "   FROM generate_series(21, ?) AS n ON CONFLICT DO NOTHING"),
                         {caixas});
        planta.db().exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 1000000"
                                        " WHERE id_tabela_pcp = 310"));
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

        // 2. boxes: announcement (the simulator's stamp) to log row (the station's line after COMMIT)
        std::vector<double> tempos, tomadas;
        LinhasGravacao &gravacao = LinhasGravacao::instancia();
        for (int n = 1; n <= caixas; ++n) {
            const std::size_t antesGravadas = gravacao.gravadas().size();
            const QString texto = item(3100000 + n);
            clp.Comando(QStringLiteral("anunciar ") + texto);
            if (!waitUntil([&] { return gravacao.gravadas().size() > antesGravadas; }, 30000)) {
                std::fprintf(stderr, "box %d: not recorded\n", n);
                break;
            }
            const qint64 anuncio = carimboItem(clp.Linhas(), texto);
            if (anuncio <= 0) {
                std::fprintf(stderr, "box %d: the simulator gave no stamp\n", n);
                break;
            }
            tempos.push_back(double(gravacao.gravadas().back() - anuncio) / 1e6);
            // the station's "0" (the item taken) after the announcement
            for (const QString &l : clp.Linhas())
                if (l.startsWith(QLatin1String("escrita 0 at ")) && l.mid(13).toLongLong() > anuncio) {
                    tomadas.push_back(double(l.mid(13).toLongLong() - anuncio) / 1e6);
                    break;
                }
            // the next box is announced once the cycle is ready again: after the label, the "1" to
            // the PLC and the waiting status
            if (!waitUntil([&] { return tela.status().startsWith(QStringLiteral("ERP Disponível")); }, 10000)) {
                std::fprintf(stderr, "box %d: the cycle did not come back\n", n);
                break;
            }
            espera(100);
        }
        tela.Para();
        if (!tempos.empty())
            std::printf("announcement to log row over %zu boxes: p50 %.1f ms, p99 %.1f ms, max %.1f ms (goal: p50 <= 20 ms)\n",
                        tempos.size(), percentil(tempos, 0.5), percentil(tempos, 0.99),
                        *std::max_element(tempos.begin(), tempos.end()));
        if (!tomadas.empty())
            std::printf("  of which announcement to the station's \"0\" at the PLC (item read, handshake write): p50 %.1f ms,"
                        " p99 %.1f ms\n",
                        percentil(tomadas, 0.5), percentil(tomadas, 0.99));

        // 3. the floor: a plain client's one Read of the same 33 tags
        const std::vector<double> puras = leiturasPuras(clp.Url(), caixas * 10);
        if (puras.empty())
            std::fprintf(stderr, "the plain client read nothing\n");
        else
            std::printf("floor, a plain client's one Read of the 33 tags (%zu reads, 20 ms apart): p50 %.2f ms, p99 %.2f ms\n",
                        puras.size(), percentil(puras, 0.5), percentil(puras, 0.99));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
