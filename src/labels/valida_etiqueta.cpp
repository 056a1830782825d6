/*
 * Decides whether a box label may be issued by running a fixed series of checks on one job, of
 * which the first failure settles the answer. ValidaEtiqueta builds a TValidacao for the call, and
 * Executa leads it through steps that share the flag valido, which is only ever turned false, and
 * one reading of the server's clock. Falha clears the flag and hands a text to the caller's
 * callback. A database error does not mean the same in each step: some refuse the label, some log
 * it and go on, and the balance check lets it rise. Closing a generic order's item is the only
 * write, done here or left to the caller through a flag.
 */
#include "labels/valida_etiqueta.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/erros.h"
#include "labels/layout.h"
#include "labels/log.h"
#include "labels/parametros_etiqueta.h"
#include "labels/rastreio_origem.h"

namespace tavro::labels {

namespace {

// Heads in: deboning weighings of the order's production orders on deboning lines, and
// carcasses of the order's slaughter day and company when the order runs on a slaughter line.
// A carcass reaches an order item only through the order: its line (the order's), its sales
// order and destination (the item's). For an item without a sales order a carcass counts once
// when a domestic destination accepts its classification.
// Pieces out: boxes of this product on the order, of the other products of its group (converted
// by each box's own item factor) and of its composition families.
const QString kSqlQuantidadePecaRestante = QStringLiteral(
    "WITH i AS (\n"
    "  SELECT /*PRG #8214*/ it.id_tabela_pcp, it.sequencial_produto, it.id_ordem_venda,\n"
    "         coalesce(it.fator_rastreabilidade_desossa, 1) AS fator, pr.id_grupo,\n"
    "         t.data_programacao, t.codigo_empresa, lp.tipo_processo\n"
    "    FROM tavro_pcp.item_tabela_pcp it\n"
    "    JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    "    JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = it.id_tabela_pcp\n"
    "    LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao\n"
    "   WHERE it.id_item_tabela_pcp = CAST(:ID_ITEM_TABELA_PCP AS bigint)\n"
    "     AND pr.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar)\n"
    "), desossa AS (\n"
    "  SELECT pd.sequencial_produto,\n"
    "         EXISTS (SELECT 1 FROM tavro_pcp.grupo_materia_prima g\n"
    "                  WHERE g.id_grupo = i.id_grupo AND g.sequencial_produto = pd.sequencial_produto) AS do_grupo\n"
    "    FROM i\n"
    "    JOIN tavro_pcp.ordem_producao op ON op.id_tabela_pcp = i.id_tabela_pcp\n"
    "    JOIN tavro_pcp.linha_producao lpd ON lpd.id_linha_producao = op.id_linha_producao\n"
    "    JOIN tavro_pec.pesagem_desossa pd ON pd.id_ordem_producao = op.id_ordem_producao\n"
    "   WHERE lpd.tipo_processo = 'D'\n"
    "), carcacas AS (\n"
    "  SELECT ra.resultado_classificacao\n"
    "    FROM i\n"
    "    JOIN tavro_pec.registro_abate ra\n"
    "      ON ra.codigo_empresa = i.codigo_empresa AND ra.data_abate::date = i.data_programacao::date\n"
    "    JOIN tavro_pec.carcaca_pesagem cp ON cp.id_registro_abate = ra.id_registro_abate\n"
    "    JOIN tavro_pec.lote_abate la ON la.id_lote_abate = ra.id_lote_abate\n"
    "    JOIN tavro_pec.ordem_compra_gado ocg ON ocg.id_ordem_compra_gado = la.id_ordem_compra_gado\n"
    "   WHERE i.tipo_processo = 'M'\n"
    "), e AS (\n"
    "  SELECT le.sequencial_produto, coalesce(le.quantidade, 0) AS quantidade, pr.id_grupo,\n"
    "         ie.fator_rastreabilidade_desossa AS fator\n"
    "    FROM i\n"
    "    JOIN tavro_pcp.lote_entrada le ON le.id_tabela_pcp = i.id_tabela_pcp\n"
    "    JOIN tavro_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto\n"
    "    LEFT JOIN tavro_pcp.item_tabela_pcp ie ON ie.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
    ")\n"
    "SELECT round(\n"
    "         ( (SELECT count(*) FROM desossa WHERE do_grupo)\n"
    "         + (SELECT count(*) FROM desossa WHERE NOT do_grupo)\n"
    "         + (SELECT count(*)\n"
    "              FROM carcacas c\n"
    "              JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda\n"
    "              JOIN tavro_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
    "             WHERE (d.modelo_rastreabilidade = 'N' AND c.resultado_classificacao IN ('EX', 'NR'))\n"
    "                OR (d.modelo_rastreabilidade IN ('S', 'B') AND c.resultado_classificacao = 'EX'))\n"
    "         + (SELECT count(*)\n"
    "              FROM carcacas c\n"
    "             WHERE i.id_ordem_venda IS NULL\n"
    "               AND EXISTS (SELECT 1 FROM tavro_pec.destino_abate d\n"
    "                            WHERE d.mercado_interno = 1 AND d.tipo_destino = 'D'\n"
    "                              AND ((d.modelo_rastreabilidade = 'N' AND c.resultado_classificacao IN ('EX', 'NR'))\n"
    "                                OR (d.modelo_rastreabilidade IN ('S', 'B') AND c.resultado_classificacao = 'EX'))))\n"
    "         ) * i.fator\n"
    "         - ( (SELECT coalesce(sum(e.quantidade), 0) FROM e WHERE e.sequencial_produto = i.sequencial_produto)\n"
    "           + round(coalesce((SELECT sum(CASE WHEN coalesce(e.fator, 1) = 0 THEN e.quantidade\n"
    "                                             ELSE e.quantidade / coalesce(e.fator, 1) END)\n"
    "                               FROM e\n"
    "                              WHERE e.id_grupo = i.id_grupo AND e.sequencial_produto <> i.sequencial_produto), 0)\n"
    "                   * i.fator, 2)\n"
    "           + coalesce((SELECT max(s.total)\n"
    "                         FROM (SELECT sum(e.quantidade) AS total\n"
    "                                 FROM e\n"
    "                                WHERE e.id_grupo IN (SELECT f.id_grupo_composicao\n"
    "                                                       FROM tavro_pcp.familia_composicao_produto f\n"
    "                                                      WHERE f.sequencial_produto = i.sequencial_produto)\n"
    "                                GROUP BY e.sequencial_produto) s), 0)\n"
    "           + coalesce((SELECT sum(e.quantidade)\n"
    "                         FROM e\n"
    "                        WHERE e.sequencial_produto IN (SELECT f.sequencial_produto_composicao\n"
    "                                                         FROM tavro_pcp.familia_composicao_produto f\n"
    "                                                        WHERE f.id_grupo = i.id_grupo)), 0)\n"
    "           ), 2) AS quantidade_pc_restante\n"
    "  FROM i");

// The item id and the product code must both match. An item that belongs to another product gives
// no row, and SituacaoItem then raises no objection.
const QString kSqlSituacaoItem = QStringLiteral(
    "SELECT /*PRG #8214*/ i.situacao, i.quantidade_produzida\n"
    "  FROM tavro_pcp.item_tabela_pcp i\n"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
    " WHERE i.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "   AND p.codigo_produto = CAST(:codigo_produto AS varchar)");

// The limit includes the tolerance as a percentage: 1000 planned with a tolerance of 5 gives 1000
// + 5000 / 100 = 1050. Boxes are matched by order and product, and the inner join on them gives no
// row while none is recorded.
const QString kSqlProgressoItem = QStringLiteral(
    "SELECT /*PRG #8214*/ count(1) AS quantidade, sum(l.peso) AS peso, i.situacao,\n"
    "       i.quantidade_produzir + ((i.quantidade_produzir * coalesce(i.tolerancia, 0)) / 100) AS quantidade_produzir\n"
    "  FROM tavro_ven.produto p\n"
    "  JOIN tavro_pcp.item_tabela_pcp i ON i.sequencial_produto = p.sequencial_produto\n"
    "  JOIN tavro_pcp.lote_entrada l\n"
    "    ON l.id_tabela_pcp = i.id_tabela_pcp AND l.sequencial_produto = i.sequencial_produto\n"
    " WHERE i.id_tabela_pcp = CAST(:id_tabela_pcp AS bigint)\n"
    "   AND p.codigo_produto = CAST(:codigo_produto AS varchar)\n"
    "   AND i.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    " GROUP BY i.situacao, i.quantidade_produzir, i.tolerancia");

// 'C' is the state that SituacaoItem refuses as already concluded, so once this has run, further
// boxes of the item are turned down there.
const QString kSqlFechaItem = QStringLiteral(
    "UPDATE /*PRG #8214*/ tavro_pcp.item_tabela_pcp\n"
    "   SET situacao = 'C'\n"
    " WHERE id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "   AND sequencial_produto = CAST(:sequencial_produto AS bigint)");

// The language is a bound value like the product, never part of the statement's text.
const QString kSqlDescricaoIdioma = QStringLiteral(
    "SELECT /*PRG #8214*/ DESCRICAO FROM TAVRO_VEN.PRODUTO_PCP\n"
    " WHERE SEQUENCIAL_PRODUTO = CAST(:sequencial_produto AS bigint)\n"
    "   AND ID_IDIOMA = CAST(:id_idioma AS bigint)");

// The horizon is found through the product's warehouse and that warehouse's company. A null
// horizon counts as 0 days, which makes today the latest production date.
const QString kSqlDiasFuturosEstoque = QStringLiteral(
    "SELECT /*PRG #8214*/ coalesce(p.dias_futuros_estoque, 0) AS dias_futuros_estoque\n"
    "  FROM tavro_mat.parametro_materiais p\n"
    "  JOIN tavro_mat.almoxarifado a ON a.codigo_empresa = p.codigo_empresa\n"
    "  JOIN tavro_ven.produto pr ON pr.codigo_almoxarifado = a.codigo_almoxarifado\n"
    " WHERE pr.codigo_produto = CAST(:codigo_produto AS varchar)");

// The state is worked out by a database function and comes back as text, which Rendimento compares
// letter for letter.
const QString kSqlSituacaoOrdem = QStringLiteral(
    "SELECT /*PRG #8214*/ substr(pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(CAST(:id_tabela_pcp AS numeric)), 1, 30)\n"
    "       AS situacao");

// Asks only whether a path exists: from the product to its group and family, to a raw material of
// that family, to a product that carries this material. The joins can multiply rows, so one is
// enough.
const QString kSqlParametroRendimento = QStringLiteral(
    "SELECT /*PRG #8214*/ 1 AS existe\n"
    "  FROM tavro_ven.produto p\n"
    "  JOIN tavro_pcp.grupo g ON g.id_grupo = p.id_grupo\n"
    "  JOIN tavro_pcp.familia f ON f.id_familia = g.id_familia\n"
    "  JOIN tavro_pcp.familia_materia_prima mp ON mp.id_familia = f.id_familia\n"
    "  JOIN tavro_mat.material m ON m.codigo_material = mp.codigo_material\n"
    "  JOIN tavro_ven.produto pmp ON pmp.codigo_material = m.codigo_material\n"
    " WHERE p.sequencial_produto = CAST(:sequencial_produto AS bigint)\n"
    " LIMIT 1");

// A job value bound as a number; a value that is no number binds null.
QVariant numero(const QVariant &valor)
{
    bool ok = false;
    const QVariant v = ConverteParaTipo(valor, tdFloat, &ok);
    // The null keeps its double type. In SQL a comparison with null is never true, so a key that
    // is no number finds no row and updates none, instead of failing in the cast.
    return ok ? v : QVariant(QMetaType::fromType<double>());
}

// An invalid date gives an empty text, so a message then shows nothing in its place.
QString dataCurta(const QDate &data)
{
    return data.toString(QStringLiteral("dd/MM/yyyy"));
}

QString numeroSimples(double valor)
{
    return TextoDoValor(QVariant(valor));
}

// The checks of one label, in their order; `valido` turns false at the first failure.
class TValidacao {
public:
    // The job and the callback are kept by reference and must outlive this object, which holds for
    // the temporary that ValidaEtiqueta makes. The alias is copied.
    TValidacao(const TEtiqueta &etiqueta, const QString &alias, const TMensagemEtiqueta &mensagem,
               bool *fechaItemGenerico)
        : e(etiqueta)
        , FAlias(alias)
        , FMensagem(mensagem)
        , FFechaItemGenerico(fechaItemGenerico)
    {
        // Cleared before any check, so the caller finds a defined value on every way out, a
        // refusal or a raised error included.
        if (FFechaItemGenerico)
            *FFechaItemGenerico = false;
    }

    // Every step is called even after a failure and guards itself with valido, so the order below
    // decides which message is given when several things are wrong. The flag is never set back to
    // true, so one object serves one run.
    bool Executa()
    {
        // 1. one reading of the server's clock for every date check
        agora = DataServidor();

        // Comes first and therefore does not look at valido, which is still true here.
        PecasRastreabilidade();
        // Origin T has the factory code check in place of the order, lot, product and limit
        // checks. For other origins the operations RE and RP skip both branches and go straight to
        // the date checks.
        if (e.origemProcessoLinha == QLatin1String("T")) {
            if (valido && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.isEmpty())
                Falha(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                                     "Linha código => ")
                          + numeroSimples(static_cast<double>(e.idLinhaProducao)),
                      20);
        } else if (e.operacaoProcessoTela != QLatin1String("RE") && e.operacaoProcessoTela != QLatin1String("RP")) {
            OrdemLoteProdutoELimites();
        }
        DataProducao();
        DataValidade();
        Rendimento();
        // The only step whose query stands outside a try block. Being last, it can raise an error
        // only after the other steps have had their say, and it does not query once the label is
        // refused.
        SaldoRastreio();
        return valido;
    }

private:
    void Falha(const QString &texto, int fonte)
    {
        // Cleared before the callback runs. DataProducao and Rendimento call Falha inside their
        // try blocks, so if the callback throws there and the error is caught, the label still
        // stays refused.
        valido = false;
        FMensagem(texto, fonte, true);
    }

    // 2. pieces against the raw material that entered the order
    void PecasRastreabilidade()
    {
        if (!e.validaPcPrdRastreabilidade)
            return;
        double restante = 0;
        try {
            // The count already allows for the boxes recorded on the order but not for this one,
            // which is why it is compared with this box's own pieces below.
            restante = QuantidadePecaRestante(FAlias, e.codigoProduto, e.idItemTabelaPcp);
        } catch (const std::exception &erro) {
            // Without the count the label is refused, unlike the later steps that log an error and
            // go on. The reason goes to the log and not to the callback, so valido is cleared
            // directly.
            qCWarning(lcLabels, "box %s: remaining pieces not read: %s", qUtf8Printable(e.numeroCaixa),
                      qUtf8Printable(TextoDoErro(erro)));
            valido = false;
            return;
        }
        // Equality passes: with 12 pieces left a box of 12 is accepted and one of 13 is refused.
        if (restante < e.qtdPC)
            Falha(QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) "
                                 "ultrapassou a quantidade restante possível(%2) em Relação a Matéria Prima que "
                                 "Entrou na Produção!")
                      .arg(e.qtdPC)
                      .arg(numeroSimples(restante)),
                  18);
    }

    // Searches a column for a key and asks for the same column back, so a value that is not null
    // means the key is there.
    static bool existe(const QString &tabela, const QString &campo, const QVariant &chave)
    {
        try {
            return !BuscaCampo(tabela, campo, campo, chave).isNull();
        } catch (const std::exception &) {
            // A failed lookup counts as not found, so the caller reports the order or the lot as
            // missing.
            return false;
        }
    }

    // 5 to 16
    void OrdemLoteProdutoELimites()
    {
        // Both lookups are made up front and handle their own errors. Their results count only
        // while valido holds.
        const bool ordem = existe(QStringLiteral("TAVRO_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
                                  numero(e.idTabelaPcp));
        const bool lote = existe(QStringLiteral("TAVRO_PCP.PARAMETRO_LOTE"), QStringLiteral("NUMERO_LOTE"),
                                 QVariant(e.numeroLote));
        // Each test repeats valido in its condition, so that one refusal gives one message. A test
        // added here needs the same guard.
        if (valido && !ordem)
            Falha(QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24);
        if (valido && !lote)
            Falha(QStringLiteral("Informe o Lote!"), 35);
        if (valido && e.codigoProduto.trimmed().isEmpty())
            Falha(QStringLiteral("Informe o Produto!"), 35);
        if (valido && e.qtdPC == 0)
            Falha(QStringLiteral("Informe a Quantidade de Peças!"), 35);
        if (valido && e.validaTara && e.tara < 0)
            Falha(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
        if (valido && e.validaPeso && e.pesoLiquido == 0)
            Falha(QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30);
        // Both piece limits are inclusive: with a minimum of 10 and a maximum of 20, boxes of 10
        // and of 20 pass, while 9 and 21 are refused.
        if (valido && e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
            Falha(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: %1 )")
                      .arg(e.qtdPcMinima),
                  20);
        if (valido && e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
            Falha(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: %1 )")
                      .arg(e.qtdPcMaxima),
                  20);
        // SituacaoItem does not look at valido itself, so the guard has to stand here.
        if (valido)
            SituacaoItem();
        // The query runs only for generic orders, and after SituacaoItem, so an item found paused
        // or concluded never gets this far. The box that passes the limit is itself still accepted
        // by this step.
        if (valido && e.OrdemProducaoGenerica && PassaQuantidadeItem()) {
            // Later steps can still refuse the label, so a raised flag alone does not mean the box
            // was accepted. The caller must read it together with the result.
            if (FFechaItemGenerico)
                *FFechaItemGenerico = true; // closed by the caller once its box is recorded
            else
                labels::FechaItemGenerico(e, FAlias);
        }
        if (valido && e.validaIdiomaProduto && !DescricaoNoIdioma())
            Falha(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
        // The weight limits are inclusive: between 10.000 and 12.000 Kg a box of 12.000 passes and
        // one of 12.001 is refused.
        if (valido && e.validaPesoMinimoMaximo && (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo))
            Falha(QStringLiteral("Peso inválido!\rDeve estar entre ")
                      + FormataNumero(QStringLiteral("0.000 Kg"), static_cast<double>(e.pesoMinimo))
                      + QStringLiteral(" e ")
                      + FormataNumero(QStringLiteral("0.000 Kg"), static_cast<double>(e.pesoMaximo)),
                  23);
    }

    // 13. the order item must be running and have no manual production
    void SituacaoItem()
    {
        // Declared outside the try block so that the state is judged after it. An error thrown by
        // the callback there is not caught and reported a second time as a database error.
        QString situacao;
        double produzida = 0;
        try {
            db::Query q(FAlias);
            q.prepare(kSqlSituacaoItem);
            q.bind(QStringLiteral("id_item_tabela_pcp"), numero(e.idItemTabelaPcp));
            q.bind(QStringLiteral("codigo_produto"), e.codigoProduto);
            q.exec();
            if (!q.next())
                return;
            situacao = q.asString(QStringLiteral("situacao"));
            produzida = q.asReal(QStringLiteral("quantidade_produzida"));
        } catch (const std::exception &erro) {
            // Here the text of the database error itself becomes the message, and the label is
            // refused, since the item's state is unknown.
            Falha(TextoDoErro(erro), 12);
            return;
        }
        // Only one of these messages is given. The pause is looked at first, then the conclusion,
        // and manual production only for an item in neither state.
        if (situacao == QLatin1String("P"))
            Falha(QStringLiteral("Item em Pausa!"), 35);
        else if (situacao == QLatin1String("C"))
            Falha(QStringLiteral("Item já concluído!"), 35);
        else if (produzida > 0)
            Falha(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto "
                                 "%1 e OP %2 !")
                      .arg(e.codigoProduto, TextoDoValor(numero(e.idTabelaPcp))),
                  18);
    }

    // 14. a generic order's item is closed by the box that passes its planned quantity
    bool PassaQuantidadeItem()
    {
        try {
            db::Query q(FAlias);
            q.prepare(kSqlProgressoItem);
            q.bind(QStringLiteral("id_tabela_pcp"), numero(e.idTabelaPcp));
            q.bind(QStringLiteral("codigo_produto"), e.codigoProduto);
            q.bind(QStringLiteral("id_item_tabela_pcp"), numero(e.idItemTabelaPcp));
            q.exec();
            // Only an item in state A can be closed. No row means that the item does not match or
            // that no box of the product is recorded on the order yet.
            if (!q.next() || q.asString(QStringLiteral("situacao")) != QLatin1String("A"))
                return false;
            // This box is not among the recorded ones, so it is added here. Unit U counts boxes,
            // one for this label, and other units add up weight.
            const double total = e.unidadeMedidaProduto != QLatin1String("U")
                                     ? q.asReal(QStringLiteral("peso")) + static_cast<double>(e.pesoLiquido)
                                     : q.asReal(QStringLiteral("quantidade")) + 1;
            // Strictly more is needed: with a limit of 1050 and 1040 recorded, a box of 10 makes
            // 1050 and leaves the item open, while a box of 15 makes 1055 and closes it.
            return q.asReal(QStringLiteral("quantidade_produzir")) < total;
        } catch (const std::exception &erro) {
            qCWarning(lcLabels, "box %s: generic order item not read: %s", qUtf8Printable(e.numeroCaixa),
                      qUtf8Printable(TextoDoErro(erro)));
            // An error leaves the item open and does not refuse the label.
            return false;
        }
    }

    // 15.
    bool DescricaoNoIdioma()
    {
        try {
            db::Query q(FAlias);
            q.prepare(kSqlDescricaoIdioma);
            q.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto);
            q.bind(QStringLiteral("id_idioma"), numero(e.idIdioma));
            q.exec();
            // A row with a null description counts as missing. The name is in lower case because
            // PostgreSQL folds the statement's unquoted DESCRICAO that way.
            return q.next() && !q.isNull(QStringLiteral("descricao"));
        } catch (const std::exception &) {
            // An error reads as no description, so the label is refused with the message about the
            // language.
            return false;
        }
    }

    // 17. no production date beyond the stock horizon of the product's warehouse
    void DataProducao()
    {
        if (!valido || !e.validarDataValidade)
            return;
        try {
            db::Query q(FAlias);
            q.prepare(kSqlDiasFuturosEstoque);
            q.bind(QStringLiteral("codigo_produto"), e.codigoProduto);
            q.exec();
            // Without a horizon for the product's warehouse there is no limit to check against.
            if (!q.next())
                return;
            const QDate producao = DataHoraDeTDateTime(e.dataProducao).date();
            // Only the days are compared, the time of day being dropped on both sides. On 10 March
            // with a horizon of 3 days, a production date of 13 March passes and one of 14 March
            // is refused.
            const QDate limite = agora.date().addDays(q.asInteger(QStringLiteral("dias_futuros_estoque")));
            if (producao > limite)
                Falha(QStringLiteral("Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de "
                                     "Materiais (parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou "
                                     "modifique a data de produção na Ordem de Produção.")
                          .arg(dataCurta(producao), dataCurta(limite)),
                      20);
        } catch (const std::exception &erro) {
            // A horizon that cannot be read does not stop the label; the error is only logged.
            qCWarning(lcLabels, "box %s: stock horizon not read: %s", qUtf8Printable(e.numeroCaixa),
                      qUtf8Printable(TextoDoErro(erro)));
        }
    }

    // 18. an expiry date already past; a date of today at midnight is past once the day began
    void DataValidade()
    {
        const QDateTime validade = DataHoraDeTDateTime(e.dataValidade);
        // Here the time of day counts, unlike in DataProducao. An expiry of 18:00 today passes
        // until that moment and is refused just after it.
        if (valido && validade < agora)
            Falha(QStringLiteral("Data de Validade(%1) inválida!!").arg(dataCurta(validade.date())), 20);
    }

    // 19 and 20. yield control of deboning orders
    void Rendimento()
    {
        // Both checks below apply only to origin D with yield control switched on.
        if (!e.utilizaRendimento || e.origemProcessoLinha != QLatin1String("D"))
            return;
        // Operation RE is spared the check of the order's state but not the yield parameter check
        // that follows.
        if (valido && e.operacaoProcessoTela != QLatin1String("RE")) {
            try {
                db::Query q(FAlias);
                q.prepare(kSqlSituacaoOrdem);
                q.bind(QStringLiteral("id_tabela_pcp"), numero(e.idTabelaPcp));
                q.exec();
                // Any state other than this exact text refuses the label, while an answer without
                // a row does not.
                if (q.next() && q.asString(QStringLiteral("situacao")) != QLatin1String("Iniciada"))
                    Falha(QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
            } catch (const std::exception &erro) {
                qCWarning(lcLabels, "box %s: order state not read: %s", qUtf8Printable(e.numeroCaixa),
                          qUtf8Printable(TextoDoErro(erro)));
            }
        }
        // Has its own try block, so an order state that could not be read above does not keep this
        // check from running.
        if (valido && e.producao == 1) {
            try {
                db::Query q(FAlias);
                q.prepare(kSqlParametroRendimento);
                q.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto);
                q.exec();
                // Here the missing row is the failure, the reverse of the order state query above.
                if (!q.next())
                    Falha(QStringLiteral("Rendimento ativado!!!\rProduto %1 não possui \"parâmetro de rendimento\" "
                                         "cadastrado.\rProcesso abortado!")
                              .arg(e.codigoProduto.trimmed()),
                          25);
            } catch (const std::exception &erro) {
                qCWarning(lcLabels, "box %s: yield parameter not read: %s", qUtf8Printable(e.numeroCaixa),
                          qUtf8Printable(TextoDoErro(erro)));
            }
        }
    }

    // 21. the traced raw material must still hold the box's weight; errors end the job
    void SaldoRastreio()
    {
        // A job without a numeric origin id has no traced raw material to draw on, so the check
        // does not apply to it.
        const QVariant id = numero(e.idRastreioOrigem);
        if (!valido || id.isNull())
            return;
        TRastreioOrigem rastreio;
        // Reads on the fixed alias of BuscaRastreioOrigem and not on FAlias, which the other
        // queries of this class use.
        BuscaRastreioOrigem(rastreio, id.toDouble());
        // A box that weighs exactly the balance passes: with 600 left, 600 is accepted and 600.5
        // is refused. The sums are in kilograms, so products in another unit are not compared, nor
        // is an item that gave no row, whose unit is empty.
        if (static_cast<double>(e.pesoLiquido) > rastreio.saldoProduzir
            && rastreio.unidadeMedida.toUpper() == QLatin1String("KG"))
            Falha(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ")
                      + FormataNumero(QStringLiteral("#####0.00"), rastreio.pesoRecepcionado)
                      + QStringLiteral(" Kg, Quantidade Produzida ")
                      + FormataNumero(QStringLiteral("#####0.00"), rastreio.pesoProduzido)
                      + QStringLiteral(" Kg. Ordem de Recebimento ") + numeroSimples(rastreio.idOrdemRecebimento)
                      + QStringLiteral(" de ") + dataCurta(DataHoraDeTDateTime(rastreio.dataRecebimento).date())
                      + QStringLiteral(" ID. Rastreio: ") + numeroSimples(rastreio.idRastreioOrigem),
                  18);
    }

    const TEtiqueta &e;
    QString FAlias;
    const TMensagemEtiqueta &FMensagem;
    bool *FFechaItemGenerico; // null: the item is closed here, at its step
    // Invalid until Executa sets it, so the date steps must not run before that.
    QDateTime agora;
    bool valido = true;
};

} // namespace

// Heads in, times the item's factor, less the pieces already out. With 40 heads and a factor of 2
// there are 80 pieces; 50 boxed of this product, and 6 of another product of the group with factor
// 3, count as 50 + 6 / 3 * 2 = 54, which leaves 26. Of the composition groups only the product
// with the largest total is subtracted, while the composition products of the item's own group are
// summed.
double QuantidadePecaRestante(const QString &alias, const QString &codigoProduto, const QVariant &idItemTabelaPcp)
{
    db::Query q(alias);
    q.prepare(kSqlQuantidadePecaRestante);
    q.bind(QStringLiteral("CODIGO_PRODUTO"), codigoProduto);
    q.bind(QStringLiteral("ID_ITEM_TABELA_PCP"), numero(idItemTabelaPcp));
    q.exec();
    // An item that does not match the product gives 0, so the piece check then refuses a box with
    // any pieces.
    return q.next() ? q.asReal(QStringLiteral("quantidade_pc_restante")) : 0.0;
}

// Returns false for a refused label, but an error from the server's clock or from the balance
// query is raised to the caller.
bool ValidaEtiqueta(const TEtiqueta &etiqueta, const QString &alias, const TMensagemEtiqueta &mensagem,
                    bool *fechaItemGenerico)
{
    return TValidacao(etiqueta, alias, mensagem, fechaItemGenerico).Executa();
}

// Used by the check itself and by a caller that closes the item after recording its box. An error
// is logged and not raised, so it cannot upset a label already accepted or a box already recorded.
void FechaItemGenerico(const TEtiqueta &etiqueta, const QString &alias)
{
    try {
        db::Query fecha(alias);
        fecha.prepare(kSqlFechaItem);
        fecha.bind(QStringLiteral("id_item_tabela_pcp"), numero(etiqueta.idItemTabelaPcp));
        fecha.bind(QStringLiteral("sequencial_produto"), etiqueta.sequencialProduto);
        fecha.exec();
    } catch (const std::exception &erro) {
        qCWarning(lcLabels, "box %s: generic order item not closed: %s", qUtf8Printable(etiqueta.numeroCaixa),
                  qUtf8Printable(TextoDoErro(erro)));
    }
}

} // namespace tavro::labels
