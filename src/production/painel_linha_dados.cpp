/*
 * Keeps the running counts of one day's automatic boxes, for one production line or all of them,
 * and derives the chart and table data from them. Abre reads the whole day; Atualiza normally
 * reads just the log rows above an id horizon. Both go through Le, which gathers results in
 * locals, splits them at a cut id into settled and young rows, and then updates the members.
 * Compoe adds the two parts into the totals that CaixasPorMinuto, CaixasPorHora, Pareto,
 * SobrepesoPorProduto and Foto work from without touching the database. Abre must come first,
 * since the day and line it stores filter the statements.
 */
#include "production/painel_linha_dados.h"

#include "production/consultas_producao.h"

#include <algorithm>
#include <utility>

namespace tavro {

namespace {

// The two variants of each statement differ only in the line filter: one line, or every line
// ("TODAS", rows without a line included). Each is served by its own index of
// schema/15_indices.sql (line, day, -id / day, -id).
#define TAVRO_FILTRO_LINHA "pa.id_linha_producao = CAST(:id_linha_producao AS bigint)\n   AND "
#define TAVRO_FILTRO_TODAS ""

// A row's Pareto code: "" for a recorded box, the "ERROR_nnnn" its text starts with, else OUTROS.
#define TAVRO_CODIGO_PAINEL                                                     \
    "CASE WHEN pa.mensagem_erro = 'Gerado Lote Entrada' THEN ''\n"              \
    "            WHEN pa.mensagem_erro ~ '^ERROR_[0-9]{4}' THEN substr(pa.mensagem_erro, 1, 10)\n" \
    "            ELSE 'OUTROS' END"

// Rows of the day above the horizon, counted per minute and code; "assentado" tells the rows up
// to the cut (old enough to be settled) from the younger ones, which the next refresh reads
// again. No join: the counts read the log rows alone.
#define TAVRO_AGREGADO_PAINEL(FILTRO)                                                               \
    "SELECT /*PainelLinha*/ CASE WHEN pa.id_producao_automatica <= CAST(:corte AS bigint) THEN 1 ELSE 0 END AS assentado,\n" \
    "       date_trunc('minute', pa.data_criacao) AS minuto,\n"                                    \
    "       " TAVRO_CODIGO_PAINEL " AS codigo,\n"                                                   \
    "       count(*) AS caixas,\n"                                                                 \
    "       max(pa.id_producao_automatica) AS ultimo_id\n"                                         \
    "  FROM tavro_pcp.producao_automatica pa\n"                                                    \
    " WHERE " FILTRO "CAST(pa.data_criacao AS date) = CAST(:dia AS date)\n"                         \
    "   AND -pa.id_producao_automatica < -CAST(:horizonte AS bigint)\n"                            \
    "   AND pa.origem_automatica = 1\n"                                                            \
    " GROUP BY 1, 2, 3"

// The same rows' recorded boxes with their entries, summed per product for the giveaway, settled
// (_a) and young (_r) apart, with the product's code and description. The entry is the box's only through its "Gerado Lote Entrada" row (a label
// failure's rows point at the same entry); the product counts when it is sold at a standard
// weight (permite_peso_padrao): a catch-weight product's peso_liquido is only a nominal figure.
// Two forms: the whole day's read joins entries and products as the planner sees fit; a refresh
// looks them up per row (LATERAL ... LIMIT 1 is never turned into a join), since the plan kept
// for the prepared statement cannot know how few rows lie above the horizon and would hash every
// entry of the table.
#define TAVRO_SOMA_PESO(SUFIXO, CONDICAO)                                                           \
    "       count(*) FILTER (WHERE " CONDICAO ") AS caixas" SUFIXO ",\n"                          \
    "       count(le.peso_padrao) FILTER (WHERE " CONDICAO ") AS caixas_padrao" SUFIXO ",\n"     \
    "       sum(le.peso_real) FILTER (WHERE " CONDICAO ") AS peso_liquido" SUFIXO ",\n"           \
    "       sum(le.peso_real) FILTER (WHERE " CONDICAO " AND le.peso_padrao IS NOT NULL) AS peso_real" SUFIXO ",\n" \
    "       sum(le.peso_padrao) FILTER (WHERE " CONDICAO ") AS peso_padrao" SUFIXO
// The grouping is done before the product is joined, so the code and description stay out of the
// GROUP BY. Entries without a product fall together under product 0, and the LEFT JOIN keeps that
// group with a null code and description. Both forms of the statement need :corte, because the _a
// and _r columns split at it.
#define TAVRO_PESO_PAINEL(FILTRO, ENTRADAS, HORIZONTE)                                              \
    "SELECT /*PainelLinha peso*/ g.*, pr.codigo_produto, pr.descricao\n"                           \
    "  FROM (SELECT coalesce(le.sequencial_produto, 0) AS sequencial_produto,\n"                   \
    TAVRO_SOMA_PESO("_a", "pa.id_producao_automatica <= CAST(:corte AS bigint)") ",\n"              \
    TAVRO_SOMA_PESO("_r", "pa.id_producao_automatica > CAST(:corte AS bigint)") "\n"                \
    "  FROM tavro_pcp.producao_automatica pa\n" ENTRADAS                                           \
    " WHERE " FILTRO "CAST(pa.data_criacao AS date) = CAST(:dia AS date)\n" HORIZONTE             \
    "   AND pa.origem_automatica = 1\n"                                                            \
    "   AND pa.mensagem_erro = 'Gerado Lote Entrada'\n"                                            \
    " GROUP BY 1) g\n"                                                                              \
    "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = g.sequencial_produto"
// An inner join: a recorded row whose entry is missing adds nothing to the weights, although the
// per-minute statement still counts it. peso_padrao stays null for products without a standard
// weight, and count and sum skip nulls, which is how those boxes keep out of the standard-weight
// figures.
#define TAVRO_ENTRADAS_DIA                                                                          \
    "  JOIN (SELECT le.id_lote_entrada, le.sequencial_produto, coalesce(le.peso_padrao_real, le.peso) AS peso_real,\n"    \
    "               CASE WHEN pr.permite_peso_padrao = 1 AND pr.peso_liquido > 0 THEN pr.peso_liquido END AS peso_padrao\n" \
    "          FROM tavro_pcp.lote_entrada le\n"                                                   \
    "          LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto) le\n" \
    "    ON le.id_lote_entrada = pa.id_lote_entrada\n"
// CROSS JOIN LATERAL drops a row that finds no entry, just as the inner join of the whole day's
// form does. The two forms must agree on that and on the peso_real and peso_padrao expressions,
// because their results are added together in the same totals.
#define TAVRO_ENTRADAS_NOVAS                                                                        \
    " CROSS JOIN LATERAL (\n"                                                                      \
    "       SELECT le.sequencial_produto, coalesce(le.peso_padrao_real, le.peso) AS peso_real,\n"  \
    "              (SELECT pr.peso_liquido FROM tavro_ven.produto pr\n"                            \
    "                WHERE pr.sequencial_produto = le.sequencial_produto\n"                        \
    "                  AND pr.permite_peso_padrao = 1 AND pr.peso_liquido > 0) AS peso_padrao\n"  \
    "         FROM tavro_pcp.lote_entrada le\n"                                                    \
    "        WHERE le.id_lote_entrada = pa.id_lote_entrada\n"                                      \
    "        LIMIT 1) le\n"
// With a horizon of 1000 this asks for -id < -1000, that is ids from 1001 up. The comparison is
// written on the negated id because that is the expression the index holds; id > 1000 would select
// the same rows without matching it.
#define TAVRO_ACIMA_HORIZONTE "   AND -pa.id_producao_automatica < -CAST(:horizonte AS bigint)\n"

// The server's time and the cut: the newest row of the day that is older than the settling time.
// The index walks back from the newest row, so this reads the last seconds' rows only.
#define TAVRO_CORTE_PAINEL(FILTRO)                                                                  \
    "SELECT /*PainelLinha corte*/ LOCALTIMESTAMP(0) AS agora,\n"                                   \
    "       (SELECT pa.id_producao_automatica\n"                                                   \
    "          FROM tavro_pcp.producao_automatica pa\n"                                            \
    "         WHERE " FILTRO "CAST(pa.data_criacao AS date) = CAST(:dia AS date)\n"                \
    "           AND pa.data_criacao < LOCALTIMESTAMP(0) - make_interval(secs => CAST(:segundos AS integer))\n" \
    "         ORDER BY -pa.id_producao_automatica\n"                                               \
    "         LIMIT 1) AS corte"

// Rows as the board lists them, newest first; a refused box's product comes from its pre-label.
// The rows are picked first (in the index's order, the limit ends the scan), then their entry,
// pre-label and product are looked up one by one, as above.
#define TAVRO_CAIXAS_PAINEL(FILTRO, CONDICAO)                                                       \
    "SELECT /*PainelLinha caixas*/ pa.id_producao_automatica, pa.data_criacao, pa.id_linha_producao,\n" \
    "       pa.id_pre_etiqueta, x.codigo_produto, x.descproduto, x.numero_caixa, x.peso_liquido,\n" \
    "       x.peso_padrao, pa.mensagem_erro,\n"                                                    \
    "       CASE WHEN x.peso_liquido IS NULL THEN " TAVRO_PESO_LIDO("pa.string_plc") " END AS peso_lido\n" \
    "  FROM (SELECT pa.id_producao_automatica, pa.data_criacao, pa.id_linha_producao, pa.id_pre_etiqueta,\n" \
    "               pa.id_lote_entrada, pa.mensagem_erro, pa.string_plc\n"                         \
    "          FROM tavro_pcp.producao_automatica pa\n"                                            \
    "         WHERE " FILTRO "CAST(pa.data_criacao AS date) = CAST(:dia AS date)\n"                \
    "           AND pa.origem_automatica = 1\n" CONDICAO                                           \
    "         ORDER BY -pa.id_producao_automatica\n"                                               \
    "         LIMIT CAST(:limite AS integer)) pa\n"                                                \
    "  LEFT JOIN LATERAL (\n"                                                                      \
    "       SELECT pr.codigo_produto, pr.descricao AS descproduto, le.numero_caixa,\n"              \
    "              coalesce(le.peso_padrao_real, le.peso) AS peso_liquido,\n"                      \
    "              CASE WHEN pr.permite_peso_padrao = 1 AND pr.peso_liquido > 0 THEN pr.peso_liquido END AS peso_padrao\n" \
    "         FROM (SELECT 1) um\n"                                                                \
    "         LEFT JOIN tavro_pcp.lote_entrada le\n"                                               \
    "                ON pa.mensagem_erro = 'Gerado Lote Entrada' AND le.id_lote_entrada = pa.id_lote_entrada\n" \
    "         LEFT JOIN tavro_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"     \
    "         LEFT JOIN tavro_ven.produto pr\n"                                                    \
    "                ON pr.sequencial_produto = coalesce(le.sequencial_produto, pe.sequencial_produto)\n" \
    "        LIMIT 1) x ON true\n"                                                                 \
    " ORDER BY -pa.id_producao_automatica"

// Refusals per code of a day (the day before's shares).
#define TAVRO_CODIGOS_DIA(FILTRO)                                                                   \
    "SELECT /*PainelLinha dia anterior*/ " TAVRO_CODIGO_PAINEL " AS codigo, count(*) AS caixas\n" \
    "  FROM tavro_pcp.producao_automatica pa\n"                                                    \
    " WHERE " FILTRO "CAST(pa.data_criacao AS date) = CAST(:dia AS date)\n"                        \
    "   AND pa.origem_automatica = 1\n"                                                            \
    "   AND pa.mensagem_erro <> 'Gerado Lote Entrada'\n"                                           \
    " GROUP BY 1"

// Filters on the same expression that names the Pareto bars, so the boxes listed for a bar are
// chosen by the rule that counted them, OUTROS included.
#define TAVRO_CONDICAO_CODIGO "           AND " TAVRO_CODIGO_PAINEL " = CAST(:codigo AS varchar)\n"

// One text serves both the whole day's read and the refresh: with a horizon of 0 the condition -id
// < 0 lets through all positive ids. The weight statement needs separate texts because its two
// forms look the entries up differently.
const QString kSqlAgregadoLinha = QStringLiteral(TAVRO_AGREGADO_PAINEL(TAVRO_FILTRO_LINHA));
const QString kSqlAgregadoTodas = QStringLiteral(TAVRO_AGREGADO_PAINEL(TAVRO_FILTRO_TODAS));
// The horizon argument is empty here, so these two texts have no :horizonte parameter and Le must
// not bind one for them.
const QString kSqlPesoDiaLinha = QStringLiteral(TAVRO_PESO_PAINEL(TAVRO_FILTRO_LINHA, TAVRO_ENTRADAS_DIA, ""));
const QString kSqlPesoDiaTodas = QStringLiteral(TAVRO_PESO_PAINEL(TAVRO_FILTRO_TODAS, TAVRO_ENTRADAS_DIA, ""));
const QString kSqlPesoNovasLinha =
    QStringLiteral(TAVRO_PESO_PAINEL(TAVRO_FILTRO_LINHA, TAVRO_ENTRADAS_NOVAS, TAVRO_ACIMA_HORIZONTE));
const QString kSqlPesoNovasTodas =
    QStringLiteral(TAVRO_PESO_PAINEL(TAVRO_FILTRO_TODAS, TAVRO_ENTRADAS_NOVAS, TAVRO_ACIMA_HORIZONTE));
const QString kSqlCorteLinha = QStringLiteral(TAVRO_CORTE_PAINEL(TAVRO_FILTRO_LINHA));
const QString kSqlCorteTodas = QStringLiteral(TAVRO_CORTE_PAINEL(TAVRO_FILTRO_TODAS));
const QString kSqlUltimasLinha = QStringLiteral(TAVRO_CAIXAS_PAINEL(TAVRO_FILTRO_LINHA, ""));
const QString kSqlUltimasTodas = QStringLiteral(TAVRO_CAIXAS_PAINEL(TAVRO_FILTRO_TODAS, ""));
const QString kSqlOntemLinha = QStringLiteral(TAVRO_CODIGOS_DIA(TAVRO_FILTRO_LINHA));
const QString kSqlOntemTodas = QStringLiteral(TAVRO_CODIGOS_DIA(TAVRO_FILTRO_TODAS));
// The target belongs to the line and not to the day, so this statement takes no :dia and is
// prepared without PreparaDoDia.
const QString kSqlMeta = QStringLiteral("SELECT /*PainelLinha meta*/ lp.caixas_hora_meta\n"
                                        "  FROM tavro_pcp.linha_producao lp\n"
                                        " WHERE lp.id_linha_producao = CAST(:id_linha_producao AS bigint)");
const QString kSqlCodigoLinha = QStringLiteral(TAVRO_CAIXAS_PAINEL(TAVRO_FILTRO_LINHA, TAVRO_CONDICAO_CODIGO));
const QString kSqlCodigoTodas = QStringLiteral(TAVRO_CAIXAS_PAINEL(TAVRO_FILTRO_TODAS, TAVRO_CONDICAO_CODIGO));

#undef TAVRO_CONDICAO_CODIGO
#undef TAVRO_CODIGOS_DIA
#undef TAVRO_CAIXAS_PAINEL
#undef TAVRO_CORTE_PAINEL
#undef TAVRO_ACIMA_HORIZONTE
#undef TAVRO_ENTRADAS_NOVAS
#undef TAVRO_ENTRADAS_DIA
#undef TAVRO_PESO_PAINEL
#undef TAVRO_SOMA_PESO
#undef TAVRO_AGREGADO_PAINEL
#undef TAVRO_CODIGO_PAINEL
#undef TAVRO_FILTRO_TODAS
#undef TAVRO_FILTRO_LINHA

// Turns the rows of a TAVRO_CAIXAS_PAINEL statement into records, in the order the statement gives
// them. It serves both the latest boxes and the boxes of one code, so a column added to the macro
// has to be read here once for both.
QList<TCaixaPainel> leCaixas(db::Query &q)
{
    QList<TCaixaPainel> caixas;
    while (q.next()) {
        TCaixaPainel c;
        c.id_producao_automatica = q.asInteger(QStringLiteral("id_producao_automatica"));
        c.data_criacao = q.asDateTime(QStringLiteral("data_criacao"));
        c.id_linha_producao = q.value(QStringLiteral("id_linha_producao"));
        c.id_pre_etiqueta = q.value(QStringLiteral("id_pre_etiqueta"));
        c.codigo_produto = q.asString(QStringLiteral("codigo_produto"));
        c.descproduto = q.asString(QStringLiteral("descproduto"));
        c.numero_caixa = q.asString(QStringLiteral("numero_caixa"));
        const QVariant liquido = q.value(QStringLiteral("peso_liquido"));
        // A null weight stays a null QVariant instead of becoming 0.0, so a box without a recorded
        // weight can be told from one that weighs zero. The standard weight and the weight read
        // follow the same rule.
        c.peso_liquido = liquido.isNull() ? QVariant() : QVariant(liquido.toDouble());
        const QVariant padrao = q.value(QStringLiteral("peso_padrao"));
        c.peso_padrao = padrao.isNull() ? QVariant() : QVariant(padrao.toDouble());
        const QVariant lido = q.value(QStringLiteral("peso_lido"));
        // Filled from the PLC text when the row has no recorded net weight, which is the case for
        // refused boxes: the statement joins an entry just for 'Gerado Lote Entrada' rows.
        c.peso_lido = lido.isNull() ? QVariant() : QVariant(lido.toDouble());
        c.mensagem = q.asString(QStringLiteral("mensagem_erro"));
        caixas << c;
    }
    return caixas;
}

} // namespace

// Stores the connection alias and reads nothing; the methods that query the database open their
// own db::Query on this alias.
TPainelLinhaDados::TPainelLinhaDados(const QString &alias)
    : FAlias(alias)
{
}

// Adds another aggregate to this one, key by key. Adding the same rows twice counts them twice, so
// callers must pass parts that share no log row. The parts may well share a minute, a code or a
// product: the cut can fall inside a minute, and 12 settled boxes plus 3 young ones at 10:15 make
// 15.
void TPainelLinhaDados::TAgregado::Soma(const TAgregado &outro)
{
    for (auto m = outro.minutos.cbegin(); m != outro.minutos.cend(); ++m) {
        // operator[] creates the entry when this side lacks the minute, and a new entry does not
        // know its own time, so the minute is set from the key.
        TMinutoPainel &meu = minutos[m.key()];
        meu.minuto = m.key();
        meu.gravadas += m->gravadas;
        meu.recusadas += m->recusadas;
    }
    for (auto c = outro.codigos.cbegin(); c != outro.codigos.cend(); ++c)
        codigos[c.key()] += c.value();
    for (auto p = outro.produtos.cbegin(); p != outro.produtos.cend(); ++p) {
        TSobrepesoPainel &meu = produtos[p.key()];
        meu.caixas += p->caixas;
        meu.caixasComPadrao += p->caixasComPadrao;
        meu.pesoLiquido += p->pesoLiquido;
        meu.pesoReal += p->pesoReal;
        meu.pesoPadrao += p->pesoPadrao;
    }
    // The overall giveaway is carried as its own sum, not worked out from the products: its box
    // count comes from the per-minute statement and can include boxes the weight statement leaves
    // out.
    sobrepeso.caixas += outro.sobrepeso.caixas;
    sobrepeso.caixasComPadrao += outro.sobrepeso.caixasComPadrao;
    sobrepeso.pesoLiquido += outro.sobrepeso.pesoLiquido;
    sobrepeso.pesoReal += outro.sobrepeso.pesoReal;
    sobrepeso.pesoPadrao += outro.sobrepeso.pesoPadrao;
    // An id is a position and not a quantity, so the higher one is kept.
    ultimoId = std::max(ultimoId, outro.ultimoId);
}

void TPainelLinhaDados::Abre(const QDate &dia, qint64 idLinhaProducao)
{
    FDia = dia;
    FIdLinha = idLinhaProducao;
    Le(true);
}

// Reads the whole day again when no full read has completed yet or the last one is older than
// kRecontagemMs. The increments never look at or below the horizon, so a settled row that was
// changed or deleted, or one that became visible late with a lower id, is picked up by this
// recount alone. The timer starts when a full read has gone through, so an overdue recount stays
// due if it fails.
void TPainelLinhaDados::Atualiza()
{
    Le(!FDesdeCarga.isValid() || FDesdeCarga.hasExpired(kRecontagemMs));
}

// Prepares the variant that fits the open line and binds what the day's statements share. The text
// for all lines has no :id_linha_producao, hence the conditional bind. The caller adds the
// remaining parameters and executes.
void TPainelLinhaDados::PreparaDoDia(db::Query &q, const QString &sqlTodas, const QString &sqlLinha) const
{
    const bool todas = FIdLinha == 0;
    q.prepare(todas ? sqlTodas : sqlLinha);
    if (!todas)
        q.bind(QStringLiteral("id_linha_producao"), FIdLinha);
    q.bind(QStringLiteral("dia"), FDia);
}

// Reads the cut first, then the counts, the weights and the latest boxes, and touches the members
// after the last statement. Suppose the horizon is 1000, the cut 1040 and the newest row 1046:
// rows 1001 to 1040 are added to the settled totals for good, while 1041 to 1046 form the young
// part, which the next refresh reads again.
void TPainelLinhaDados::Le(bool completo)
{
    // Horizon 0 makes a full read start from the first row of the day, whatever horizon was
    // reached before.
    const qint64 horizonte = completo ? 0 : FHorizonte;

    db::Query corte(FAlias);
    PreparaDoDia(corte, kSqlCorteTodas, kSqlCorteLinha);
    corte.bind(QStringLiteral("segundos"), FAssentamentoSegundos);
    corte.exec();
    // The outer SELECT has no FROM, so it gives one row even on a day without boxes; in that case,
    // or when all rows are still young, the cut is null.
    corte.next();
    const QDateTime agora = corte.asDateTime(QStringLiteral("agora"));
    // The horizon must not move back. If the cut came out as 1030 after a horizon of 1040,
    // accepting it would make the next refresh read rows 1031 to 1040 again and add them to the
    // settled totals a second time.
    const qint64 novoHorizonte = std::max(horizonte, corte.asInteger(QStringLiteral("corte")));

    TAgregado assentado;
    TAgregado recente;
    db::Query q(FAlias);
    PreparaDoDia(q, kSqlAgregadoTodas, kSqlAgregadoLinha);
    q.bind(QStringLiteral("horizonte"), horizonte);
    // The counts and the weights get the same cut, so a row falls on the same side in both
    // statements even if new rows arrive between them.
    q.bind(QStringLiteral("corte"), novoHorizonte);
    q.exec();
    while (q.next()) {
        TAgregado &a = q.asInteger(QStringLiteral("assentado")) == 1 ? assentado : recente;
        const QDateTime minuto = q.asDateTime(QStringLiteral("minuto"));
        const QString codigo = q.asString(QStringLiteral("codigo"));
        const int caixas = static_cast<int>(q.asInteger(QStringLiteral("caixas")));
        // The statement gives one row per minute and code, so a minute can come back several times
        // and its counts are accumulated rather than assigned.
        TMinutoPainel &m = a.minutos[minuto];
        m.minuto = minuto;
        // An empty code marks recorded boxes. They are left out of codigos, which keeps that map
        // to refusals: Compoe adds it up to get FRecusadas and Pareto makes a bar of each entry.
        if (codigo.isEmpty()) {
            m.gravadas += caixas;
            a.sobrepeso.caixas += caixas;
        } else {
            m.recusadas += caixas;
            a.codigos[codigo] += caixas;
        }
        a.ultimoId = std::max(a.ultimoId, q.asInteger(QStringLiteral("ultimo_id")));
    }

    db::Query peso(FAlias);
    if (completo)
        PreparaDoDia(peso, kSqlPesoDiaTodas, kSqlPesoDiaLinha);
    else
        PreparaDoDia(peso, kSqlPesoNovasTodas, kSqlPesoNovasLinha);
    if (!completo)
        peso.bind(QStringLiteral("horizonte"), horizonte);
    peso.bind(QStringLiteral("corte"), novoHorizonte);
    peso.exec();
    // Names are collected apart from the aggregates and merged into FNomesProdutos at the end, so
    // a statement that fails leaves the known names as they were.
    QHash<qint64, std::pair<QString, QString>> nomes;
    while (peso.next()) {
        const qint64 produto = peso.asInteger(QStringLiteral("sequencial_produto"));
        nomes.insert(produto, {peso.asString(QStringLiteral("codigo_produto")), peso.asString(QStringLiteral("descricao"))});
        // One result row carries both halves of a product; the suffix picks the columns and the
        // pointer picks the aggregate they go to.
        for (const auto &[a, sufixo] : {std::pair{&assentado, QStringLiteral("_a")}, std::pair{&recente, QStringLiteral("_r")}}) {
            // A product seen on one side of the cut has zero boxes and null sums on the other;
            // skipping that half avoids an entry of zeros.
            if (peso.asInteger(QStringLiteral("caixas") + sufixo) == 0)
                continue;
            TSobrepesoPainel p;
            p.caixas = static_cast<int>(peso.asInteger(QStringLiteral("caixas") + sufixo));
            p.caixasComPadrao = static_cast<int>(peso.asInteger(QStringLiteral("caixas_padrao") + sufixo));
            p.pesoLiquido = peso.asReal(QStringLiteral("peso_liquido") + sufixo);
            p.pesoReal = peso.asReal(QStringLiteral("peso_real") + sufixo);
            p.pesoPadrao = peso.asReal(QStringLiteral("peso_padrao") + sufixo);
            // The statement groups by product, so a product comes once per read and a plain insert
            // loses nothing. Adding to earlier reads is left to Soma.
            a->produtos.insert(produto, p);
            // The box count is left out of these sums on purpose: sobrepeso.caixas already holds
            // the recorded boxes from the per-minute statement, and adding p.caixas would count
            // them twice.
            a->sobrepeso.caixasComPadrao += p.caixasComPadrao;
            a->sobrepeso.pesoLiquido += p.pesoLiquido;
            a->sobrepeso.pesoReal += p.pesoReal;
            a->sobrepeso.pesoPadrao += p.pesoPadrao;
        }
    }

    // the day before and the target change seldom: read with the whole day only
    QMap<QString, int> ontem;
    QVariant meta;
    if (completo) {
        LeDiaAnterior(ontem);
        meta = LeMeta();
    }

    db::Query ultimas(FAlias);
    PreparaDoDia(ultimas, kSqlUltimasTodas, kSqlUltimasLinha);
    ultimas.bind(QStringLiteral("limite"), kUltimasCaixas);
    ultimas.exec();
    QList<TCaixaPainel> caixas = leCaixas(ultimas);

    // every statement went through: the new state replaces the old one whole
    if (completo) {
        // A full read started from horizon 0, so its settled part already covers the whole day up
        // to the cut and must replace the old totals; adding it would double them.
        FAssentado = assentado;
        FCodigosOntem = ontem;
        FMetaHora = meta;
        // Drops the products of the previous day or line; the names just read are inserted below
        // for both kinds of read.
        FNomesProdutos.clear();
        FDesdeCarga.start();
    } else {
        // A refresh read just the rows between the old horizon and the new one, so they are added
        // to what was settled before.
        FAssentado.Soma(assentado);
    }
    // Replaced and never accumulated, since these rows lie above the new horizon and come again in
    // the next read.
    FRecente = recente;
    // Has to change together with FAssentado: the horizon states which rows those totals contain.
    // Moving one without the other would skip rows or count them twice.
    FHorizonte = novoHorizonte;
    FAgora = agora;
    FUltimas = std::move(caixas);
    FNomesProdutos.insert(nomes);
    Compoe();
}

// Adds up the refusals per code of the day before, for the same line filter. Recorded boxes are
// excluded by the statement, so the map holds refusal codes alone.
void TPainelLinhaDados::LeDiaAnterior(QMap<QString, int> &codigos) const
{
    db::Query q(FAlias);
    PreparaDoDia(q, kSqlOntemTodas, kSqlOntemLinha);
    // PreparaDoDia has already bound the open day; this second bind of the same name puts the day
    // before in its place and so must come after it.
    q.bind(QStringLiteral("dia"), FDia.addDays(-1));
    q.exec();
    while (q.next())
        codigos[q.asString(QStringLiteral("codigo"))] += static_cast<int>(q.asInteger(QStringLiteral("caixas")));
}

// Gives a null value when all lines are shown, when the line does not exist or when it has no
// target, so that a missing target is not taken for a target of 0.
QVariant TPainelLinhaDados::LeMeta() const
{
    if (FIdLinha == 0)
        return QVariant(); // lines keep paces of their own; a sum would hold only while all run
    db::Query q(FAlias);
    q.prepare(kSqlMeta);
    q.bind(QStringLiteral("id_linha_producao"), FIdLinha);
    q.exec();
    if (!q.next() || q.isNull(QStringLiteral("caixas_hora_meta")))
        return QVariant();
    return static_cast<int>(q.asInteger(QStringLiteral("caixas_hora_meta")));
}

// Rebuilds the totals from the settled and young parts. The sum is made on a copy, because adding
// the young rows to FAssentado itself would leave them there to be counted again after the next
// refresh.
void TPainelLinhaDados::Compoe()
{
    TAgregado tudo = FAssentado;
    tudo.Soma(FRecente);
    FMinutos = tudo.minutos;
    FCodigos = tudo.codigos;
    FSobrepeso = tudo.sobrepeso;
    FProdutos = tudo.produtos;
    // The cut statement does not filter on origem_automatica, while the counts do, so the horizon
    // can be a row that was not counted and lie above the highest counted id.
    FUltimoId = std::max(tudo.ultimoId, FHorizonte);
    FRecusadas = 0;
    for (const int n : std::as_const(FCodigos))
        FRecusadas += n;
}

// Gives one entry per minute without gaps, from the first minute with a box to the last. Boxes at
// 08:00 and 08:03 alone give four entries on a past day, two of them empty. A day without rows
// gives an empty list, even if it is today.
QList<TMinutoPainel> TPainelLinhaDados::CaixasPorMinuto() const
{
    QList<TMinutoPainel> minutos;
    if (FMinutos.isEmpty())
        return minutos;
    QDateTime fim = FMinutos.lastKey();
    // today's chart runs to the current minute: a line that stopped shows as empty minutes
    if (FAgora.isValid() && FAgora.date() == FDia) {
        QDateTime agora = FAgora;
        // Drops the seconds so that the end is a whole minute like the map's keys.
        agora.setTime(QTime(agora.time().hour(), agora.time().minute()));
        // The server's time was read before the counts, so a row of a later minute may already be
        // there; the later of the two ends keeps it in the chart.
        fim = std::max(fim, agora);
    }
    // Keys come from date_trunc to the minute, so stepping by 60 seconds from the first one lands
    // on the others and the lookup finds them.
    for (QDateTime m = FMinutos.firstKey(); m <= fim; m = m.addSecs(60)) {
        const auto achado = FMinutos.constFind(m);
        if (achado != FMinutos.cend()) {
            minutos << *achado;
        } else {
            TMinutoPainel vazio;
            vazio.minuto = m;
            minutos << vazio;
        }
    }
    return minutos;
}

// Adds the minutes up by clock hour. It starts from the gapless list, so an hour in which the line
// stood still between two others also gets an entry.
QList<THoraPainel> TPainelLinhaDados::CaixasPorHora() const
{
    QList<THoraPainel> horas;
    const QList<TMinutoPainel> minutos = CaixasPorMinuto();
    for (const TMinutoPainel &m : minutos) {
        QDateTime hora = m.minuto;
        hora.setTime(QTime(m.minuto.time().hour(), 0));
        // The minutes come in ascending order, so comparing with the last hour is enough to know
        // when a new one begins.
        if (horas.isEmpty() || horas.last().hora != hora) {
            THoraPainel h;
            h.hora = hora;
            horas << h;
        }
        horas.last().gravadas += m.gravadas;
        horas.last().recusadas += m.recusadas;
    }
    // today's current hour has gone by only to the server's minute (the list ends there)
    if (!horas.isEmpty() && FAgora.isValid() && FAgora.date() == FDia && horas.last().hora.time().hour() == FAgora.time().hour())
        horas.last().minutos = FAgora.time().minute() + 1;
    return horas;
}

// Builds one bar per refusal code of the day or of the day before, largest count first. Counts of
// 6, 3 and 1 give shares of 60, 30 and 10 percent and running shares of 60, 90 and 100. Codes seen
// just the day before have a count of 0, so they sort to the end and leave the running share
// unchanged.
QList<TCodigoPainel> TPainelLinhaDados::Pareto() const
{
    int recusadasOntem = 0;
    for (const int n : std::as_const(FCodigosOntem))
        recusadasOntem += n;
    QList<TCodigoPainel> barras;
    for (auto c = FCodigos.cbegin(); c != FCodigos.cend(); ++c)
        if (c.value() > 0)
            barras << TCodigoPainel{c.key(), c.value(), 0, 0, FCodigosOntem.value(c.key()), 0};
    // Codes with a count today already have their bar, which carries the day before's count; this
    // adds the ones that would otherwise be missing.
    for (auto c = FCodigosOntem.cbegin(); c != FCodigosOntem.cend(); ++c)
        if (c.value() > 0 && FCodigos.value(c.key()) == 0)
            barras << TCodigoPainel{c.key(), 0, 0, 0, c.value(), 0};
    std::stable_sort(barras.begin(), barras.end(), [](const TCodigoPainel &a, const TCodigoPainel &b) {
        // the maps gave them in code order already
        return a.quantidade != b.quantidade ? a.quantidade > b.quantidade : a.quantidadeOntem > b.quantidadeOntem;
    });
    int acumulado = 0;
    for (TCodigoPainel &b : barras) {
        acumulado += b.quantidade;
        // Without refusals the shares are set to 0, which avoids dividing by zero; the day
        // before's share has its own total and its own check.
        b.percentualAcumulado = FRecusadas > 0 ? 100.0 * acumulado / FRecusadas : 0.0;
        b.percentual = FRecusadas > 0 ? 100.0 * b.quantidade / FRecusadas : 0.0;
        b.percentualOntem = recusadasOntem > 0 ? 100.0 * b.quantidadeOntem / recusadasOntem : 0.0;
    }
    return barras;
}

// Lists the products that have boxes with a standard weight, highest sobrepesoKg first. Products
// without such boxes are skipped because there is nothing to compare their real weight with.
QList<TProdutoSobrepeso> TPainelLinhaDados::SobrepesoPorProduto() const
{
    QList<TProdutoSobrepeso> produtos;
    for (auto p = FProdutos.cbegin(); p != FProdutos.cend(); ++p) {
        if (p->caixasComPadrao == 0)
            continue;
        TProdutoSobrepeso ps;
        ps.sequencial_produto = p.key();
        // A product whose name is not in the table gets empty texts and still keeps its figures.
        ps.codigo_produto = FNomesProdutos.value(p.key()).first;
        ps.descricao = FNomesProdutos.value(p.key()).second;
        ps.sobrepeso = *p;
        produtos << ps;
    }
    std::stable_sort(produtos.begin(), produtos.end(), [](const TProdutoSobrepeso &a, const TProdutoSobrepeso &b) {
        return a.sobrepeso.sobrepesoKg() > b.sobrepeso.sobrepesoKg();
    });
    return produtos;
}

// Copies the current state and the derived lists into one value, with no database access, so its
// parts all belong to the same read.
TFotoPainel TPainelLinhaDados::Foto() const
{
    TFotoPainel f;
    f.dia = FDia;
    f.idLinha = FIdLinha;
    f.agora = FAgora;
    f.ultimoId = FUltimoId;
    f.gravadas = Gravadas();
    f.recusadas = FRecusadas;
    f.metaHora = FMetaHora;
    f.minutos = CaixasPorMinuto();
    f.horas = CaixasPorHora();
    f.pareto = Pareto();
    f.sobrepeso = FSobrepeso;
    f.produtos = SobrepesoPorProduto();
    f.ultimas = FUltimas;
    // The server's time is stored once all statements of a read have gone through, so a valid one
    // shows that at least one read has completed.
    f.lido = FAgora.isValid();
    return f;
}

// Queries the database at the moment of the call and leaves the members untouched, so the list can
// hold boxes newer than the last refresh counted. It gives the newest boxes of the code, at most
// kLimiteCaixasCodigo, and may therefore be shorter than the bar's count.
QList<TCaixaPainel> TPainelLinhaDados::CaixasDoCodigo(const QString &codigo) const
{
    db::Query q(FAlias);
    PreparaDoDia(q, kSqlCodigoTodas, kSqlCodigoLinha);
    q.bind(QStringLiteral("codigo"), codigo);
    q.bind(QStringLiteral("limite"), kLimiteCaixasCodigo);
    q.exec();
    return leCaixas(q);
}

} // namespace tavro
