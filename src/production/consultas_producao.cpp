/*
 * Holds the PostgreSQL texts behind the line list, the day's log, the company, station and scale
 * settings and the look-up of a read pre-label; nothing here runs them, and the caller binds the
 * named parameters. The line list, the single-line query and the acquisition are built from the
 * same two macros, so a column or condition changed there changes in all three. The log comes as
 * one whole-day text and as paged texts, which pick the log rows first and add the details
 * afterwards. ModelosConsultaTela hands some of the texts out by query name.
 */
#include "production/consultas_producao.h"

#include "db/query.h"

#include <QSqlField>
#include <QSqlRecord>

namespace tavro {

// Columns of a line as the line list and the cycle read them.
#define TAVRO_COLUNAS_LINHA                                                                         \
    "       lp.id_linha_producao, lp.codigo_empresa, lp.descricao, lp.codigo_almoxarifado_producao,\n" \
    "       lp.fornecedor_esteira_automat, lp.utiliza_esteira_automatizada,\n"                        \
    "       lp.id_layout_pre_etq_produto, lp.id_layout_pre_etq_quantidade, lp.tipo_processo,\n"       \
    "       lp.codigo_fabrica, lp.desativar_controle_pc_produz, lp.permite_selecionar_op,\n"           \
    "       lp.lote_abate_etiqueta_op_destino, lp.informar_qtde_pecas, lp.possui_etapas_producao,\n"   \
    "       lp.localiza_op_said_prod_codbarra, lp.identifica_produto_produzir,\n"                      \
    "       lp.permite_alt_dt_impres_sd_prd, lp.id_layout_etq_entrada_desossa,\n"                      \
    "       lp.id_layout_pre_etq_erro, lp.imprime_etiqueta_erro, lp.timeout_pesagem,\n"                \
    "       lp.host_automatizacao, lp.port_automatizacao\n"

// Lines the database user may run.
#define TAVRO_LINHAS_DO_USUARIO                                                                    \
    "  FROM tavro_pcp.linha_producao lp\n"                                                          \
    "  JOIN tavro_fis.empresa e ON e.codigo_empresa = lp.codigo_empresa\n"                          \
    "  JOIN tavro_pcp.usuario_linha_producao ulp ON ulp.id_linha_producao = lp.id_linha_producao\n" \
    " WHERE lp.codigo_empresa IN (SELECT ep.codigo_empresa FROM tavro.empresas_permitidas ep)\n"    \
    "   AND lp.ativa = 1\n"                                                                          \
    "   AND lp.utiliza_esteira_automatizada = 1\n"                                                  \
    "   AND ulp.usuario = trim(session_user)\n"

// The first half makes up the TODAS row and the second reads the user's lines. UNION ALL pairs
// columns by position, not by name, so a column added to TAVRO_COLUNAS_LINHA needs its typed
// counterpart at the same place in the made-up row, or the statement fails or values land under
// the wrong name. The ordem column keeps TODAS on top: lines B and A come back as TODAS, A, B. A
// user with no line at all still gets the TODAS row. Its id 0 is the value kSqlMainTable takes as
// "no line filter".
const QString kSqlQ_Empresa = QStringLiteral(
    "SELECT /*Q_Empresa*/ x.*\n"
    "  FROM (SELECT 0 AS ordem,\n"
    "               CAST(0 AS bigint) AS id_linha_producao, CAST(1 AS bigint) AS codigo_empresa,\n"
    "               CAST('TODAS' AS varchar) AS descricao, CAST(NULL AS bigint) AS codigo_almoxarifado_producao,\n"
    "               CAST(NULL AS varchar) AS fornecedor_esteira_automat,\n"
    "               CAST(1 AS smallint) AS utiliza_esteira_automatizada,\n"
    "               CAST(NULL AS bigint) AS id_layout_pre_etq_produto, CAST(NULL AS bigint) AS id_layout_pre_etq_quantidade,\n"
    "               CAST(NULL AS varchar) AS tipo_processo, CAST(NULL AS varchar) AS codigo_fabrica,\n"
    "               CAST(NULL AS smallint) AS desativar_controle_pc_produz, CAST(NULL AS smallint) AS permite_selecionar_op,\n"
    "               CAST(NULL AS smallint) AS lote_abate_etiqueta_op_destino, CAST(NULL AS smallint) AS informar_qtde_pecas,\n"
    "               CAST(NULL AS smallint) AS possui_etapas_producao, CAST(NULL AS smallint) AS localiza_op_said_prod_codbarra,\n"
    "               CAST(NULL AS smallint) AS identifica_produto_produzir, CAST(NULL AS smallint) AS permite_alt_dt_impres_sd_prd,\n"
    "               CAST(NULL AS bigint) AS id_layout_etq_entrada_desossa, CAST(NULL AS bigint) AS id_layout_pre_etq_erro,\n"
    "               CAST(1 AS smallint) AS imprime_etiqueta_erro, CAST(7000 AS integer) AS timeout_pesagem,\n"
    "               CAST(NULL AS varchar) AS host_automatizacao, CAST(NULL AS integer) AS port_automatizacao\n"
    "        UNION ALL\n"
    "        SELECT 1 AS ordem,\n" TAVRO_COLUNAS_LINHA TAVRO_LINHAS_DO_USUARIO
    "       ) x\n"
    " ORDER BY x.ordem, x.descricao");

// The extra condition is glued to the end of TAVRO_LINHAS_DO_USUARIO, so that macro has to end
// inside its WHERE clause; an ORDER BY or LIMIT added there would break this text and the other
// two that use it. No row means that the line does not exist, is inactive, has no automated
// conveyor, belongs to a company outside empresas_permitidas or is not assigned to the login user;
// the result does not tell which. The TODAS row is made up in kSqlQ_Empresa alone and is not found
// through this query.
const QString kSqlQ_LinhaProducao = QStringLiteral(
    "SELECT /*Q_LinhaProducao*/\n" TAVRO_COLUNAS_LINHA TAVRO_LINHAS_DO_USUARIO
    "   AND lp.id_linha_producao = CAST(:id_linha_producao AS bigint)");

// The tare shown is the product's production tare when it has one, else the entry's total tare.
// A refused box shows the weight it was read with as its gross weight.
const QString kSqlMainTable = QStringLiteral(R"(SELECT /*MainTable*/ x.*
  FROM (SELECT pa.id_producao_automatica,
               CAST(pa.id_pre_etiqueta AS varchar) AS id_pre_etiqueta,
               pa.id_linha_producao,
               pa.data_criacao,
               pa.mensagem_erro AS mensagem,
               le.data_etiqueta,
               coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) AS op,
               le.numero_caixa,
               coalesce(le.peso + CASE WHEN coalesce(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END,
                        )" TAVRO_PESO_LIDO("pa.string_plc") R"() AS peso,
               CASE WHEN coalesce(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END AS tara,
               coalesce(le.peso, pe.peso_liquido) AS peso_liquido,
               pr.codigo_produto,
               pr.descricao AS descproduto,
               le.quantidade AS qtd_pecas
          FROM tavro_pcp.producao_automatica pa
          JOIN tavro_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = pa.id_pre_etiqueta
          JOIN tavro_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto
          LEFT JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada
         WHERE pa.origem_automatica = 1
           AND pa.data_criacao >= CAST(:data_criacao AS date)
           AND pa.data_criacao < CAST(:data_criacao AS date) + 1
           AND (CAST(:id_linha_producao AS bigint) = 0 OR pa.id_linha_producao = CAST(:id_linha_producao AS bigint))
        UNION ALL
        SELECT pa.id_producao_automatica,
               CAST(NULL AS varchar),
               pa.id_linha_producao,
               pa.data_criacao,
               pa.mensagem_erro,
               CAST(NULL AS timestamp),
               pa.id_tabela_pcp,
               CAST(NULL AS varchar),
               )" TAVRO_PESO_LIDO("pa.string_plc") R"(,
               CAST(NULL AS numeric),
               CAST(NULL AS numeric),
               CAST(NULL AS varchar),
               CAST(NULL AS varchar),
               CAST(NULL AS numeric)
          FROM tavro_pcp.producao_automatica pa
         WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.pre_etiqueta pe WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta)
           AND pa.data_criacao >= CAST(:data_criacao AS date)
           AND pa.data_criacao < CAST(:data_criacao AS date) + 1
           AND (CAST(:id_linha_producao AS bigint) = 0 OR pa.id_linha_producao = CAST(:id_linha_producao AS bigint))
       ) x
 ORDER BY x.id_producao_automatica DESC)");

// One scan in id order (the two halves of kSqlMainTable told apart by the pre-label), so the limit
// ends it after a page. Newest first is written as "-id ascending", the order the indexes of
// schema/15_indices.sql keep: the primary key cannot give it, so the plan kept for the statement
// never walks the whole table backwards looking for another day's rows. The page's rows are picked
// first, on the log alone (which half a row belongs to asked row by row), and only then is each
// one's entry, pre-label and product looked up: a join of the whole day to the entry and pre-label
// tables (which carry row policies for stations) would have the planner scan the day instead.
// The pre-label decides: with one, the row needs origem 1 and its product, and gets the entry's
// values; without one, only id, line, dates, message and order.
#define TAVRO_PAGINA_MAIN_TABLE(FILTRO_LINHA)                                                                   \
    "SELECT /*MainTable*/ pa.id_producao_automatica,\n"                                                        \
    "       CASE WHEN pe.id_pre_etiqueta IS NOT NULL THEN CAST(pa.id_pre_etiqueta AS varchar) END AS id_pre_etiqueta,\n" \
    "       pa.id_linha_producao,\n"                                                                           \
    "       pa.data_criacao,\n"                                                                                \
    "       pa.mensagem_erro AS mensagem,\n"                                                                   \
    "       le.data_etiqueta,\n"                                                                               \
    "       coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) AS op,\n"                                             \
    "       le.numero_caixa,\n"                                                                                \
    "       coalesce(le.peso + CASE WHEN coalesce(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END,\n" \
    "                " TAVRO_PESO_LIDO("pa.string_plc") ") AS peso,\n"                                       \
    "       CASE WHEN coalesce(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END AS tara,\n" \
    "       coalesce(le.peso, pe.peso_liquido) AS peso_liquido,\n"                                             \
    "       pr.codigo_produto,\n"                                                                              \
    "       pr.descricao AS descproduto,\n"                                                                    \
    "       le.quantidade AS qtd_pecas\n"                                                                      \
    "  FROM (SELECT pa.* FROM tavro_pcp.producao_automatica pa\n"                                             \
    "         WHERE " FILTRO_LINHA "CAST(pa.data_criacao AS date) = CAST(:data_criacao AS date)\n"             \
    "           AND -pa.id_producao_automatica > -CAST(:antes AS bigint)\n"                                    \
    "           AND (NOT EXISTS (SELECT 1 FROM tavro_pcp.pre_etiqueta pe\n"                                     \
    "                             WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta)\n"                             \
    "                OR (pa.origem_automatica = 1\n"                                                           \
    "                    AND EXISTS (SELECT 1 FROM tavro_pcp.pre_etiqueta pe\n"                                 \
    "                                  JOIN tavro_ven.produto pr ON pr.sequencial_produto = pe.sequencial_produto\n" \
    "                                 WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta)))\n"                       \
    "         ORDER BY -pa.id_producao_automatica\n"                                                           \
    "         LIMIT CAST(:limite AS integer)) pa\n"                                                            \
    "  LEFT JOIN LATERAL (SELECT pe.* FROM tavro_pcp.pre_etiqueta pe\n"                                       \
    "                      WHERE pe.id_pre_etiqueta = pa.id_pre_etiqueta) pe ON true\n"                        \
    "  LEFT JOIN LATERAL (SELECT pr.* FROM tavro_ven.produto pr\n"                                            \
    "                      WHERE pr.sequencial_produto = pe.sequencial_produto) pr ON true\n"                  \
    "  LEFT JOIN LATERAL (SELECT le.* FROM tavro_pcp.lote_entrada le\n"                                       \
    "                      WHERE pe.id_pre_etiqueta IS NOT NULL\n"                                             \
    "                        AND le.id_lote_entrada = pa.id_lote_entrada) le ON true\n"                        \
    " ORDER BY -pa.id_producao_automatica"

const QString kSqlMainTablePaginaLinha =
    QStringLiteral(TAVRO_PAGINA_MAIN_TABLE("pa.id_linha_producao = CAST(:id_linha_producao AS bigint)\n   AND "));
// With the empty filter the date test comes first and there is no :id_linha_producao to bind. Rows
// whose line is null show up here but not in the per-line page, because null equals nothing. In
// both pages a recorded box with net weight 20, no production tare and a total tare of 1.2 shows
// tare 1.2 and gross 21.2. For a refused box there is no entry, so the sum is null and the gross
// weight falls back to the one read from string_plc, the net weight to the pre-label's.
const QString kSqlMainTablePaginaTodas = QStringLiteral(TAVRO_PAGINA_MAIN_TABLE(""));

#undef TAVRO_PAGINA_MAIN_TABLE

// The two LEFT JOINs keep the row of a company that has no label-number or tavro_pec settings:
// habilitado_ue is then 0 and imprime_empresa null, where an inner join would lose every
// parameter. No row at all means the company itself has no parametros entry. hora_transacao is the
// database's clock, not the station's, given as text. It is fixed at the start of the transaction,
// so running the query again inside a long one returns the same time, and it is rounded to the
// second before the minutes are cut: 07:59:59.6 gives 08:00.
const QString kSqlQ_Parametros = QStringLiteral(R"(SELECT /*Q_Parametros*/
       p.producao, p.reprocessamento, p.reclassificacao, p.miudos, p.desossa,
       p.hora_inicio_dia,
       to_char(LOCALTIMESTAMP(0), 'HH24:MI') AS hora_transacao,
       p.atualiza_tara_embalagem, p.informar_layout_reprocesso,
       p.impressao_automatica_producao, p.impressao_automatica_miudos, p.impressao_automatica_tendal,
       p.sql_carne_com_osso, p.utiliza_estocagem_producao, p.utiliza_estocagem_miudos,
       p.tipo_mov_industrializado, p.tara_carretilha, p.tara_gancheira, p.desmontar_pallet_ler_etq_exp,
       coalesce(pec.habilitado_ue, 0) AS habilitado_ue,
       p.imprime_lote_abate_testeira, p.utiliza_controle_paradas, p.id_motivo_estorno,
       pne.imprime_empresa, e.sif
  FROM tavro_pcp.parametros p
  JOIN tavro_fis.empresa e ON e.codigo_empresa = p.codigo_empresa
  LEFT JOIN tavro_pcp.parametro_numero_etiqueta pne ON pne.codigo_empresa = p.codigo_empresa
  LEFT JOIN tavro_pec.parametros pec ON pec.codigo_empresa = p.codigo_empresa
 WHERE p.codigo_empresa = CAST(:codigo_empresa AS bigint))");

// Each serial setting is the default item's, else the station's; the routine is the scale's.
const QString kSqlQ_ParametrosProducao = QStringLiteral(R"(SELECT /*Q_ParametrosProducao*/
       p.id_parametro_balanca, pbi.id_parametro_balanca_item,
       coalesce(b.nome_modelo_balanca, p.balanca) AS balanca,
       coalesce(b.rotina, 'G') AS rotina,
       coalesce(pbi.porta, p.porta) AS porta,
       coalesce(pbi.bits_segundos, p.bits_segundos) AS bits_segundos,
       coalesce(pbi.bits_dados, p.bits_dados) AS bits_dados,
       coalesce(pbi.bits_parada, p.bits_parada) AS bits_parada,
       coalesce(pbi.paridade, p.paridade) AS paridade,
       coalesce(pbi.controle_fluxo, p.controle_fluxo) AS controle_fluxo,
       pbi.comunicacao, pbi.ip, pbi.ip_porta,
       p.porta_leitor, p.tipo_leitor, p.string_inicio_leitor, p.string_fim_leitor,
       p.bits_segundos_leitor, p.bits_dados_leitor, p.bits_parada_leitor, p.paridade_leitor,
       p.controle_fluxo_leitor,
       p.ativa_leitor_2, p.porta_leitor_2, p.tipo_leitor_2,
       p.utiliza_leitor_ph, p.porta_leitor_ph, p.tipo_leitor_ph,
       p.equip_clas_utiliza, p.equip_clas_porta,
       p.usa_spool_impressao_etiqueta, p.resolucao_impressora_zebra,
       p.porta_impressora_1, p.porta_impressora_2,
       p.terminal_sem_porta_serial
  FROM tavro_pcp.parametro_balanca p
  LEFT JOIN tavro_pcp.parametro_balanca_item pbi
         ON pbi.id_parametro_balanca = p.id_parametro_balanca AND pbi.padrao = 1
  LEFT JOIN tavro_pcp.balanca b ON b.id_balanca = pbi.id_balanca
 WHERE p.codigo_empresa = CAST(:CODIGO_EMPRESA AS bigint)
   AND p.estacao = CAST(:NOME_ESTACAO AS varchar)
 ORDER BY pbi.id_parametro_balanca_item)");

// possui_processo_irmao is a count, not a flag, and it includes the row itself: 1 means the
// process is alone in its group, 2 or more that it shares it. The count ignores the pesagem_saida
// filter, so a sibling can be counted without being returned. With A (group 1, 'M'), B (group 1,
// not 'M') and C (group 2, 'M') on a line, the result is A with 2 and C with 1. A null agrupar
// gives 0, because null does not equal itself in SQL.
const QString kSqlQ_Processo = QStringLiteral(R"(SELECT /*Q_Processo*/
       lpp.id_linha_producao, lpp.id_processo, pr.descricao, lpp.sequencia, lpp.agrupar,
       lpp.codigo_almoxarifado,
       (SELECT count(*)
          FROM tavro_pcp.linha_producao_processo irmao
         WHERE irmao.id_linha_producao = lpp.id_linha_producao
           AND irmao.agrupar = lpp.agrupar) AS possui_processo_irmao
  FROM tavro_pcp.linha_producao_processo lpp
  JOIN tavro_pcp.processo pr ON pr.id_processo = lpp.id_processo
 WHERE lpp.id_linha_producao = CAST(:ID_LINHA_PRODUCAO AS bigint)
   AND pr.pesagem_saida = 'M'
 ORDER BY lpp.sequencia)");

// INDICE numbers from 0 the distinct port keys of all the station's items (the port, else
// "ip:ip_porta"), in port order; the item's own key picks its number.
const QString kSqlQ_Balanca = QStringLiteral(R"(SELECT /*Q_Balanca*/
       pb.descricao_balanca, pb.id_balanca, pb.id_parametro_balanca_item, pb.porta,
       pb.id_parametro_balanca, chaves.indice, pb.padrao, p.codigo_empresa, b.nome_modelo_balanca
  FROM tavro_pcp.parametro_balanca_item pb
  JOIN tavro_pcp.balanca b ON b.id_balanca = pb.id_balanca
  JOIN tavro_pcp.parametro_balanca p ON p.id_parametro_balanca = pb.id_parametro_balanca
  JOIN (SELECT g.chave, row_number() OVER (ORDER BY g.porta, g.ip_porta, g.ip) - 1 AS indice
          FROM (SELECT coalesce(i.porta, i.ip || coalesce(':' || i.ip_porta, '')) AS chave,
                       i.porta, i.ip_porta, i.ip
                  FROM tavro_pcp.parametro_balanca_item i
                  JOIN tavro_pcp.parametro_balanca s ON s.id_parametro_balanca = i.id_parametro_balanca
                 WHERE s.codigo_empresa = CAST(:CODIGO_EMPRESA AS bigint)
                   AND s.estacao = CAST(:NOME_ESTACAO AS varchar)
                 GROUP BY i.porta, i.ip_porta, i.ip) g) chaves
    ON chaves.chave = coalesce(pb.porta, pb.ip || coalesce(':' || pb.ip_porta, ''))
 WHERE pb.padrao = 1
   AND p.codigo_empresa = CAST(:CODIGO_EMPRESA AS bigint)
   AND p.estacao = CAST(:NOME_ESTACAO AS varchar)
 ORDER BY pb.padrao DESC, pb.id_parametro_balanca_item)");

// Items without a port (scales over TCP/IP) share one row, numbered last.
const QString kSqlQ_ListaBalanca = QStringLiteral(R"(SELECT /*Q_ListaBalanca*/
       row_number() OVER (ORDER BY x.porta) - 1 AS indice, x.porta, x.id_parametro_balanca_item
  FROM (SELECT i.porta, min(i.id_parametro_balanca_item) AS id_parametro_balanca_item
          FROM tavro_pcp.parametro_balanca_item i
          JOIN tavro_pcp.parametro_balanca s ON s.id_parametro_balanca = i.id_parametro_balanca
         WHERE s.codigo_empresa = CAST(:CODIGO_EMPRESA AS bigint)
           AND s.estacao = CAST(:NOME_ESTACAO AS varchar)
         GROUP BY i.porta) x
 ORDER BY x.porta)");

// Reads the pre-label alone, without the user's line conditions, so id_linha_producao may name a
// line that this user cannot run. An unknown id gives no row, whereas kSqlAquisicaoCaixa below
// answers with one row in any case and there the null id_pre_etiqueta tells that the label is
// missing. This text also draws no number from the log's sequence, so running it again has no
// effect, while each run of the one below uses up an id that a rollback does not give back.
const QString kSqlPreEtiquetaAquisicao = QStringLiteral(
    " select pe.id_pre_etiqueta                                  \n"
    "      , pe.id_linha_producao                                \n"
    "      , pe.amostra                                          \n"
    "      , pe.data_coleta_amostra                              \n"
    "   from tavro_pcp.pre_Etiqueta pe                           \n"
    " where  pe.id_pre_etiqueta    = CAST(:id_pre_etiqueta AS bigint) \n");

// The acquisition's look-ups in one round trip: the pre-label, its line as Q_LinhaProducao gives
// it (null columns when the line is not the user's to run) and the id of the box's log row, drawn
// here so that the row later costs only its insert. One row whatever the pre-label: its columns
// are null when there is no such pre-label.
const QString kSqlAquisicaoCaixa = QStringLiteral(
    "SELECT /*Q_Aux*/ nextval('tavro_pcp.sq_producao_automatica') AS id_producao_automatica,\n"
    "       pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
    "       lp.id_linha_producao AS id_linha_permitida, lp.timeout_pesagem, lp.imprime_etiqueta_erro,\n"
    "       lp.id_layout_pre_etq_erro\n"
    "  FROM (SELECT CAST(:id_pre_etiqueta AS bigint) AS id_pre_etiqueta) lido\n"
    "  LEFT JOIN tavro_pcp.pre_etiqueta pe ON pe.id_pre_etiqueta = lido.id_pre_etiqueta\n"
    "  LEFT JOIN LATERAL (SELECT\n" TAVRO_COLUNAS_LINHA TAVRO_LINHAS_DO_USUARIO
    "                        AND lp.id_linha_producao = pe.id_linha_producao\n"
    "                      LIMIT 1) lp ON true");

#undef TAVRO_COLUNAS_LINHA

#undef TAVRO_LINHAS_DO_USUARIO

// Maps a query's name to its starting text; only some of this file's texts are listed, so look a
// name up with contains(), as value() returns an empty text for an unknown one. The texts are
// namespace constants built when the program starts. A first call from a static initialiser in
// another file could come before that and copy strings that do not exist yet, so call this only
// once start-up initialisation is over.
const QHash<QString, QString> &ModelosConsultaTela()
{
    // Built on the first call, once even when threads race for it, and not changed afterwards, so
    // concurrent reads need no lock. The two scale texts number ports separately. With items on
    // COM1, COM3 and two TCP/IP scales of different address, Q_Balanca numbers them 0, 1, 2 and 3,
    // while Q_ListaBalanca gives 0, 1 and a single 2 for both network scales. The serial numbers
    // agree here because null ports sort last in both, so keep the two orderings in step.
    static const QHash<QString, QString> modelos = {
        {QStringLiteral("Q_LinhaProducao"), kSqlQ_LinhaProducao},
        {QStringLiteral("Q_Aux"), QString()},
        {QStringLiteral("Q_Balanca"), kSqlQ_Balanca},
        {QStringLiteral("Q_ListaBalanca"), kSqlQ_ListaBalanca},
    };
    // The reference stays valid until the program ends. A caller that wants to alter a text works
    // on its own copy, which Qt shares until the first write.
    return modelos;
}

} // namespace tavro
