// Label throughput:
//   BM_MesclaModeloZPL       ZPL merges per second (the demo's 203 dpi box label, ten columns)
//   BM_EnviaEtiquetaTcp      labels per second merged and sent to the raw printer simulator over
//                            loopback TCP, each a whole raw job (connect, send, printer closes)
//   BM_TrabalhoEtiquetaZPL   labels per second through label jobs (layout, statement, merge, send,
//                            use stamp), the 800 ms confirmation excluded; needs the demo database
//
// Run from the build folder; for the database figures first `source pg/env`, with the demo plant
// loaded (scripts/run-station.sh loads it into database "tavro"):
//   PGDATABASE=tavro ClientName=DEMO01 bench/labels/bench_labels

#include "host/datamodule_library.h"
#include "labels/erros.h"
#include "labels/etiqueta_zpl.h"
#include "labels/gera_etiqueta.h"
#include "labels/impressora.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace tavro::labels;

namespace {

const QString kModelo = QStringLiteral(
    "^XA\n^CI28\n^PW812\n^FO30,30^A0N,30,30^FD<<EMPRESA>>^FS\n^FO30,65^A0N,22,22^FDSIF <<SIF>>^FS\n"
    "^FO30,110^A0N,40,40^FD<<DESCRICAO>>^FS\n^FO30,165^A0N,28,28^FDProduto <<CODIGO_PRODUTO>>^FS\n"
    "^FO30,205^A0N,28,28^FDPeso líquido <<PESO_LIQUIDO>> kg    Peso bruto <<PESO_BRUTO>> kg^FS\n"
    "^FO30,245^A0N,28,28^FDPeças <<QUANTIDADE>>^FS\n"
    "^FO30,285^A0N,28,28^FDProdução <<DATA_PRODUCAO>>    Validade <<DATA_VALIDADE>>^FS\n"
    "^FO30,340^BY2^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS\n^XZ");

QSqlRecord linhaDemo()
{
    QSqlRecord r;
    const std::pair<const char *, const char *> colunas[] = {
        {"DESCRICAO", "PICANHA BOVINA RESFRIADA"}, {"CODIGO_PRODUTO", "1001"}, {"PESO_LIQUIDO", "20,000"},
        {"PESO_BRUTO", "21,200"}, {"QUANTIDADE", "12"}, {"DATA_PRODUCAO", "15/06/2024"},
        {"DATA_VALIDADE", "15/07/2024"}, {"NUMERO_CAIXA", "00012345"}, {"EMPRESA", "FRIGORIFICO DEMONSTRACAO"},
        {"SIF", "1234"},
    };
    for (const auto &[nome, valor] : colunas) {
        QSqlField f(QString::fromLatin1(nome), QMetaType::fromType<QString>());
        f.setValue(QString::fromUtf8(valor));
        r.append(f);
    }
    return r;
}

QString gPorta; // the simulator's port name (mapped to its address)

void BM_MesclaModeloZPL(benchmark::State &state)
{
    const QSqlRecord linha = linhaDemo();
    for (auto _ : state)
        benchmark::DoNotOptimize(MesclaModeloZPL(kModelo, linha));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MesclaModeloZPL);

void BM_EnviaEtiquetaTcp(benchmark::State &state)
{
    const QSqlRecord linha = linhaDemo();
    for (auto _ : state) {
        try {
            EnviaImpressoraPorta(MesclaModeloZPL(kModelo, linha), gPorta);
        } catch (const TErroEtiqueta &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnviaEtiquetaTcp)->UseRealTime();

// Whole label jobs of 20 copies of the demo's ZPL box label (layout 2), with the layout's own
// parameter and a fixed statement standing in for a recorded box.
void BM_TrabalhoEtiquetaZPL(benchmark::State &state)
{
    constexpr int kCopias = 20;
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = 2;
    e.portaImpressora = gPorta;
    e.qtdEtiquetas = kCopias;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.idLinhaProducao = 1;
    e.sqlFixaImpressao = QStringLiteral(
        "SELECT 'FRIGORIFICO DEMONSTRACAO' AS \"EMPRESA\", '1234' AS \"SIF\", 'PICANHA BOVINA RESFRIADA' AS "
        "\"DESCRICAO\", '1001' AS \"CODIGO_PRODUTO\", '20,000' AS \"PESO_LIQUIDO\", '21,200' AS \"PESO_BRUTO\", "
        "'12' AS \"QUANTIDADE\", '15/06/2024' AS \"DATA_PRODUCAO\", '15/07/2024' AS \"DATA_VALIDADE\", "
        "CAST(:NUMERO_CAIXA AS varchar) AS \"NUMERO_CAIXA\"");
    for (auto _ : state) {
        auto conclusao = TGeraEtiquetaTesteira::CriarEtq(e, false);
        if (!conclusao->AguardaComEventos(std::chrono::minutes(5)) || !conclusao->EtiquetaImpressa()) {
            state.SkipWithError("the label job failed (is the demo database loaded and the simulator up?)");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCopias);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("station.*.debug=false\nstation.*.info=false"));

    QProcess simulador;
    simulador.setProgram(QStringLiteral(PRINTER_SIMULATOR));
    simulador.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
    simulador.start();
    QByteArray linha;
    while (!linha.startsWith("LISTENING ") && simulador.waitForReadyRead(10000))
        linha = simulador.readLine().trimmed();
    if (!linha.startsWith("LISTENING ")) {
        std::fputs("printer simulator did not start\n", stderr);
        return 1;
    }
    // the printer by a port name, as on a station: its address in a port map of this run
    QTemporaryDir pastaMapa;
    QFile mapa(pastaMapa.filePath(QStringLiteral("portas.ini")));
    if (!pastaMapa.isValid() || !mapa.open(QIODevice::WriteOnly)
        || mapa.write("[ports]\nLPT1=tcp://127.0.0.1:" + linha.mid(10) + "\n") < 0) {
        std::fputs("cannot write the port map\n", stderr);
        return 1;
    }
    mapa.close();
    qputenv("TAVRO_PORT_MAP", QFile::encodeName(mapa.fileName()));
    gPorta = QStringLiteral("LPT1");
    TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(0));

    std::unique_ptr<tavro::TDataModule_Library> dados;
    try {
        dados = std::make_unique<tavro::TDataModule_Library>();
        dados->Database1();
        benchmark::RegisterBenchmark("BM_TrabalhoEtiquetaZPL", BM_TrabalhoEtiquetaZPL)->UseRealTime();
    } catch (const std::exception &e) {
        dados.reset();
        std::fprintf(stderr, "no database (%s): label job figures left out\n", e.what());
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    simulador.write("quit\n");
    simulador.waitForFinished(5000);
    return 0;
}
