/*
 * Finds the production order and order item for a product, loads their details onto the item being
 * processed, and concludes or reopens the order item. CarregaDadosProdutoOrdem drives the path:
 * LocalizaOrdemProducao lists candidate orders, stores their ids in a session list and reads the
 * chosen one back, and the details query then supplies limits, lot, dates and validity. The rows
 * travel in item.regras, which the two quantity methods read as well, so those need a completed
 * load. Refusals are reported in item.vERRO, and the server time is kept in item.regras so that
 * the item's dates agree.
 */
#include "rules/ordem_producao.h"

#include "db/query.h"
#include "rules/consultas_regras.h"
#include "db/u_tavro.h"
#include "rules/codigos_erro.h"
#include "rules/regras_peso.h"

#include <QStringList>

namespace tavro {

namespace consultas {

// Orders may be produced while production control is off for the company, or while the order's
// control state allows it (the default order only once started).
#define TAVRO_CONTROLE_PRODUCAO(estados)                                                              \
    "   AND (coalesce(p.utiliza_controle_producao, 0) = 0\n"                                         \
    "        OR pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) IN " estados ")\n"

// The company's default order when it runs on this line, then the line's orders programmed for
// the day; all by order priority and item priority.
const QString kSqlOrdemProducaoDefault = QStringLiteral(
    "SELECT /*Q_OrdemProducaoDefault*/ x.id_tabela_pcp, x.id_item_tabela_pcp, x.generica, x.id_linha_producao,\n"
    "       x.data_etiqueta\n"
    "  FROM (SELECT lpad(CAST(t.id_tabela_pcp AS varchar), 9, '0') AS id_tabela_pcp, it.id_item_tabela_pcp,\n"
    "               CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END AS generica,\n"
    "               t.id_linha_producao, it.data_etiqueta, t.prioridade, it.prioridade_producao, 0 AS ramo\n"
    "          FROM tavro_pcp.parametros p\n"
    "          JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = p.id_tabela_pcp\n"
    "          JOIN tavro_pcp.item_tabela_pcp it ON it.id_tabela_pcp = t.id_tabela_pcp\n"
    "          JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    "         WHERE p.codigo_empresa = CAST(:codigo_empresa AS bigint)\n"
    "           AND t.id_linha_producao = CAST(:id_linha_producao AS bigint)\n"
    "           AND t.situacao = 'A'\n"
    "           AND it.situacao = 'A'\n"
    "           AND (CAST(:codigo_produto AS varchar) = '0' OR pr.codigo_produto = CAST(:codigo_produto AS varchar))\n"
    "           AND (CAST(:id_processo AS bigint) = 0 OR it.id_processo = CAST(:id_processo AS bigint))\n"
    "           AND (coalesce(p.utiliza_controle_producao, 0) = 0\n"
    "                OR (pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'\n"
    "                    AND pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp) = 'S'))\n"
    "        UNION ALL\n"
    "        SELECT lpad(CAST(t.id_tabela_pcp AS varchar), 9, '0'), it.id_item_tabela_pcp,\n"
    "               CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END,\n"
    "               t.id_linha_producao, it.data_etiqueta, t.prioridade, it.prioridade_producao, 1\n"
    "          FROM tavro_pcp.tabela_pcp t\n"
    "          JOIN tavro_pcp.item_tabela_pcp it ON it.id_tabela_pcp = t.id_tabela_pcp\n"
    "          JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    "          LEFT JOIN tavro_pcp.parametros p ON p.codigo_empresa = CAST(:codigo_empresa AS bigint)\n"
    "         WHERE t.id_linha_producao = CAST(:id_linha_producao AS bigint)\n"
    "           AND t.data_programacao = CAST(:data AS date)\n"
    "           AND t.situacao = 'A'\n"
    "           AND it.situacao = 'A'\n"
    "           AND (CAST(:codigo_produto AS varchar) = '0' OR pr.codigo_produto = CAST(:codigo_produto AS varchar))\n"
    "           AND (CAST(:id_processo AS bigint) = 0 OR it.id_processo = CAST(:id_processo AS bigint))\n"
    TAVRO_CONTROLE_PRODUCAO("('A', 'S')")
    "       ) x\n"
    " ORDER BY x.prioridade, x.prioridade_producao, x.ramo");

// Looks at the line's open orders whatever day they are programmed for, by exact product code. A
// company without a parameters row counts as having production control off, and a null answer of
// visualizaopturno counts as visible, since both are coalesced.
const QString kSqlPrioridadeOP = QStringLiteral(
    "SELECT /*Q_Prioridade_OP*/ lpad(CAST(t.id_tabela_pcp AS varchar), 9, '0') AS id_tabela_pcp,\n"
    "       it.id_item_tabela_pcp, CASE WHEN t.data_programacao IS NULL THEN 1 ELSE 0 END AS generica,\n"
    "       it.data_etiqueta\n"
    "  FROM tavro_pcp.tabela_pcp t\n"
    "  JOIN tavro_pcp.item_tabela_pcp it ON it.id_tabela_pcp = t.id_tabela_pcp\n"
    "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    "  JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao\n"
    "  LEFT JOIN tavro_pcp.parametros p ON p.codigo_empresa = lp.codigo_empresa\n"
    " WHERE t.id_linha_producao = CAST(:id_linha_producao AS bigint)\n"
    "   AND t.situacao = 'A'\n"
    "   AND it.situacao = 'A'\n"
    "   AND pr.codigo_produto = CAST(:codigo_produto AS varchar)\n"
    "   AND (CAST(:id_processo AS bigint) = 0 OR it.id_processo = CAST(:id_processo AS bigint))\n"
    "   AND coalesce(pkg_linha_producao.visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1\n"
    TAVRO_CONTROLE_PRODUCAO("('A', 'S')")
    " ORDER BY t.prioridade, it.prioridade_producao, it.data_etiqueta");

// Key list 9 of this session, emptied and filled in one statement, in the candidates' order.
const QString kSqlListaOrdens = QStringLiteral(
    "WITH limpa AS (DELETE FROM tavro.clausula_in WHERE chave = CAST(:chave AS integer) AND sessao = pg_backend_pid())\n"
    "INSERT INTO tavro.clausula_in (chave, numero)\n"
    "SELECT CAST(:chave AS integer), o.numero\n"
    "  FROM unnest(CAST(:numeros AS numeric[])) WITH ORDINALITY AS o(numero, ordem)\n"
    " ORDER BY o.ordem");

// The candidate orders with this product's item (only the first in priority unless the line lets
// the operator choose).
const QString kSqlOrdemProducao = QStringLiteral(
    "SELECT /*Q_OrdemProducao*/ t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || coalesce(t.descricao, '') AS descricao,\n"
    "       t.operacao, it.id_item_tabela_pcp, it.situacao, it.codigo_produto, it.prioridade_producao,\n"
    "       it.codigo_almoxarifado, it.imprime_etiqueta_pallet, it.id_layout_etiqueta_pallet,\n"
    "       it.quantidade_produzida_pallet,\n"
    "       CASE WHEN upper(it.unidade_produzida_pallet) IN ('K', 'KG') THEN 'Kg' ELSE 'Cx' END AS unidade_produzida_pallet,\n"
    "       it.enderecar_automaticamente, it.id_endereco_almoxarifado, it.pallet_distinto,\n"
    "       it.exige_etiqueta_interna\n"
    "  FROM tavro_pcp.tabela_pcp t\n"
    "  LEFT JOIN LATERAL (\n"
    "        SELECT i.id_item_tabela_pcp, i.situacao, pr.codigo_produto, i.prioridade_producao,\n"
    "               m.codigo_almoxarifado, i.imprime_etiqueta_pallet, i.id_layout_etiqueta_pallet,\n"
    "               i.quantidade_produzida_pallet, i.unidade_produzida_pallet, i.enderecar_automaticamente,\n"
    "               i.id_endereco_almoxarifado, i.pallet_distinto, d.exige_etiqueta_interna\n"
    "          FROM tavro_pcp.item_tabela_pcp i\n"
    "          JOIN tavro_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
    "          LEFT JOIN tavro_mat.material m ON m.codigo_material = pr.codigo_material\n"
    "          LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = coalesce(i.id_ordem_venda, t.id_ordem_venda)\n"
    "          LEFT JOIN tavro_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
    "         WHERE i.id_tabela_pcp = t.id_tabela_pcp\n"
    "           AND pr.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar)\n"
    "           AND coalesce(i.situacao, 'A') <> 'C'\n"
    "         ORDER BY i.prioridade_producao, i.id_item_tabela_pcp\n"
    "         LIMIT CASE WHEN CAST(:permite_selecionar_op AS integer) = 1 THEN NULL ELSE 1 END) it ON true\n"
    " WHERE t.id_tabela_pcp IN (SELECT c.numero FROM tavro.clausula_in c\n"
    "                            WHERE c.chave = 9 AND c.sessao = pg_backend_pid())\n"
    "   AND coalesce(pkg_linha_producao.visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1\n"
    " ORDER BY t.prioridade, it.prioridade_producao");

// The product with the chosen order item (outer-joined: the product row exists without it).
const QString kSqlDetalhesProduto = QStringLiteral(
    "SELECT /*Q_DetalhesProduto*/ pr.sequencial_produto, pr.codigo_produto, pr.descricao,\n"
    "       pr.permite_peso_padrao, pr.tipo_peso_padrao,\n"
    "       coalesce(pr.peso_liquido, 0) AS peso_liquido, coalesce(pr.peso_bruto, 0) AS peso_bruto,\n"
    "       pr.tipo_classificacao, pr.utiliza_gancheira, pr.tara_gancheira, pr.tara_carretilha,\n"
    "       pr.variacao_peso_padrao_minimo, pr.variacao_peso_padrao_maximo,\n"
    "       coalesce(it.id_layout_exp, m.id_layout_exp, pr.id_layout_exp) AS id_layout_exp,\n"
    "       coalesce(t.origem, l.origem) AS origem, t.id_tabela_pcp, it.id_item_tabela_pcp,\n"
    "       coalesce(t.id_ordem_venda, it.id_ordem_venda) AS id_ordem_venda,\n"
    "       it.data_producao, t.operacao,\n"
    "       coalesce(it.qtd_minima_pecas, 0) AS qtd_minima_pecas,\n"
    "       coalesce(it.qtd_maxima_pecas, 0) AS qtd_maxima_pecas,\n"
    "       it.quantidade_produzir * (1 + coalesce(it.tolerancia, 0) / 100) AS quantidade_produzir,\n"
    "       coalesce(it.dias_validade, pr.dias_validade) AS dias_validade,\n"
    "       coalesce(it.tipo_unidade_medida, 'U') AS tipo_unidade_medida,\n"
    "       coalesce(it.limite_minimo_peso, 0) AS limite_minimo_peso,\n"
    "       coalesce(it.limite_maximo_peso, 0) AS limite_maximo_peso,\n"
    "       pl.numero_lote, pl.operacao AS operacao_lote, it.id_parametro_lote, it.tara_ordem_producao,\n"
    "       coalesce(it.id_idioma, le.id_idioma) AS id_idioma,\n"
    "       CASE WHEN coalesce(pr.calcula_validade_sobre, 'E') = 'E'\n"
    "            THEN it.data_etiqueta + coalesce(it.dias_validade, pr.dias_validade) * interval '1 day'\n"
    "            ELSE it.data_abate + coalesce(it.dias_validade, pr.dias_validade) * interval '1 day'\n"
    "       END AS data_validade,\n"
    "       it.data_etiqueta, coalesce(it.imprime_validade, 1) AS imprime_validade, it.data_abate,\n"
    "       it.dias_congelamento, it.sexo, it.exige_etiqueta_interna\n"
    "  FROM tavro_ven.produto pr\n"
    "  LEFT JOIN tavro_ven.linha l ON l.codigo_linha = pr.codigo_linha\n"
    "  LEFT JOIN tavro_mat.material m ON m.codigo_material = pr.codigo_material\n"
    "  LEFT JOIN tavro_pcp.item_tabela_pcp it\n"
    "         ON it.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "        AND it.sequencial_produto = pr.sequencial_produto\n"
    "  LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = CAST(:ordem_producao AS bigint)\n"
    "  LEFT JOIN tavro_ven.layout_exp le ON le.id_layout_exp = coalesce(it.id_layout_exp, m.id_layout_exp)\n"
    "  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = it.id_parametro_lote\n"
    " WHERE pr.codigo_produto = CAST(:codigo_produto AS varchar)\n"
    "   AND coalesce(t.origem, l.origem) = CAST(:origem AS varchar)\n"
    " ORDER BY pr.sequencial_produto\n"
    " LIMIT 1");

// Read separately from the details so that the state is the one at this moment: the item may have
// been concluded after the candidates were listed.
const QString kSqlSituacaoItem = QStringLiteral(
    "SELECT /*PRG# 4902*/ it.situacao, it.quantidade_produzida, it.id_processo\n"
    "  FROM tavro_pcp.item_tabela_pcp it\n"
    "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    " WHERE it.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)");

// Without a sales order there is no destination to ask, so the lowest-id destination with
// mercado_interno 1 and tipo_destino 'D' stands in.
const QString kSqlControlePecaMercadoInterno = QStringLiteral(
    "SELECT da.utiliza_controle_peca FROM tavro_pec.destino_abate da\n"
    " WHERE da.mercado_interno = 1 AND da.tipo_destino = 'D'\n"
    " ORDER BY da.id_destino_abate LIMIT 1");

const QString kSqlControlePecaOrdemVenda = QStringLiteral(
    "SELECT da.utiliza_controle_peca FROM tavro_ven.ordem_venda ov\n"
    "  JOIN tavro_pec.destino_abate da ON da.id_destino_abate = ov.id_destino_abate\n"
    " WHERE ov.id_ordem_venda = CAST(:id_ordem_venda AS bigint)");

// The item's produced boxes and kilograms are on its row, kept with every entry in the entry's
// transaction (schema/migrations/0002_total_produzido_item.sql), so the check costs the same at
// the first box as at the 50,000th while the entry holds the item's row. The total is read and the
// item concluded in one statement, so two stations closing the same item cannot disagree.
const QString kSqlConcluiItem = QStringLiteral(
    " update /*PRG# 4902*/ tavro_pcp.item_tabela_pcp it\n"
    "    set situacao = 'C'\n"
    "  where it.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "    and it.sequencial_produto = CAST(:sequencial_produto AS bigint)\n"
    "    and coalesce(it.situacao, 'A') <> 'C'\n"
    "    and coalesce(it.quantidade_produzir, 0) <=\n"
    "        CASE WHEN CAST(:tipo_unidade_medida AS varchar) = 'U' THEN it.caixas_produzidas\n"
    "             ELSE it.peso_produzido END\n"
    "    and exists (SELECT 1 FROM tavro_ven.produto pr\n"
    "                 WHERE pr.sequencial_produto = it.sequencial_produto\n"
    "                   AND pr.codigo_produto = CAST(:codigo_produto AS varchar))");

// The inverse of the conclusion, for the box whose entry was cancelled: only while what is left
// recorded falls short of the quantity (another station's box may have reached it meanwhile).
const QString kSqlReabreItem = QStringLiteral(
    " update tavro_pcp.item_tabela_pcp it\n"
    "    set situacao = 'A'\n"
    "  where it.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "    and it.situacao = 'C'\n"
    "    and coalesce(it.quantidade_produzir, 0) >\n"
    "        CASE WHEN CAST(:tipo_unidade_medida AS varchar) = 'U' THEN it.caixas_produzidas\n"
    "             ELSE it.peso_produzido END");

#undef TAVRO_CONTROLE_PRODUCAO

} // namespace consultas

using namespace consultas;

namespace {

QList<TLinhaDados> linhas(db::Query &q)
{
    QList<TLinhaDados> resultado;
    while (q.next())
        resultado.append(TLinhaDados::DaConsulta(q));
    return resultado;
}

// Runs the look-up that ignores the programmed day, with the code exactly as passed. A process id
// of 0 lifts the process filter in the statement.
QList<TLinhaDados> prioridade(TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &codigo)
{
    db::Query q;
    q.prepare(kSqlPrioridadeOP);
    q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
    q.bind(QStringLiteral("codigo_produto"), codigo);
    q.bind(QStringLiteral("id_processo"), ambiente.ProcessoTela(QStringLiteral("id_processo")).toLongLong());
    q.exec();
    return linhas(q);
}

// Hands the candidates to kSqlOrdemProducao through the session's key list. The zero-padded ids
// become plain numbers in an array literal, so '000000123' and '000000045' give {123,45}. An empty
// list gives {}, and the statement still deletes the former entries, so that the orders of the
// item before are not found again.
void preencheListaOrdens(const QList<TLinhaDados> &ordens)
{
    QStringList numeros;
    for (const TLinhaDados &o : ordens)
        if (!o.Texto(QStringLiteral("id_tabela_pcp")).trimmed().isEmpty())
            numeros << QString::number(o.Inteiro(QStringLiteral("id_tabela_pcp")));
    db::Query q;
    q.prepare(kSqlListaOrdens);
    // kSqlOrdemProducao reads the list with a literal 9, so this constant has to stay equal to it.
    q.bind(QStringLiteral("chave"), kChaveOrdens);
    q.bind(QStringLiteral("numeros"), QStringLiteral("{%1}").arg(numeros.join(QLatin1Char(','))));
    q.exec();
}

// Judges the list by its first row alone, which is the order that has priority.
bool primeiraComOrdem(const QList<TLinhaDados> &ordens)
{
    return !ordens.isEmpty() && !ordens.first().Texto(QStringLiteral("id_tabela_pcp")).trimmed().isEmpty();
}

// An empty row gives an empty text and counts as no order, as does an id made of zeros.
bool semOrdem(const TLinhaDados &ordem)
{
    return ordem.Texto(QStringLiteral("id_tabela_pcp")).trimmed().isEmpty() || ordem.Inteiro(QStringLiteral("id_tabela_pcp")) == 0;
}

} // namespace

// Before the day's starting hour the production day is still the previous date: with a start of
// 05:00, 02:30 belongs to yesterday and 05:00 to today. An empty start gives the calendar date.
QDate DiaProducao(const QString &horaInicioDia, const QDateTime &agoraServidor)
{
    const QString inicio = horaInicioDia.trimmed();
    const QString hora = agoraServidor.toString(QStringLiteral("HH:mm"));
    // Compared as texts, which follows clock order only while both have two-digit hours; the
    // parameter has to be written as 05:00, since 5:00 would sort after 23:00.
    if (!inicio.isEmpty() && hora < inicio)
        return agoraServidor.date().addDays(-1);
    return agoraServidor.date();
}

// Asks the server on first use and keeps the answer in regras.agora, so the production day, the
// dates and the stop time of an item are worked out from one moment. A new time is fetched only
// once that field is invalid again. The reference points into item and lasts no longer than it.
const QDateTime &AgoraServidor(TEstadoItem &item)
{
    if (!item.regras.agora.isValid())
        item.regras.agora = DataServidor();
    return item.regras.agora;
}

// Works in two stages: candidate orders are gathered from the day's list or, failing that, by
// priority, and then one query joins them to the product's item and keeps the first. The result is
// in item.regras.ordem, and finding no order sets ERROR_0006. Needs regras.linha loaded, because
// it takes part in choosing the look-up.
void LocalizaOrdemProducao(TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &codigoProduto)
{
    // 1. Such lines keep the order they held.
    if (item.Operacao == QLatin1String("RE"))
        return;

    // 2.
    ambiente.ReabreParametrosPlanta();
    const QDate dia = DiaProducao(ambiente.ParametroPlanta(QStringLiteral("hora_inicio_dia")).toString(),
                                  AgoraServidor(item));

    // 3.
    QList<TLinhaDados> ordens;
    {
        db::Query q;
        q.prepare(kSqlOrdemProducaoDefault);
        q.bind(QStringLiteral("codigo_empresa"), ambiente.LinhaTela(QStringLiteral("codigo_empresa")).toLongLong());
        // A code of 0 lifts the product filter in the statement.
        q.bind(QStringLiteral("codigo_produto"), codigoProduto.isEmpty() ? QStringLiteral("0") : codigoProduto);
        q.bind(QStringLiteral("data"), dia);
        q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
        q.bind(QStringLiteral("id_processo"), ambiente.ProcessoTela(QStringLiteral("id_processo")).toLongLong());
        q.exec();
        ordens = linhas(q);
    }

    if (primeiraComOrdem(ordens) && item.regras.linha.Texto(QStringLiteral("tipo_processo")) != QLatin1String("I")) {
        // 4.
        item.generica = ordens.first().Real(QStringLiteral("generica"));
    } else {
        // 5.
        ordens = prioridade(item, ambiente, codigoProduto);
        if (primeiraComOrdem(ordens)) {
            item.generica = ordens.first().Real(QStringLiteral("generica"));
        } else {
            // BuscaOrdemPrioridade: the same look-up with the code trimmed of spaces.
            ordens = prioridade(item, ambiente, codigoProduto.trimmed());
            // With no order here either, generica keeps its former value and the search ends in
            // ERROR_0006 below.
            if (primeiraComOrdem(ordens))
                item.generica = ordens.first().Real(QStringLiteral("generica"));
        }
    }
    // Must come before the next query, which finds its candidates through this list.
    preencheListaOrdens(ordens);

    // 6.
    {
        db::Query q;
        q.prepare(kSqlOrdemProducao);
        q.bind(QStringLiteral("CODIGO_PRODUTO"), codigoProduto);
        q.bind(QStringLiteral("permite_selecionar_op"), item.regras.linha.Inteiro(QStringLiteral("permite_selecionar_op")));
        q.exec();
        // Keeps the first row by order and item priority. The lateral join is an outer one, so the
        // row may carry an order without an item; CarregaDadosProdutoOrdem recognises that by an
        // item id of 0.
        item.regras.ordem = q.next() ? TLinhaDados::DaConsulta(q) : TLinhaDados();
    }

    // 7.
    if (semOrdem(item.regras.ordem))
        item.vERRO = ERROR_0006;
}

// Takes the dates from the details where they are given and falls back otherwise. data_impressa
// prefers data_etiqueta, then the item's data_producao, then the computed production day;
// data_abate falls back to the server's present moment, without the shift to the previous day.
// Needs the details of the current item, so CarregaDadosProdutoOrdem calls it after loading them.
void DefineDatasProducao(TEstadoItem &item, TAmbienteCiclo &ambiente)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    // 1.
    item.tipo_movimento = ambiente.ParametroPlanta(QStringLiteral("producao")).toDouble();
    // 2-3. The order item's own production date prevails.
    QDateTime producao = DiaProducao(ambiente.ParametroPlanta(QStringLiteral("hora_inicio_dia")).toString(),
                                     AgoraServidor(item)).startOfDay();
    if (item.regras.detalhesAbertos && !detalhes.Nulo(QStringLiteral("data_producao")))
        producao = detalhes.DataHora(QStringLiteral("data_producao")).date().startOfDay();
    // Both sources have been cut to the start of the day, so the days of validity are added to a
    // date without a time of day.
    item.data_producao = producao;
    // 4.
    item.data_abate = !detalhes.Nulo(QStringLiteral("data_abate")) ? QVariant(detalhes.DataHora(QStringLiteral("data_abate")))
                                                                    : QVariant(AgoraServidor(item));
    // 5.
    if (item.regras.detalhesAbertos && !detalhes.Nulo(QStringLiteral("data_etiqueta")))
        item.data_impressa = detalhes.DataHora(QStringLiteral("data_etiqueta"));
    else if (item.regras.detalhesAbertos && !detalhes.Nulo(QStringLiteral("data_producao")))
        item.data_impressa = detalhes.DataHora(QStringLiteral("data_producao"));
    else
        item.data_impressa = producao;
    // 6.
    item.p_data = producao;
}

// Loads order, details and limits for one product, in steps that build on each other. An empty
// code or 0 leaves the item untouched. The returns with ERROR_0006 or ERROR_0016 come before the
// limits, dates and tare are set, so these still hold earlier values, and a caller has to look at
// vERRO before using them.
void CarregaDadosProdutoOrdem(TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &codigoProduto)
{
    TContextoRegras &regras = item.regras;
    // 1.
    if (codigoProduto.isEmpty() || codigoProduto == QLatin1String("0"))
        return;

    // 2.
    LocalizaOrdemProducao(item, ambiente, codigoProduto);
    // Cleared ahead of the returns below, so that an item without an order does not show the
    // details of the one before.
    regras.detalhes = TLinhaDados();
    regras.detalhesAbertos = false;

    // 3.
    if (semOrdem(regras.ordem)) {
        regras.ordemProducao = 0;
        item.vERRO = ERROR_0006;
        return;
    }

    // 4.
    regras.ordemProducao = regras.ordem.Inteiro(QStringLiteral("id_tabela_pcp"));
    item.numero_op = QString::number(regras.ordemProducao);
    item.vIdTabelaPcP = static_cast<double>(regras.ordemProducao);
    // Drops an error left from before, since an order has been found; the checks that follow start
    // from an empty text.
    item.vERRO.clear();
    // The order row joins its item only while the item is not concluded: a row without its item
    // is an order whose item another station concluded since the candidates were listed (its
    // details would carry no limits, and the box would be refused for its pieces).
    if (regras.ordem.Inteiro(QStringLiteral("id_item_tabela_pcp")) == 0) {
        item.vERRO = ERROR_0016;
        return;
    }
    {
        db::Query q;
        q.prepare(kSqlDetalhesProduto);
        q.bind(QStringLiteral("ordem_producao"), regras.ordemProducao);
        q.bind(QStringLiteral("id_item_tabela_pcp"), regras.ordem.Inteiro(QStringLiteral("id_item_tabela_pcp")));
        q.bind(QStringLiteral("codigo_produto"), codigoProduto);
        // The origin takes part in the match: if the order's origin, or failing that the one of
        // the product's linha row, differs, there is no row and detalhes stays empty.
        q.bind(QStringLiteral("origem"), item.Origem);
        q.exec();
        // Says that the query ran, not that it found a row; whether detalhes is empty tells the
        // latter.
        regras.detalhesAbertos = true;
        if (q.next())
            regras.detalhes = TLinhaDados::DaConsulta(q);
    }
    const TLinhaDados &detalhes = regras.detalhes;
    // Reads as 0 when there is no details row, or when the item does not belong to the product
    // found.
    item.vIdItemTabelaPCP = detalhes.Real(QStringLiteral("id_item_tabela_pcp"));

    // 5.
    TLinhaDados situacao;
    {
        db::Query q;
        q.prepare(kSqlSituacaoItem);
        q.bind(QStringLiteral("id_item_tabela_pcp"), detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp")));
        q.exec();
        if (q.next())
            situacao = TLinhaDados::DaConsulta(q);
    }
    // C is the state kSqlConcluiItem writes, so this refuses a box for an item that has been
    // completed in the meantime.
    if (situacao.Texto(QStringLiteral("situacao")) == QLatin1String("C")) {
        item.vERRO = ERROR_0016;
        return;
    }

    // 6.
    item.vIdProcesso = situacao.Real(QStringLiteral("id_processo"));
    item.idioma_padrao = detalhes.Real(QStringLiteral("id_idioma"));
    item.FSequencialProduto = detalhes.Texto(QStringLiteral("sequencial_produto"));

    // 7. Limits, lot values and validity are set only here: an item without details keeps those of
    // the item before.
    if (!detalhes.Vazia()) {
        // Lot values are replaced only if the item names a lot; operation RE and origin T keep
        // what they had.
        if (item.Operacao != QLatin1String("RE") && item.v_origem != QLatin1String("T")
            && !detalhes.Nulo(QStringLiteral("id_parametro_lote"))) {
            item.parametro_lote = detalhes.Real(QStringLiteral("id_parametro_lote"));
            item.operacao_lote = detalhes.Texto(QStringLiteral("operacao_lote"));
            item.numero_lote = detalhes.Texto(QStringLiteral("numero_lote"));
        }
        const double pesoBruto = detalhes.Real(QStringLiteral("peso_bruto"));
        const double maximo = detalhes.Real(QStringLiteral("limite_maximo_peso"));
        const double minimo = detalhes.Real(QStringLiteral("limite_minimo_peso"));
        // A limit of 0 or null falls back to a share of the gross weight: 20 kg gives a maximum of
        // 34 and a minimum of 14. The two limits fall back independently.
        item.peso_maximo = maximo > 0 ? maximo : pesoBruto * 1.7;
        item.peso_minimo = minimo > 0 ? minimo : pesoBruto * 0.7;
        item.peca_minima = detalhes.Real(QStringLiteral("qtd_minima_pecas"));
        item.peca_maxima = detalhes.Real(QStringLiteral("qtd_maxima_pecas"));

        // Has to run before the validity below, which counts days from the data_producao set here.
        DefineDatasProducao(item, ambiente);

        const QDate producao = item.data_producao.toDateTime().date();
        const qint64 dias = detalhes.Inteiro(QStringLiteral("dias_validade"));
        // The first rule that applies sets the validity. RE and origin T count from the production
        // day, even with 0 days; otherwise the data_validade computed by the details query wins,
        // then the production day plus dias, then the days read from the product table. Produced
        // on 1 March with 30 days, the box is valid until 31 March.
        if (item.Operacao == QLatin1String("RE") || item.Origem == QLatin1String("T"))
            item.data_Validade = producao.addDays(dias).startOfDay();
        else if (!detalhes.Nulo(QStringLiteral("data_validade")))
            item.data_Validade = detalhes.DataHora(QStringLiteral("data_validade"));
        else if (dias > 0)
            item.data_Validade = producao.addDays(dias).startOfDay();
        else
            item.data_Validade = producao
                                     .addDays(BuscaCampo(QStringLiteral("TAVRO_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                                                         QStringLiteral("CODIGO_PRODUTO"), codigoProduto)
                                                  .toLongLong())
                                     .startOfDay();
        item.sexo = detalhes.Texto(QStringLiteral("sexo"));
    }

    // 8.
    CalculaTara(item, ambiente);

    // 9. Any failure of the destination look-up leaves the control off.
    item.utilizaControlePC = false;
    // Piece control is looked up only for operation P; a destination value of 1 turns it on,
    // provided that desativar_controle_pc_produz of the line reads as 0.
    if (detalhes.Texto(QStringLiteral("operacao")) == QLatin1String("P")) {
        try {
            db::Query q;
            // The sales order's own destination decides when there is one; id_ordem_venda comes
            // from the production order or, failing that, from its item.
            if (detalhes.Nulo(QStringLiteral("id_ordem_venda"))) {
                q.prepare(kSqlControlePecaMercadoInterno);
            } else {
                q.prepare(kSqlControlePecaOrdemVenda);
                q.bind(QStringLiteral("id_ordem_venda"), detalhes.Inteiro(QStringLiteral("id_ordem_venda")));
            }
            q.exec();
            // Finding no destination leaves the control off as well.
            if (q.next())
                item.utilizaControlePC = q.asInteger(QStringLiteral("utiliza_controle_peca")) == 1
                                         && regras.linha.Inteiro(QStringLiteral("desativar_controle_pc_produz")) == 0;
        } catch (const std::exception &) {
            item.utilizaControlePC = false;
        }
    }
}

// Concludes the item when its recorded production has reached the quantity, and returns true only
// for the call that changed the row. With 100 ordered in unit 'U', 99 boxes return false and 100
// return true; a second call finds state C and returns false. It has to follow the recording of
// the box, since it reads the totals on the item's row.
bool VerificaQuantidadeProduzida(const TEstadoItem &item)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    db::Query q;
    q.prepare(kSqlConcluiItem);
    q.bind(QStringLiteral("id_item_tabela_pcp"), detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp")));
    q.bind(QStringLiteral("sequencial_produto"), detalhes.Inteiro(QStringLiteral("sequencial_produto")));
    // Unit 'U' compares boxes, other units kilograms. The quantity compared is the plain one on
    // the row, without the tolerance that quantidade_produzir carries in detalhes: 100 with 5
    // percent shows as 105 there and counts as 100 here.
    q.bind(QStringLiteral("tipo_unidade_medida"), detalhes.Texto(QStringLiteral("tipo_unidade_medida")));
    // Part of the condition, so a code that differs from the item's product changes nothing.
    q.bind(QStringLiteral("codigo_produto"), item.FCodigoProduto);
    q.exec();
    return q.rowsAffected() > 0;
}

// Undoes the conclusion after an entry was cancelled, and returns true only if the item went back
// to A. The cancelled box has to be off the item's totals first: 100 ordered and 99 left reopens,
// while 100 reached again through another station leaves the item concluded. It reads
// regras.detalhes, so the details loaded for the cancelled box still have to be in place.
bool ReabreItemConcluido(const TEstadoItem &item)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    db::Query q;
    q.prepare(kSqlReabreItem);
    q.bind(QStringLiteral("id_item_tabela_pcp"), detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp")));
    // Has to be the unit used for the conclusion; otherwise a quantity in boxes would be measured
    // against kilograms.
    q.bind(QStringLiteral("tipo_unidade_medida"), detalhes.Texto(QStringLiteral("tipo_unidade_medida")));
    q.exec();
    return q.rowsAffected() > 0;
}

} // namespace tavro
