/*
 * Works out a box's tare, then tests its pieces and net weight against the limits held in the
 * item. CalculaTara has to run before VerificaPeso, which subtracts p_tara from Peso_Gravar in
 * place. The checks report by setting vERRO and leave it untouched when they pass, so a code set
 * earlier survives until a later check fails and replaces it. The pieces are read from the text in
 * FPecas, and weights are rounded to three decimals before they are compared.
 */
#include "rules/regras_peso.h"

#include "db/query.h"
#include "labels/valida_etiqueta.h"
#include "rules/consultas_regras.h"
#include "rules/codigos_erro.h"

#include <cmath>
#include <stdexcept>

namespace tavro {

namespace consultas {

// Yields at most one row, for the lowest sequencial_produto with the code. The left joins keep a
// product that has no packaging or no matching order item. In the inner query a non-zero
// tara_ordem_producao replaces the packaging's own weight. tara_embalagem_prg adds the item's two
// tares, so 0.3 and 0.2 give 0.5, and it is 0 when neither is filled.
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

const QString kSqlPesoPadrao = QStringLiteral(
    "SELECT /*PRG# 4902*/ P.PESO_LIQUIDO        FROM TAVRO_VEN.PRODUTO P  WHERE CODIGO_PRODUTO = CAST(:CODIGO_PRODUTO AS varchar)");

} // namespace consultas

using namespace consultas;

namespace {

// Raises on empty or non-numeric text instead of counting it as 0, so VerificaPecas and
// VerificaSaldoPecas never judge a count that could not be read.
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
    // Removes binary residue before limits are compared: 0.3 - 0.1 is held as 0.19999999999999998
    // and would fall below a minimum of 0.2, but rounds to 0.2.
    return std::round(quilos * 1000.0) / 1000.0;
}

// Zeroes the tare fields first, so an item without open details ends with a tare of 0 rather than
// an earlier one. The packaging tare comes next, then the plastic exchange, and last the additions
// for type "CCO".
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
        // A missing count and a count of 0 both reach the weight function as null, not as zero
        // pieces.
        q.bind(QStringLiteral("p_qtd_pc"), texto.isEmpty() || texto == QLatin1String("0")
                                               ? QVariant(QMetaType::fromType<int>())
                                               : QVariant(texto.toInt()));
        // A null code matches no product, because an SQL comparison with null is never true, and
        // the query then returns no row.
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
        // The difference is what the exchange takes off the tare: packaging of 0.5 and plastic of
        // 0.1 give 0.4, so a tare of 0.9 becomes 0.5. Plastic heavier than the packaging makes it
        // negative and raises the tare.
        desconto = item.peso_embalagem_externa - item.peso_embalagem_agregado;
    }

    // 6.
    const double prg = tara.Real(QStringLiteral("tara_embalagem_prg"));
    // The tare set on the order item wins when it is above 0; otherwise the total computed for the
    // product is used. The discount applies to either one.
    item.p_tara = (prg > 0 ? prg : tara.Real(QStringLiteral("tara_total"))) - desconto;

    // 7.
    if (detalhes.Texto(QStringLiteral("tipo_classificacao")) == QLatin1String("CCO")) {
        // The plant's value is the default and the product's replaces it only when above 0: with
        // 0.25 for the plant, a product value of 0 keeps 0.25 and one of 0.4 gives 0.4. The
        // gancheira below follows the same pattern, but only when the product uses one.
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
    // the box's entry carries its pieces: stock by pieces and the raw-material balance count them
    item.p_quantidade = n;
    // Both limits are inclusive: with 10 and 20, counts of 10 and 20 pass, 9 gives ERROR_0011 and
    // 21 gives ERROR_0012. The quantity above is stored even when the count is refused.
    if (n < item.peca_minima)
        item.vERRO = ERROR_0011;
    else if (n > item.peca_maxima)
        item.vERRO = ERROR_0012;
}

// Expects the gross weight in Peso_Gravar and leaves the net weight there, so a second call on the
// same item would take the tare off twice.
void VerificaPeso(TEstadoItem &item)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    // 1.
    item.Peso_Gravar = ArredondaGrama(item.Peso_Gravar - item.p_tara);
    const double liquido = item.Peso_Gravar;

    // 2.
    if (detalhes.Inteiro(QStringLiteral("permite_peso_padrao")) == 1
        && detalhes.Texto(QStringLiteral("tipo_peso_padrao")) == QLatin1String("V")) {
        // A net weight inside the tolerance is recorded as the standard weight, and
        // vPesoPadraoReal keeps the measured one. With a standard of 10 and variations of 0.2 and
        // 0.3 the range is 9.8 to 10.3: 10.1 is stored as 10, while 9.7 gives ERROR_0015 and stays
        // 9.7.
        const double padrao = detalhes.Real(QStringLiteral("peso_liquido"));
        item.vPesoPadraoReal = liquido;
        item.pesopadraoMinimo = ArredondaGrama(padrao - detalhes.Real(QStringLiteral("variacao_peso_padrao_minimo")));
        item.pesopadraoMaximo = ArredondaGrama(padrao + detalhes.Real(QStringLiteral("variacao_peso_padrao_maximo")));
        if (liquido < item.pesopadraoMinimo || liquido > item.pesopadraoMaximo)
            item.vERRO = ERROR_0015;
        else
            item.Peso_Gravar = padrao;
        // Leaves here so that peso_minimo and peso_maximo are not applied to a product with this
        // kind of standard weight.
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
    // the label check's own statement: the cycle and the label never disagree on what is left
    return labels::QuantidadePecaRestante(db::kDataBase, codigoProduto, idItemTabelaPcp);
}

// Applies only to items under piece control that have a product code; for others FPecas is not
// even parsed here.
void VerificaSaldoPecas(TEstadoItem &item)
{
    const QString codigo = item.FCodigoProduto.trimmed();
    if (codigo.isEmpty() || !item.utilizaControlePC)
        return;
    const double restante =
        QuantidadePecasRestante(codigo, item.regras.detalhes.Inteiro(QStringLiteral("id_item_tabela_pcp")));
    // A box may use up the balance exactly: with 12 left, 12 pieces pass and 13 give ERROR_0017.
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
        // A failed lookup ends as 0, the same answer as an unknown product, so the caller gets no
        // suggestion instead of an exception.
        return 0.0;
    }
}

} // namespace tavro
