// What an order item's entries cost the boxes recorded on it. For items that already hold 0,
// 1,000, 10,000 and 50,000 entries (each item of its own, its quantity far off), per box:
//   recorded box  the station's chain in this process: checks, entry, order-item check, log row,
//                 label built and handed to a printer that takes it at once
//   recording     of that, the entry's part: its sequences and its transaction (entry, check, log
//                 row, commit), during which the item's row is held and every other station on the
//                 item waits
//   check         the order-item check alone (VerificaQuantidadeProduzida), on its own
// Figures in ms, p50 / p99 over the boxes of each item.
//
// Run from the build folder, with the private PostgreSQL and the template database there:
//   ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/rules/bench_item_produzido [boxes per item]
//   ../scripts/pg.sh stop .

#include "cadeia_teste.h"

#include "rules/gravacao_lote_entrada.h"
#include "rules/ordem_producao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kAquecimento = 10;
// Far above what the boxes and the entries weigh: no item is concluded during the run.
constexpr double kQuantidadeKg = 10000000;

double percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Entries of other days on the scenario's item, written in one statement as the ERP's loads are.
void acrescentaEntradas(TestDatabase &db, const Cenario &c, int quantas)
{
    if (quantas > 0)
        db.exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                               " peso, producao, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao)"
                               " SELECT nextval('tavro_pcp.sq_lote_entrada'), current_date - 1 - n % 30, ?, 10, 1, ?, ?, 14"
                               "   FROM generate_series(1, ?) AS n"),
                {c.sequencial, c.ordem, c.ordem, quantas});
    db.exec(QStringLiteral("ANALYZE tavro_pcp.lote_entrada"));
    db.exec(QStringLiteral("ANALYZE tavro_pcp.item_tabela_pcp"));
}

struct Figuras {
    std::vector<double> caixa, gravacao, verificacao;
    int gravadas = 0;
};

Figuras mede(TestDatabase &db, int entradas, int caixas)
{
    Destino semLotes;
    semLotes.separacao = 0;
    const Cenario c = NovoCenario(db, semLotes, caixas + kAquecimento, kQuantidadeKg);
    acrescentaEntradas(db, c, entradas);

    Figuras f;
    const TExecutaEtiqueta impressora = [](const labels::TEtiqueta &) { return TResultadoEtiqueta {true, true}; };
    TCadeiaItem cadeia = CadeiaItemPadrao();
    double gravacao = 0;
    cadeia.Adiciona(QStringLiteral("gravação"), [&](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        QElapsedTimer t;
        t.start();
        GravaLoteEntrada(item, ambiente);
        gravacao = ms(t);
        if (item.vERRO.isEmpty())
            ImpressaoEtiquetaCaixa(item, ambiente, 1, item.regras.gravacao.numeroCaixa,
                                   item.regras.gravacao.codigoFabrica, impressora);
    });

    AmbienteTeste ambiente;
    TEstadoItem item;
    for (int i = 0; i < caixas + kAquecimento; ++i) {
        item.LimparDadosItem();
        item.FRetorno = TextoItem(c.produto, c.preEtiquetas.at(i), 12, GramasCenario(10 + (i % 7) * 0.1));
        QElapsedTimer t;
        t.start();
        cadeia.Executa(item, ambiente);
        const double caixa = ms(t);
        if (!item.vERRO.isEmpty()) {
            std::fprintf(stderr, "box %d of the item with %d entries refused: %s\n", i + 1, entradas,
                         qUtf8Printable(item.vERRO));
            continue;
        }
        if (i < kAquecimento)
            continue;
        ++f.gravadas;
        f.caixa.push_back(caixa);
        f.gravacao.push_back(gravacao);
    }
    // The check as the last box of the item left it: the item's details are the chain's.
    for (int i = 0; i < caixas; ++i) {
        QElapsedTimer t;
        t.start();
        const bool concluiu = VerificaQuantidadeProduzida(item);
        f.verificacao.push_back(ms(t));
        if (concluiu)
            throw std::runtime_error("the item was concluded: its quantity is too small for the run");
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const int caixas = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    if (caixas + kAquecimento > 999) {
        std::fprintf(stderr, "at most %d boxes per item\n", 999 - kAquecimento);
        return 2;
    }
    try {
        PlantaRegras planta;
        std::printf("%d boxes per item (after %d not measured), ms p50 / p99\n", caixas, kAquecimento);
        std::printf("%15s | %-21s | %-21s | %-21s\n", "item's entries", "recorded box", "recording (item held)",
                    "check");
        for (const int entradas : {0, 1000, 10000, 50000}) {
            const Figuras f = mede(planta.db(), entradas, caixas);
            std::printf("%15d | %8.2f / %-10.2f | %8.2f / %-10.2f | %8.3f / %-10.3f%s\n", entradas,
                        percentil(f.caixa, 0.5), percentil(f.caixa, 0.99), percentil(f.gravacao, 0.5),
                        percentil(f.gravacao, 0.99), percentil(f.verificacao, 0.5), percentil(f.verificacao, 0.99),
                        f.gravadas == caixas ? "" : " (some boxes refused)");
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_item_produzido: %s\n", e.what());
        return 1;
    }
    return 0;
}
