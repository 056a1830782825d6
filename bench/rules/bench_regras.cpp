// The item chain per box, next to the same statements issued directly:
//   BM_Cadeia/aceita          a box of line 4's order without batches, accepted (15 statements)
//   BM_Cadeia/lote            a plastic-packed box weighed into its export batch (23 statements)
//   BM_Comandos/aceita, /lote the same statements with the same values, each prepared once and
//                             run again, rows read: what the database and the round trips cost
// The difference is what the chain adds (statement preparation, values, rules).
//
// Run from the build folder with the demo plant loaded (scripts/run-station.sh loads it into
// database "tavro"; or schema/load.sh --demo DB):
//   source pg/env; PGDATABASE=tavro ClientName=DEMO01 bench/rules/bench_regras

#include "db/connection_registry.h"
#include "db/query.h"
#include "host/datamodule_library.h"
#include "rules/cadeia_item.h"
#include "rules/consultas_regras.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <memory>

using namespace tavro;
using namespace tavro::consultas;

namespace {

// Shared by Ambiente and comandos(), so the chain's environment and the direct run send the same
// text for the parameters.
const QString kSqlParametros = QStringLiteral(
    "SELECT p.*, to_char(LOCALTIMESTAMP(0), 'HH24:MI') AS hora_transacao FROM tavro_pcp.parametros p"
    " WHERE p.codigo_empresa = CAST(:codigo_empresa AS bigint)");
const QString kSqlAgora = QStringLiteral("SELECT LOCALTIMESTAMP(0) AS \"Data\"");

// Surroundings with fixed answers, so that a run depends only on the box and the database. The
// plant parameters are the exception: they are read from the database and kept in FParametros. The
// station and process parameters come back as empty QVariants.
class Ambiente : public TAmbienteCiclo {
public:
    // Runs a query, so the database must be reachable before an Ambiente is built; main() checks
    // that before it registers the benchmarks.
    Ambiente() { ReabreParametrosPlanta(); }
    QVariant LinhaTela(const QString &) const override { return 1; }
    QVariant ParametroPlanta(const QString &c) const override { return FParametros.Valor(c); }
    void ReabreParametrosPlanta() override
    {
        db::Query q;
        q.prepare(kSqlParametros);
        q.bind(QStringLiteral("codigo_empresa"), 1);
        q.exec();
        // The row is replaced as a whole. With no row for company 1 it becomes an empty one, and
        // nothing of the previous read stays.
        FParametros = q.next() ? TLinhaDados::DaConsulta(q) : TLinhaDados();
    }
    QVariant ParametroEstacao(const QString &) const override { return {}; }
    QVariant ProcessoTela(const QString &) const override { return {}; }
    QString NomeEstacao() const override { return QStringLiteral("DEMO01"); }
    bool PararSolicitado() const override { return false; }
    void Monitoragem(const QString &) override {}

private:
    TLinhaDados FParametros;
};

// The text the chain reads and the pre-label number inside it. Both must name the same box: the
// chain takes the number from the text, while comandos() binds preEtiqueta directly.
struct Caso {
    QString item;
    qint64 preEtiqueta;
};
// The benchmarks are registered with pointers to these two cases and run later, so the cases must
// outlive main()'s registration calls.
const Caso kAceita {QStringLiteral("0000010010000400001R1012%12345g"), 400001};
const Caso kLote {QStringLiteral("0000010030000400006R1012%12345g"), 400006};

// The keys of valores carry no colon; BM_Comandos puts it in front when it binds.
struct Comando {
    QString sql;
    QVariantMap valores;
};

// The statements the chain runs for the box, in its order, with the values it binds.
QList<Comando> comandos(const Caso &caso, const TEstadoItem &feito)
{
    const qint64 pre = caso.preEtiqueta;
    const QString produto = feito.FCodigoProduto;
    const qint64 ordem = feito.numero_op.toLongLong();
    const qint64 itemOp = feito.regras.detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp"));
    const qint64 sequencial = feito.FSequencialProduto.toLongLong();
    const QDate dia = feito.data_producao.toDateTime().date();
    QList<Comando> c = {
        {kSqlReservaPreEtiqueta, {{"id_pre_etiqueta", pre}}},
        {kSqlPreEtiquetaUtilizada, {{"id_pre_etiqueta", pre}}},
        {kSqlPreEtiqueta, {{"id_pre_etiqueta", pre}}},
        {kSqlLinhaProducao, {{"id_linha_producao", 4}}},
        {kSqlParametros, {{"codigo_empresa", 1}}},
        {kSqlAgora, {}},
        {kSqlOrdemProducaoDefault,
         {{"codigo_empresa", 1}, {"codigo_produto", produto}, {"data", dia}, {"id_linha_producao", 4}, {"id_processo", 0}}},
        {kSqlListaOrdens, {{"chave", 9}, {"numeros", QStringLiteral("{%1}").arg(ordem)}}},
        {kSqlOrdemProducao, {{"CODIGO_PRODUTO", produto}, {"permite_selecionar_op", 0}}},
        {kSqlDetalhesProduto,
         {{"ordem_producao", ordem}, {"id_item_tabela_pcp", itemOp}, {"codigo_produto", produto}, {"origem", "P"}}},
        {kSqlSituacaoItem, {{"id_item_tabela_pcp", itemOp}}},
        {kSqlTara, {{"p_qtd_pc", 12}, {"codigo_produto", produto}, {"id_item_tabela_pcp", itemOp}}},
        {kSqlControlePecaOrdemVenda, {{"id_ordem_venda", 1}}},
        {kSqlDestinoOP, {{"id_tabela_pcp", ordem}, {"sequencial_produto", sequencial}}},
    };
    // A batch id above 0 adds eight statements between the fourteen common ones and the closing
    // one: 14 + 8 + 1 = 23. Without a batch the list has 14 + 1 = 15.
    if (feito.regras.id_lote_separacao > 0) {
        const qint64 lote = feito.regras.id_lote_separacao;
        // The first and last of these bind the same Julian day number, one integer per calendar
        // date. The weights are constants that fit kLote's text: 12.345 kg less 1.3 of tare gives
        // 11.045. The two sample fields left unset are bound as nulls that still carry their type.
        c += QList<Comando> {
            {kSqlTravaDia, {{"dia", dia.toJulianDay()}}},
            {kSqlLoteSeparacao, {{"SEQUENCIAL_PRODUTO", sequencial}, {"ID_LOTE_SEPARACAO", 0}, {"DATA_PRODUCAO", dia}}},
            {kSqlQtdAmostras, {{"id_lote_separacao", lote}}},
            {kSqlPreEtiquetaLote,
             {{"SEQUENCIAL_PRODUTO", sequencial}, {"ID_PRE_ETIQUETA", 0}, {"ID_TABELA_PCP", ordem}, {"DATA_PRODUCAO", dia}}},
            {kSqlAtualizaLote, {{"PESO_PRODUZIDO", 11.045}, {"SITUACAO", "A"}, {"ID_LOTE_SEPARACAO", lote}}},
            {kSqlValoresAmostra, {{"id_pre_etiqueta", pre}}},
            {kSqlAlteraPreEtiqueta,
             {{"peso_liquido", 11.045}, {"tara", 1.3}, {"pecas", 12}, {"id_lote_separacao", lote}, {"sequencia_etiqueta", 1},
              {"amostra", "N"}, {"amostra_automatica", 0}, {"user_separacao_amostra", QVariant(QMetaType::fromType<QString>())},
              {"data_separacao_amostra", QVariant(QMetaType::fromType<QDateTime>())}, {"ultima_etiqueta_lote", 0},
              {"id_tabela_pcp", ordem}, {"id_pre_etiqueta", pre}}},
            {kSqlLiberaDia, {{"dia", dia.toJulianDay()}}},
        };
    }
    // Appended after the optional batch part so that it ends the list in both cases, with the same
    // id as the first statement.
    c.append({kSqlLiberaPreEtiqueta, {{"id_pre_etiqueta", pre}}});
    return c;
}

// Clears what the previous box left, so one TEstadoItem can serve every iteration. The outcome is
// in item itself, where BM_Cadeia reads vERRO; BM_Comandos keeps the returned copy.
TEstadoItem processa(const Caso &caso, Ambiente &ambiente, TEstadoItem &item, const TCadeiaItem &cadeia)
{
    item.LimparDadosItem();
    item.FRetorno = caso.item;
    cadeia.Executa(item, ambiente);
    return item;
}

// The environment, the item and the chain are built once, outside the timed loop, so their
// construction and the first read of the parameters are not counted. A refused box ends the
// benchmark with the chain's own message, since the time of a refusal would not be comparable.
void BM_Cadeia(benchmark::State &state, const Caso *caso)
{
    Ambiente ambiente;
    TEstadoItem item;
    item.vEsteira = QStringLiteral("Serial");
    const TCadeiaItem cadeia = CadeiaItemPadrao();
    for (auto _ : state) {
        processa(*caso, ambiente, item, cadeia);
        if (!item.vERRO.isEmpty()) {
            state.SkipWithError(item.vERRO.toStdString().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Runs the chain once, untimed, to learn the values, then prepares every statement, also untimed.
// The loop measures only binding, execution and reading. If the chain refuses the box there are no
// values to bind, and the function returns before the loop.
void BM_Comandos(benchmark::State &state, const Caso *caso)
{
    Ambiente ambiente;
    TEstadoItem item;
    item.vEsteira = QStringLiteral("Serial");
    const TEstadoItem feito = processa(*caso, ambiente, item, CadeiaItemPadrao());
    if (!feito.vERRO.isEmpty()) {
        state.SkipWithError(feito.vERRO.toStdString().c_str());
        return;
    }
    const QSqlDatabase conexao = db::ConnectionRegistry::instance().database(db::kDataBase);
    std::vector<std::pair<std::unique_ptr<QSqlQuery>, QVariantMap>> preparados;
    for (const Comando &c : comandos(*caso, feito)) {
        auto q = std::make_unique<QSqlQuery>(conexao);
        // Has to be set before the query is prepared. The rows are then read once in order,
        // without support for moving back.
        q->setForwardOnly(true);
        if (!q->prepare(c.sql)) {
            state.SkipWithError(q->lastError().text().toStdString().c_str());
            return;
        }
        preparados.emplace_back(std::move(q), c.valores);
    }
    // Shows the length of the list beside the times, 15 or 23, which tells whether the chain
    // really took the batch path.
    state.counters["comandos"] = static_cast<double>(preparados.size());
    for (auto _ : state) {
        for (auto &[q, valores] : preparados) {
            // Bound again in every iteration, so this cost is part of the figure. The key
            // "id_pre_etiqueta" becomes ":id_pre_etiqueta", the form the statement uses.
            for (auto v = valores.cbegin(); v != valores.cend(); ++v)
                q->bindValue(QLatin1Char(':') + v.key(), v.value());
            // Returns instead of breaking: a break would leave only the loop over the statements,
            // and the next iteration would start after a failure.
            if (!q->exec()) {
                state.SkipWithError(q->lastError().text().toStdString().c_str());
                return;
            }
            // Fetches every row; DoNotOptimize keeps the compiler from dropping the read of a
            // value nobody uses.
            while (q->next())
                benchmark::DoNotOptimize(q->value(0));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Keeps the station's debug and info lines out of the measured time.
    QLoggingCategory::setFilterRules(QStringLiteral("station.*.debug=false\nstation.*.info=false"));
    // Declared outside the try block so that the data module lives until main() ends, after the
    // last benchmark.
    std::unique_ptr<TDataModule_Library> dados;
    try {
        dados = std::make_unique<TDataModule_Library>();
        dados->Database1();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no database (%s): load the demo plant and point PGDATABASE at it\n", e.what());
        return 1;
    }
    // Real time, because a box mostly waits for the server and that wait does not show in this
    // process's processor time. It also decides how many iterations are run.
    benchmark::RegisterBenchmark("BM_Cadeia/aceita", BM_Cadeia, &kAceita)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Comandos/aceita", BM_Comandos, &kAceita)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Cadeia/lote", BM_Cadeia, &kLote)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Comandos/lote", BM_Comandos, &kLote)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
