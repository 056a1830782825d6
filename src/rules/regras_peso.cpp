#include "rules/regras_peso.h"

#include "db/query.h"
#include "rules/consultas_regras.h"
#include "rules/codigos_erro.h"

#include <cmath>
#include <stdexcept>

namespace tavro {

namespace consultas {

const QString kSqlTara = QStringLiteral(
    "SELECT /*Q_Tara*/ x.utiliza_embalagem_plastica, x.peso_embalagem_plastica, x.peso_embalagem,\n"
    "       x.quantidade_embalagem, x.embalagem_individual, x.embalagem_coletiva,\n"
    "       coalesce(x.item_tara_embalagem, 0) + coalesce(x.tara_ordem_producao, 0) AS tara_embalagem_prg,\n"
    "       CASE WHEN x.item_tara_embalagem IS NOT NULL THEN x.item_tara_embalagem\n"
    "            ELSE tavro_ven.peso_bruto_produto(x.sequencial_produto, 0, CAST(:p_qtd_pc AS numeric), 1,\n"
    "                                              x.tara_ordem_producao) - x.peso_embalagem\n"
    "       END AS tara_embalagem,\n"
    "       tavro_ven.peso_bruto_produto(x.sequencial_produto, 0, CAST(:p_qtd_pc AS numeric), 1, 0) AS tara_total\n"
    "  FROM (SELECT pr.sequencial_produto,\n"
    "               coalesce(e.utiliza_embalagem_plastica, 0) AS utiliza_embalagem_plastica,\n"
    "               coalesce(e.peso_embalagem_plastica, 0) AS peso_embalagem_plastica,\n"
    "               coalesce(CASE WHEN coalesce(it.tara_ordem_producao, 0) <> 0 THEN it.tara_ordem_producao\n"
    "                             ELSE e.peso END, 0) AS peso_embalagem,\n"
    "               coalesce(pr.quantidade_embalagem, 0) AS quantidade_embalagem,\n"
    "               coalesce(pr.embalagem_individual, 0) AS embalagem_individual,\n"
    "               coalesce(pr.embalagem_coletiva, 0) AS embalagem_coletiva,\n"
    "               it.tara_embalagem AS item_tara_embalagem, it.tara_ordem_producao\n"
    "          FROM tavro_ven.produto pr\n"
    "          LEFT JOIN tavro_ven.embalagem e ON e.codigo_embalagem = pr.codigo_embalagem\n"
    "          LEFT JOIN tavro_pcp.item_tabela_pcp it\n"
    "                 ON it.id_item_tabela_pcp = CAST(:id_item_tabela_pcp AS bigint)\n"
    "                AND it.sequencial_produto = pr.sequencial_produto\n"
    "         WHERE pr.codigo_produto = CAST(:codigo_produto AS varchar)\n"
    "         ORDER BY pr.sequencial_produto\n"
    "         LIMIT 1) x");

// Pieces out of the order (this product, its group weighed by the items' factors, compositions)
// against the heads that entered it (deboning weighings, and the day's carcasses on slaughter
// lines), all as pieces of this item.
const QString kSqlValidarEtiqueta = QStringLiteral(
    "WITH i AS (\n"
    "  SELECT it.id_tabela_pcp, it.sequencial_produto, it.id_ordem_venda,\n"
    "         coalesce(it.fator_rastreabilidade_desossa, 1) AS fator, pr.id_grupo,\n"
    "         t.data_programacao, t.codigo_empresa, lp.tipo_processo\n"
    "    FROM tavro_pcp.item_tabela_pcp it\n"
    "    JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    "    JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = it.id_tabela_pcp\n"
    "    LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = t.id_linha_producao\n"
    "   WHERE it.id_item_tabela_pcp = CAST(:ID_ITEM_TABELA_PCP AS bigint)\n"
    "     AND pr.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar)\n"
    "), e AS (\n"
    "  SELECT le.sequencial_produto, coalesce(le.quantidade, 0) AS quantidade, pr.id_grupo,\n"
    "         ie.fator_rastreabilidade_desossa AS fator\n"
    "    FROM i\n"
    "    JOIN tavro_pcp.lote_entrada le ON le.id_tabela_pcp = i.id_tabela_pcp\n"
    "    JOIN tavro_ven.produto pr ON pr.sequencial_produto = le.sequencial_produto\n"
    "    LEFT JOIN tavro_pcp.item_tabela_pcp ie ON ie.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
    "), carcacas AS (\n"
    "  SELECT count(*) AS n, min(ra.resultado_classificacao) AS qualquer,\n"
    "         count(*) FILTER (WHERE ra.resultado_classificacao = 'EX') AS ex,\n"
    "         count(*) FILTER (WHERE ra.resultado_classificacao IN ('EX', 'NR')) AS ex_nr\n"
    "    FROM i\n"
    "    JOIN tavro_pec.registro_abate ra\n"
    "      ON ra.codigo_empresa = i.codigo_empresa AND ra.data_abate::date = i.data_programacao::date\n"
    "    JOIN tavro_pec.carcaca_pesagem cp ON cp.id_registro_abate = ra.id_registro_abate\n"
    "    JOIN tavro_pec.lote_abate la ON la.id_lote_abate = ra.id_lote_abate\n"
    "    JOIN tavro_pec.ordem_compra_gado ocg ON ocg.id_ordem_compra_gado = la.id_ordem_compra_gado\n"
    "   WHERE i.tipo_processo = 'M'\n"
    ")\n"
    "SELECT /*Q_ValidarEtiqueta*/ round(\n"
    "         ( (SELECT count(*)\n"
    "              FROM tavro_pec.pesagem_desossa pd\n"
    "              JOIN tavro_pcp.ordem_producao op ON op.id_ordem_producao = pd.id_ordem_producao\n"
    "              JOIN tavro_pcp.linha_producao lpd ON lpd.id_linha_producao = op.id_linha_producao\n"
    "             WHERE op.id_tabela_pcp = i.id_tabela_pcp AND lpd.tipo_processo = 'D')\n"
    "         + (SELECT CASE\n"
    "                     WHEN i.id_ordem_venda IS NULL\n"
    "                     THEN c.n * (SELECT count(*) FROM tavro_pec.destino_abate da\n"
    "                                  WHERE da.mercado_interno = 1 AND da.tipo_destino = 'D')\n"
    "                     WHEN d.modelo_rastreabilidade = 'N' THEN c.ex_nr\n"
    "                     WHEN d.modelo_rastreabilidade IN ('S', 'B') THEN c.ex\n"
    "                     ELSE 0\n"
    "                   END\n"
    "              FROM carcacas c\n"
    "              LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = i.id_ordem_venda\n"
    "              LEFT JOIN tavro_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate)\n"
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

const QString kSqlPesoPadrao = QStringLiteral(
    "SELECT /*PRG# 4902*/ P.PESO_LIQUIDO        FROM TAVRO_VEN.PRODUTO P  WHERE CODIGO_PRODUTO = CAST(:CODIGO_PRODUTO AS varchar)");

} // namespace consultas

using namespace consultas;

namespace {

int pecas(const TEstadoItem &item)
{
    bool ok = false;
    const int n = item.FPecas.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' não é um valor inteiro válido").arg(item.FPecas).toStdString());
    return n;
}

} // namespace

double ArredondaGrama(double quilos)
{
    return std::round(quilos * 1000.0) / 1000.0;
}

void CalculaTara(TEstadoItem &item, TAmbienteCiclo &ambiente)
{
    // 1.
    item.p_pesoCarretilha = 0;
    item.p_pesoGancheira = 0;
    item.peso_embalagem_externa = 0;
    item.tara_embalagem = 0;
    item.taraAgregada = 0;
    item.peso_embalagem_agregado = 0;
    item.p_tara = 0;
    // 2.
    if (!item.regras.detalhesAbertos)
        return;
    const TLinhaDados &detalhes = item.regras.detalhes;

    // 3.
    TLinhaDados tara;
    {
        db::Query q;
        q.prepare(kSqlTara);
        const QString texto = item.FPecas.trimmed();
        q.bind(QStringLiteral("p_qtd_pc"), texto.isEmpty() || texto == QLatin1String("0")
                                               ? QVariant(QMetaType::fromType<int>())
                                               : QVariant(texto.toInt()));
        q.bind(QStringLiteral("codigo_produto"), detalhes.Nulo(QStringLiteral("codigo_produto"))
                                                     ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(detalhes.Texto(QStringLiteral("codigo_produto"))));
        q.bind(QStringLiteral("id_item_tabela_pcp"), item.regras.ordem.Inteiro(QStringLiteral("id_item_tabela_pcp")));
        q.exec();
        if (q.next())
            tara = TLinhaDados::DaConsulta(q);
    }

    // 4.
    item.vUtilizaEmbalagemPlastica = tara.Real(QStringLiteral("utiliza_embalagem_plastica"));
    item.peso_embalagem_externa = tara.Real(QStringLiteral("peso_embalagem"));
    item.tara_embalagem = tara.Real(QStringLiteral("tara_embalagem"));

    // 5. A plastic-packed box carries the plastic instead of its packaging.
    double desconto = 0;
    if (item.vUtilizaEmbalagemPlastica == 1) {
        item.peso_embalagem_agregado = tara.Real(QStringLiteral("peso_embalagem_plastica"));
        item.taraAgregada = item.peso_embalagem_externa;
        desconto = item.peso_embalagem_externa - item.peso_embalagem_agregado;
    }

    // 6.
    const double prg = tara.Real(QStringLiteral("tara_embalagem_prg"));
    item.p_tara = (prg > 0 ? prg : tara.Real(QStringLiteral("tara_total"))) - desconto;

    // 7.
    if (detalhes.Texto(QStringLiteral("tipo_classificacao")) == QLatin1String("CCO")) {
        item.p_pesoCarretilha = ambiente.ParametroPlanta(QStringLiteral("tara_carretilha")).toDouble();
        if (detalhes.Real(QStringLiteral("tara_carretilha")) > 0)
            item.p_pesoCarretilha = detalhes.Real(QStringLiteral("tara_carretilha"));
        if (detalhes.Inteiro(QStringLiteral("utiliza_gancheira")) == 1) {
            item.p_pesoGancheira = ambiente.ParametroPlanta(QStringLiteral("tara_gancheira")).toDouble();
            if (detalhes.Real(QStringLiteral("tara_gancheira")) > 0)
                item.p_pesoGancheira = detalhes.Real(QStringLiteral("tara_gancheira"));
        }
    }

    // 8.
    item.p_tara = ArredondaGrama(item.p_tara + item.p_pesoCarretilha + item.p_pesoGancheira);
}

void VerificaPecas(TEstadoItem &item)
{
    const int n = pecas(item);
    if (n < item.peca_minima)
        item.vERRO = ERROR_0011;
    else if (n > item.peca_maxima)
        item.vERRO = ERROR_0012;
}

void VerificaPeso(TEstadoItem &item)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    // 1.
    item.Peso_Gravar = ArredondaGrama(item.Peso_Gravar - item.p_tara);
    const double liquido = item.Peso_Gravar;

    // 2.
    if (detalhes.Inteiro(QStringLiteral("permite_peso_padrao")) == 1
        && detalhes.Texto(QStringLiteral("tipo_peso_padrao")) == QLatin1String("V")) {
        const double padrao = detalhes.Real(QStringLiteral("peso_liquido"));
        item.vPesoPadraoReal = liquido;
        item.pesopadraoMinimo = ArredondaGrama(padrao - detalhes.Real(QStringLiteral("variacao_peso_padrao_minimo")));
        item.pesopadraoMaximo = ArredondaGrama(padrao + detalhes.Real(QStringLiteral("variacao_peso_padrao_maximo")));
        if (liquido < item.pesopadraoMinimo || liquido > item.pesopadraoMaximo)
            item.vERRO = ERROR_0015;
        else
            item.Peso_Gravar = padrao;
        return;
    }

    // 3.
    if (liquido < ArredondaGrama(item.peso_minimo))
        item.vERRO = ERROR_0008;
    else if (liquido > ArredondaGrama(item.peso_maximo))
        item.vERRO = ERROR_0009;
}

double QuantidadePecasRestante(const QString &codigoProduto, qint64 idItemTabelaPcp)
{
    db::Query q;
    q.prepare(kSqlValidarEtiqueta);
    q.bind(QStringLiteral("CODIGO_PRODUTO"), codigoProduto);
    q.bind(QStringLiteral("ID_ITEM_TABELA_PCP"), idItemTabelaPcp);
    q.exec();
    return q.next() ? q.asReal(QStringLiteral("quantidade_pc_restante")) : 0.0;
}

void VerificaSaldoPecas(TEstadoItem &item)
{
    const QString codigo = item.FCodigoProduto.trimmed();
    if (codigo.isEmpty() || !item.utilizaControlePC)
        return;
    const double restante =
        QuantidadePecasRestante(codigo, item.regras.detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp")));
    if (pecas(item) > restante)
        item.vERRO = ERROR_0017;
}

double SugerePesoPadrao(const QVariant &codigoProduto)
{
    try {
        db::Query q;
        q.prepare(kSqlPesoPadrao);
        q.bind(QStringLiteral("CODIGO_PRODUTO"), codigoProduto.toString());
        q.exec();
        return q.next() ? q.asReal(QStringLiteral("PESO_LIQUIDO")) : 0.0;
    } catch (const std::exception &) {
        return 0.0;
    }
}

} // namespace tavro
