// Figures of the line board against a copy of the demo plant, at 0, 1,000, 10,000 and 50,000
// cycle log rows today on one line (85 % recorded boxes with their entries, the rest refusals
// over a spread of codes, from midnight to now):
//
//   - the first read of the day (the window opening, and the recount every 5 minutes), on the
//     board's worker thread; and what opening the window costs its own thread;
//   - a refresh with nothing new, and a refresh after each new box (the timer's every 2 s);
//   - the window's refresh after each new box: asked of the worker, read there, handed back, the
//     charts and lists updated and the window painted (offscreen);
//   - the rows of the most frequent code (a click on its bar).
//
// Run from the build folder, with the private PostgreSQL and the template database there:
//   ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/production/bench_painel [repetitions]
//   ../scripts/pg.sh stop .

#include "medidas.h"
#include "production/estacao_teste.h"
#include "production/painel_linha_dados.h"
#include "production/tf_painel_linha.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tavro;
using namespace tavro::test;
using namespace tavro::bench;

namespace {

constexpr qint64 kLinha = 4;
constexpr qint64 kProduto = 17001;

std::vector<double> mede(int vezes, const std::function<void()> &antes, const std::function<void()> &passo)
{
    std::vector<double> ms;
    ms.reserve(vezes);
    for (int i = 0; i < vezes; ++i) {
        if (antes)
            antes();
        QElapsedTimer t;
        t.start();
        passo();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Rows of today on the line, the oldest first, spread from midnight to now.
void acrescentaLinhas(TestDatabase &db, qint64 primeiro, int quantas)
{
    if (quantas <= 0)
        return;
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso, peso_padrao_real)"
                " SELECT ? + n, LOCALTIMESTAMP(0), ?, 20.0, 19.8 + (n % 7) * 0.1"
                "   FROM generate_series(1, ?) AS n WHERE n % 20 NOT IN (0, 1, 2)"),
            {primeiro, kProduto, quantas});
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_lote_entrada,"
                " data_criacao, mensagem_erro)"
                " SELECT ? + n, ?, CASE WHEN n % 20 NOT IN (0, 1, 2) THEN ? + n END,"
                "        date_trunc('day', LOCALTIMESTAMP(0))"
                "          + make_interval(secs => floor(n * extract(epoch FROM LOCALTIMESTAMP(0) - date_trunc('day', LOCALTIMESTAMP(0)))"
                "                                     / (? + 1))),"
                "        CASE n % 20 WHEN 0 THEN 'ERROR_0002: Não leitura de peso na balança'"
                "                    WHEN 1 THEN 'ERROR_000' || (3 + n % 7) || ': carga'"
                "                    WHEN 2 THEN 'ERROR_0005: Caixa já utilizada'"
                "                    ELSE 'Gerado Lote Entrada' END"
                "   FROM generate_series(1, ?) AS n"),
            {primeiro, kLinha, primeiro, quantas, quantas});
    db.exec(QStringLiteral("ANALYZE tavro_pcp.producao_automatica"));
    db.exec(QStringLiteral("ANALYZE tavro_pcp.lote_entrada"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("station.*=false\nstation.*.critical=true"));
    const int vezes = argc > 1 ? qMax(5, QString::fromLocal8Bit(argv[1]).toInt()) : 50;

    try {
        PlantaTeste planta;
        TestDatabase &db = planta.db();
        db.exec(QStringLiteral("INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_liquido,"
                               " permite_peso_padrao) VALUES (?, 'P17001', 'Produto padrão 20 kg', 20.0, 1)"),
                {kProduto});
        const QDate hoje = db.value(QStringLiteral("SELECT CAST(LOCALTIMESTAMP AS date)")).toDate();
        qint64 proximoId = 20000000;

        std::printf("line board, %d repetitions per figure; times in ms, p50 / p99\n", vezes);
        std::printf("%9s | %-15s | %-15s | %-15s | %-15s | %-15s | %-15s\n", "rows", "first read", "window opens",
                    "refresh, idle", "refresh, 1 box", "window, 1 box", "code's rows");
        int linhas = 0;
        for (const int alvo : {0, 1000, 10000, 50000}) {
            acrescentaLinhas(db, proximoId, alvo - linhas);
            proximoId += alvo - linhas;
            linhas = alvo;

            TPainelLinhaDados dados;
            const auto abre = mede(vezes, {}, [&] { dados.Abre(hoje, kLinha); });
            const auto ocioso = mede(vezes, {}, [&] { dados.Atualiza(); });
            // one young box arrives before each refresh (the row is written off the clock)
            const auto novaCaixa = [&] {
                db.exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica,"
                                       " id_linha_producao, data_criacao, mensagem_erro)"
                                       " VALUES (?, ?, LOCALTIMESTAMP(0), 'ERROR_0002: Não leitura de peso na balança')"),
                        {++proximoId, kLinha});
            };
            const auto umaCaixa = mede(vezes, novaCaixa, [&] { dados.Atualiza(); });
            // the window's own thread while it opens: the day is read on the worker
            const auto esperaLeitura = [](TF_PainelLinha &p, int antes) {
                QEventLoop laco;
                while (p.Leituras() <= antes || p.Lendo())
                    laco.processEvents(QEventLoop::WaitForMoreEvents);
            };
            // (closing it waits for its worker: off the clock)
            std::unique_ptr<TF_PainelLinha> aberto;
            const auto abreJanela = mede(std::max(5, vezes / 5), [&] { aberto.reset(); }, [&] {
                aberto = std::make_unique<TF_PainelLinha>(kLinha, QStringLiteral("Linha 4"), hoje);
            });
            aberto.reset();
            // the window shown offscreen, its drawing flushed with each refresh
            TF_PainelLinha painel(kLinha, QStringLiteral("Linha 4"), hoje);
            painel.TimerAtualiza()->stop();
            painel.resize(1280, 820);
            painel.show();
            esperaLeitura(painel, 0);
            QApplication::processEvents();
            const auto janela = mede(vezes, novaCaixa, [&] {
                const int antes = painel.Leituras();
                painel.Atualiza();
                esperaLeitura(painel, antes);
                painel.repaint();
            });
            const QString codigo = dados.Pareto().isEmpty() ? QStringLiteral("ERROR_0002") : dados.Pareto().first().codigo;
            const auto codigoLinhas = mede(std::max(5, vezes / 5), {}, [&] { (void)dados.CaixasDoCodigo(codigo); });
            linhas += 2 * vezes; // the boxes added above
            proximoId += 1;

            std::printf("%9d | %6.2f / %-6.2f | %6.2f / %-6.2f | %6.2f / %-6.2f | %6.2f / %-6.2f | %6.2f / %-6.2f | %6.2f / %-6.2f\n",
                        alvo, percentil(abre, 0.5), percentil(abre, 0.99), percentil(abreJanela, 0.5),
                        percentil(abreJanela, 0.99), percentil(ocioso, 0.5), percentil(ocioso, 0.99),
                        percentil(umaCaixa, 0.5), percentil(umaCaixa, 0.99), percentil(janela, 0.5),
                        percentil(janela, 0.99), percentil(codigoLinhas, 0.5), percentil(codigoLinhas, 0.99));
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
