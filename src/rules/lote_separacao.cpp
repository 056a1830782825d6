/*
 * Decides which separation batch the weighed box joins and whether it becomes a sample, then
 * writes the outcome on its pre-label. The destination row tells whether the rules apply; a lock
 * on the production day then covers the reads of the current batch, its samples and totals, and
 * the writes that follow. Per-order refusals return before the first write, whereas the sampling
 * errors are set on the item and the pre-label is still saved. The totals are read before the
 * pre-label gets its batch, so the box's own weight is added where a test needs it.
 */
#include "rules/lote_separacao.h"

#include "db/query.h"
#include "rules/consultas_regras.h"
#include "rules/codigos_erro.h"
#include "rules/ordem_producao.h"
#include "rules/regras_peso.h"

#include <cmath>

namespace tavro {

namespace consultas {

// Takes the order's first item of the product by priority and gives its quantity in kilograms.
// Unit 'P' is used as it stands; otherwise the count is multiplied by the net weight, so 500 boxes
// of 20 kg give 10,000. An item without a sales order or destination yields no row because of the
// inner joins, and the batch rules are then skipped.
const QString kSqlDestinoOP = QStringLiteral(
    "SELECT /*Q_DestinoOP*/ d.id_destino_abate, d.sigla, d.utiliza_separacao_lote, d.qtde_maxima_kg_lote,\n"
    "       d.formatacao_lote, d.tempo_parada_lote, d.coleta_primeira_caixa_lote, d.coleta_aleatoria_caixa_lote,\n"
    "       d.qtde_caixa_coleta_lote, d.coleta_ultima_caixa_lote, d.utiliza_coleta_lote, d.controle_lote_por_op,\n"
    "       t.id_familia,\n"
    "       CASE it.tipo_unidade_medida WHEN 'P' THEN it.quantidade_produzir\n"
    "            ELSE it.quantidade_produzir * pr.peso_liquido END AS quantidade_produzir\n"
    "  FROM tavro_pcp.item_tabela_pcp it\n"
    "  JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = it.id_tabela_pcp\n"
    "  JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = it.id_ordem_venda\n"
    "  JOIN tavro_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
    "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = it.sequencial_produto\n"
    " WHERE it.id_tabela_pcp = CAST(:id_tabela_pcp AS bigint)\n"
    "   AND it.sequencial_produto = CAST(:sequencial_produto AS bigint)\n"
    " ORDER BY it.prioridade_producao, it.id_item_tabela_pcp\n"
    " LIMIT 1");

// Held for the whole batch decision of a production day (released by the statement below).
const QString kSqlTravaDia = QStringLiteral(
    "SELECT pg_advisory_lock(hashtextextended('tavro_pcp.lote_separacao', CAST(:dia AS bigint))) IS NOT NULL AS travado");
// The key expression has to stay identical to the one in kSqlTravaDia, and the statement has to
// run in the same session, because PostgreSQL releases a session advisory lock only for the
// session holding it.
const QString kSqlLiberaDia = QStringLiteral(
    "SELECT pg_advisory_unlock(hashtextextended('tavro_pcp.lote_separacao', CAST(:dia AS bigint))) AS liberado");

// The product's newest batch of the day (id 0), or the batch of a known id.
const QString kSqlLoteSeparacao = QStringLiteral(
    "SELECT /*Q_LoteSeparacao*/ l.id_lote_separacao, l.codigo_empresa, l.data_lote, l.sequencial_produto,\n"
    "       l.sequencia_lote, l.peso_limite_lote, l.peso_produzido, l.total_amostras, l.situacao\n"
    "  FROM tavro_pcp.lote_separacao l\n"
    " WHERE CAST(:ID_LOTE_SEPARACAO AS bigint) = 0\n"
    "   AND l.id_lote_separacao = (SELECT max(m.id_lote_separacao) FROM tavro_pcp.lote_separacao m\n"
    "                               WHERE m.data_lote = CAST(:DATA_PRODUCAO AS date)\n"
    "                                 AND m.sequencial_produto = CAST(:SEQUENCIAL_PRODUTO AS bigint))\n"
    "UNION ALL\n"
    "SELECT l.id_lote_separacao, l.codigo_empresa, l.data_lote, l.sequencial_produto,\n"
    "       l.sequencia_lote, l.peso_limite_lote, l.peso_produzido, l.total_amostras, l.situacao\n"
    "  FROM tavro_pcp.lote_separacao l\n"
    " WHERE l.id_lote_separacao = CAST(:ID_LOTE_SEPARACAO AS bigint)");

const QString kSqlQtdAmostras = QStringLiteral(
    "SELECT /*Q_PreEtiquetaQtdAmostra*/ count(*) AS qtd_amostras\n"
    "  FROM tavro_pcp.pre_etiqueta p\n"
    " WHERE p.id_lote_separacao = CAST(:id_lote_separacao AS bigint)\n"
    "   AND p.amostra = 'S'");

// The newest pre-label of the product's newest batch of the day, with that batch's totals. The
// batch's own day decides (a box weighed after midnight still belongs to the production day).
// Each pre-label counts once: nothing is joined that could match it twice (an order may hold two
// items of one product).
const QString kSqlPreEtiquetaLote = QStringLiteral(
    "SELECT /*Q_PreEtiqueta*/ x.*, pkg_lote_separacao.etiqueta_lote(x.id_lote_separacao) AS etiqueta_lote,\n"
    "       CASE WHEN x.amostra = 'S' THEN 'Pesagem Selecionada para Amostra' END AS descricao_amostra,\n"
    "       lpad(x.codigo_produto, 9, '0') || lpad(CAST(x.id_pre_etiqueta AS varchar), 10, '0') AS etiqueta,\n"
    "       to_char(x.data_criacao, 'HH24:MI:SS') AS hora_criacao\n"
    "  FROM (SELECT t.id_pre_etiqueta, t.id_lote_separacao, t.amostra, t.data_criacao, pr.codigo_produto,\n"
    "               s.sequencia_lote, t.sequencia_etiqueta,\n"
    "               sum(coalesce(t.peso_liquido, 0)) OVER w AS total_peso_liquido,\n"
    "               max(t.sequencia_etiqueta) OVER w AS ultima_sequencia,\n"
    "               sum(coalesce(t.amostra_automatica, 0)) OVER w AS total_amostra_automatica,\n"
    "               round(sum(coalesce(t.peso_liquido, 0)) OVER w / count(*) OVER w, 2) AS media_peso_liquido\n"
    "          FROM tavro_pcp.pre_etiqueta t\n"
    "          JOIN tavro_pcp.lote_separacao s ON s.id_lote_separacao = t.id_lote_separacao\n"
    "          JOIN tavro_ven.produto pr ON pr.sequencial_produto = t.sequencial_produto\n"
    "         WHERE t.sequencial_produto = CAST(:SEQUENCIAL_PRODUTO AS bigint)\n"
    "           AND (CAST(:ID_PRE_ETIQUETA AS bigint) = 0 OR t.id_pre_etiqueta = CAST(:ID_PRE_ETIQUETA AS bigint))\n"
    "           AND (CAST(:ID_TABELA_PCP AS bigint) = 0 OR t.id_tabela_pcp = CAST(:ID_TABELA_PCP AS bigint))\n"
    "           AND s.data_lote = CAST(:DATA_PRODUCAO AS date)\n"
    "        WINDOW w AS (PARTITION BY t.id_lote_separacao)\n"
    "         ORDER BY s.sequencia_lote DESC, t.sequencia_etiqueta DESC NULLS LAST\n"
    "         LIMIT 1) x");

// The line's orders of the day for this product and destination that are not finished yet, with
// what their batches already hold.
const QString kSqlBuscaOPAtiva = QStringLiteral(
    "SELECT /*Q_BuscaOPAtiva*/ t.id_tabela_pcp, t.qtde_maxima_kg_lote, t.peso_liquido,\n"
    "       t.qtde_maxima_kg_lote - t.peso_liquido AS restante\n"
    "  FROM (SELECT tp.id_tabela_pcp, d.qtde_maxima_kg_lote,\n"
    "               coalesce((SELECT sum(pe.peso_liquido) FROM tavro_pcp.pre_etiqueta pe\n"
    "                          WHERE pe.id_tabela_pcp = tp.id_tabela_pcp\n"
    "                            AND pe.sequencial_produto = it.sequencial_produto\n"
    "                            AND pe.id_lote_separacao IS NOT NULL), 0) AS peso_liquido\n"
    "          FROM tavro_pcp.tabela_pcp tp\n"
    "          JOIN tavro_pcp.item_tabela_pcp it\n"
    "            ON it.id_tabela_pcp = tp.id_tabela_pcp AND it.sequencial_produto = CAST(:sequencial_produto AS bigint)\n"
    "          JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = it.id_ordem_venda\n"
    "          JOIN tavro_pec.destino_abate d ON d.id_destino_abate = ov.id_destino_abate\n"
    "         WHERE tp.id_linha_producao = CAST(:id_linha_producao AS bigint)\n"
    "           AND tp.data_programacao = CAST(:data_producao AS date)\n"
    "           AND d.id_destino_abate = CAST(:id_destino_abate AS bigint)\n"
    "           AND NOT EXISTS (SELECT 1 FROM tavro_pcp.pre_etiqueta u\n"
    "                            WHERE u.id_tabela_pcp = tp.id_tabela_pcp\n"
    "                              AND u.sequencial_produto = it.sequencial_produto\n"
    "                              AND u.ultima_etiqueta_lote = 1)) t\n"
    " ORDER BY t.id_tabela_pcp");

const QString kSqlFechaLote = QStringLiteral(
    " UPDATE TAVRO_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'\n"
    "  WHERE ID_LOTE_SEPARACAO = CAST(:ID_LOTE_SEPARACAO AS bigint) ");

// The next sequence of the day, the new id and the row in one statement, under the day's lock.
const QString kSqlInsereLoteSeparacao = QStringLiteral(
    "INSERT /*Q_InsereLoteSeparacao*/ INTO tavro_pcp.lote_separacao\n"
    "       (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,\n"
    "        peso_limite_lote, peso_produzido, total_amostras, situacao)\n"
    "SELECT nextval('tavro_pcp.sq_lote_separacao'), CAST(:codigo_empresa AS bigint), CAST(:data_lote AS date),\n"
    "       CAST(:sequencial_produto AS bigint),\n"
    "       coalesce((SELECT max(l.sequencia_lote) FROM tavro_pcp.lote_separacao l\n"
    "                  WHERE l.data_lote = CAST(:data_lote AS date)), 0) + 1,\n"
    "       CAST(:peso_limite_lote AS numeric), CAST(:peso_produzido AS numeric), CAST(:total_amostras AS integer), 'A'\n"
    "RETURNING id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote, peso_limite_lote,\n"
    "          peso_produzido, total_amostras, situacao");

const QString kSqlAtualizaLote = QStringLiteral(
    " UPDATE TAVRO_PCP.LOTE_SEPARACAO \n"
    "    SET PESO_PRODUZIDO = CAST(:PESO_PRODUZIDO AS numeric)\n"
    "      , SITUACAO       = CAST(:SITUACAO AS varchar)\n"
    "  WHERE ID_LOTE_SEPARACAO = CAST(:ID_LOTE_SEPARACAO AS bigint) ");

// Each listed column is overwritten, so a caller that wants to keep a value has to bind the stored
// one again. data_criacao moves to the time of weighing, which the stop-time test reads for the
// next box.
const QString kSqlAlteraPreEtiqueta = QStringLiteral(
    "UPDATE /*Q_AlteraPreEtiqueta*/ tavro_pcp.pre_etiqueta\n"
    "   SET peso_liquido = CAST(:peso_liquido AS numeric), tara = CAST(:tara AS numeric),\n"
    "       pecas = CAST(:pecas AS integer), id_lote_separacao = CAST(:id_lote_separacao AS bigint),\n"
    "       data_criacao = LOCALTIMESTAMP(0), sequencia_etiqueta = CAST(:sequencia_etiqueta AS integer),\n"
    "       amostra = CAST(:amostra AS varchar), amostra_automatica = CAST(:amostra_automatica AS smallint),\n"
    "       user_separacao_amostra = CAST(:user_separacao_amostra AS varchar),\n"
    "       data_separacao_amostra = CAST(:data_separacao_amostra AS timestamp),\n"
    "       ultima_etiqueta_lote = CAST(:ultima_etiqueta_lote AS smallint),\n"
    "       id_tabela_pcp = CAST(:id_tabela_pcp AS bigint)\n"
    " WHERE id_pre_etiqueta = CAST(:id_pre_etiqueta AS bigint)");

const QString kSqlValoresAmostra = QStringLiteral(
    "SELECT amostra_automatica, data_separacao_amostra, user_separacao_amostra, session_user AS usuario\n"
    "  FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = CAST(:id_pre_etiqueta AS bigint)");

} // namespace consultas

using namespace consultas;

namespace {

// Runs a query that is already prepared and bound and keeps its first row. No result becomes an
// empty row whose columns read as null or 0, so a day without a batch shows up below as id 0,
// limit 0 and 0 samples.
TLinhaDados primeira(db::Query &q)
{
    q.exec();
    return q.next() ? TLinhaDados::DaConsulta(q) : TLinhaDados();
}

bool iguais(double a, double b)
{
    return ArredondaGrama(a) == ArredondaGrama(b);
}

// The day's lock, released on every path out of the decision.
class TTravaDia {
public:
    // Waits in the database until another session holding the same day releases it. The Julian day
    // number goes into the key, so stations working on different production days normally do not
    // wait for each other.
    explicit TTravaDia(const QDate &dia)
        : FDia(dia.toJulianDay())
    {
        db::Query q;
        q.prepare(kSqlTravaDia);
        q.bind(QStringLiteral("dia"), FDia);
        q.exec();
    }
    // An exception must not leave a destructor, since that would end the program; hence the catch
    // of everything around the release.
    ~TTravaDia()
    {
        try {
            db::Query q;
            q.prepare(kSqlLiberaDia);
            q.bind(QStringLiteral("dia"), FDia);
            q.exec();
        } catch (...) {
            // a broken session has released it
        }
    }
    TTravaDia(const TTravaDia &) = delete;
    TTravaDia &operator=(const TTravaDia &) = delete;

private:
    qint64 FDia;
};

} // namespace

// Tells whether the weight produced so far has reached the next sampling mark. With a limit of
// 1000 kg, a first-box sample and 5 samples in total, the step is 1000 / 4 = 250. After the first
// box autos is 1, k is 1 and the mark is 250; after one more sample k is 2 and the mark is 500.
bool AmostraPeriodica(double pesoLimiteLote, int coletaPrimeira, int total, double autos, double produzido)
{
    const int n = total - 1;
    if (n <= 0)
        return false;
    double passo = std::nearbyint(pesoLimiteLote / n);
    // Number of the mark now due. The first-box sample is taken out of autos because it is not one
    // of the periodic ones; at 1 or below, a single step applies.
    const double k = autos - coletaPrimeira + 1;
    if (k > 1)
        passo = k * passo;
    return std::nearbyint(produzido) >= passo;
}

// Needs the item's order, product, production date, net weight, tare and box number already set.
// Results go back through item.vERRO and the batch fields of item.regras. An item whose
// destination does not separate batches leaves with nothing changed.
void ControlaLoteSeparacao(TEstadoItem &item, TAmbienteCiclo &)
{
    TContextoRegras &regras = item.regras;
    const double liquido = item.Peso_Gravar;
    const QDate dia = item.data_producao.toDateTime().date();

    TLinhaDados destino;
    {
        db::Query q;
        q.prepare(kSqlDestinoOP);
        q.bind(QStringLiteral("id_tabela_pcp"), regras.ordemProducao);
        q.bind(QStringLiteral("sequencial_produto"), item.FSequencialProduto.toLongLong());
        destino = primeira(q);
    }
    // Tested before the lock is taken, so boxes that need no batch do not queue behind those that
    // do.
    if (destino.Vazia() || destino.Inteiro(QStringLiteral("utiliza_separacao_lote")) != 1)
        return;

    // Has to be taken before the batch is read: two stations seeing the same full batch could
    // otherwise both open a new one. The object lives to the end of the method, so the early
    // returns release the day too.
    TTravaDia trava(dia);
    const qint64 sequencial = item.FSequencialProduto.toLongLong();
    const double quantidadeProduzir = destino.Real(QStringLiteral("quantidade_produzir"));

    // 1.
    TLinhaDados lote;
    {
        db::Query q;
        q.prepare(kSqlLoteSeparacao);
        q.bind(QStringLiteral("SEQUENCIAL_PRODUTO"), sequencial);
        q.bind(QStringLiteral("ID_LOTE_SEPARACAO"), 0);
        q.bind(QStringLiteral("DATA_PRODUCAO"), dia);
        lote = primeira(q);
    }
    const qint64 idLoteAtual = lote.Inteiro(QStringLiteral("id_lote_separacao"));

    // 2.
    double qtdAmostras = 0;
    {
        db::Query q;
        q.prepare(kSqlQtdAmostras);
        q.bind(QStringLiteral("id_lote_separacao"), idLoteAtual);
        qtdAmostras = primeira(q).Real(QStringLiteral("qtd_amostras"));
    }

    // 3.
    TLinhaDados totais;
    {
        db::Query q;
        q.prepare(kSqlPreEtiquetaLote);
        q.bind(QStringLiteral("SEQUENCIAL_PRODUTO"), sequencial);
        q.bind(QStringLiteral("ID_PRE_ETIQUETA"), 0);
        // The order filter applies before the window sums, so the totals cover this order's boxes,
        // taken from the day's latest batch that holds one. The batch row of step 1 is chosen by
        // product and day, so its peso_produzido may include other orders.
        q.bind(QStringLiteral("ID_TABELA_PCP"), regras.ordemProducao);
        q.bind(QStringLiteral("DATA_PRODUCAO"), dia);
        totais = primeira(q);
    }
    const double totalLiquido = totais.Real(QStringLiteral("total_peso_liquido"));
    // The mean box stands for the next one in the look-ahead tests below. Without earlier boxes it
    // is 0, and those tests then look at the weight already produced.
    const double media = totais.Real(QStringLiteral("media_peso_liquido"));

    // 4.
    if (destino.Inteiro(QStringLiteral("controle_lote_por_op")) == 1) {
        // Exactly reaching the quantity passes; going over refuses the box. With 990 kg held and
        // 1000 ordered, a 10 kg box passes and a 15 kg box gets ERROR_0021.
        if (idLoteAtual != 0 && ArredondaGrama(totalLiquido + liquido) > ArredondaGrama(quantidadeProduzir)) {
            item.vERRO = ERROR_0021;
            return;
        }
        QList<TLinhaDados> ativas;
        {
            db::Query q;
            q.prepare(kSqlBuscaOPAtiva);
            q.bind(QStringLiteral("id_destino_abate"), destino.Inteiro(QStringLiteral("id_destino_abate")));
            q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
            q.bind(QStringLiteral("sequencial_produto"), sequencial);
            q.bind(QStringLiteral("data_producao"), dia);
            q.exec();
            while (q.next())
                ativas.append(TLinhaDados::DaConsulta(q));
        }
        // Differs from the test above in both figures: restante counts the order's boxes across
        // its batches and measures them against the destination's qtde_maxima_kg_lote. With 40 kg
        // left, a 40 kg box passes and a 41 kg box is refused.
        for (const TLinhaDados &a : ativas)
            if (a.Inteiro(QStringLiteral("id_tabela_pcp")) == regras.ordemProducao
                && ArredondaGrama(a.Real(QStringLiteral("restante")) - liquido) < 0) {
                item.vERRO = ERROR_0021;
                return;
            }
        // Another order holds this one back only if it has started and has room for more than one
        // mean box: with a mean of 20, 50 kg left blocks and 20 does not. When several qualify,
        // the message names the one with the highest id, as later rows overwrite earlier ones.
        for (const TLinhaDados &a : ativas)
            if (a.Inteiro(QStringLiteral("id_tabela_pcp")) != regras.ordemProducao
                && ArredondaGrama(a.Real(QStringLiteral("restante")) - media) > 0 && a.Real(QStringLiteral("peso_liquido")) > 0)
                item.vERRO = ErroOrdemIncompleta(a.Texto(QStringLiteral("id_tabela_pcp")), a.Real(QStringLiteral("restante")));
        if (!item.vERRO.isEmpty())
            return;
    }

    // 5.
    const double total = totalLiquido + liquido;
    const QDateTime agora = AgoraServidor(item);
    // Being over the limit is not enough, because a batch with samples outstanding stays open. At
    // limit 1000 and total 1010, 3 of 3 samples opens a new batch and 2 of 3 does not. Without a
    // batch, the limit and both counts are 0, so a positive weight opens the first one.
    bool novo = ArredondaGrama(total) > ArredondaGrama(lote.Real(QStringLiteral("peso_limite_lote")))
                && lote.Inteiro(QStringLiteral("total_amostras")) == qRound64(qtdAmostras);
    if (!novo) {
        // a date-time difference in days, against the destination's value as it stands
        const QDateTime criacao = totais.DataHora(QStringLiteral("data_criacao"));
        // Elapsed time is a fraction of days, so 12 hours count as 0.5. With no earlier box the
        // Julian day number, above two million, takes its place and exceeds a stop time given in
        // days, which opens a batch.
        const double dias = criacao.isValid() ? criacao.msecsTo(agora) / 86400000.0 : agora.date().toJulianDay();
        novo = dias > destino.Real(QStringLiteral("tempo_parada_lote"));
    }

    double sequencia = 0;
    double autos = 0;
    double produzido = 0;
    if (novo) {
        // 6.
        {
            db::Query q;
            q.prepare(kSqlFechaLote);
            q.bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLoteAtual);
            q.exec();
        }
        const bool porOrdem = destino.Inteiro(QStringLiteral("controle_lote_por_op")) == 1;
        {
            db::Query q;
            q.prepare(kSqlInsereLoteSeparacao);
            q.bind(QStringLiteral("codigo_empresa"), regras.codigo_empresa_linha);
            q.bind(QStringLiteral("data_lote"), dia);
            q.bind(QStringLiteral("sequencial_produto"), sequencial);
            q.bind(QStringLiteral("peso_limite_lote"),
                   porOrdem ? quantidadeProduzir : destino.Real(QStringLiteral("qtde_maxima_kg_lote")));
            // The batch starts with this box counted, so produzido includes it here, unlike in the
            // branch that joins an existing batch.
            q.bind(QStringLiteral("peso_produzido"), liquido);
            // Required samples are the two flags plus the periodic count, such as 1 + 1 + 3 = 5.
            // Step 5 compares this stored number with the samples taken.
            q.bind(QStringLiteral("total_amostras"), destino.Inteiro(QStringLiteral("coleta_primeira_caixa_lote"))
                                                         + destino.Inteiro(QStringLiteral("coleta_ultima_caixa_lote"))
                                                         + destino.Inteiro(QStringLiteral("qtde_caixa_coleta_lote")));
            lote = primeira(q);
        }
        sequencia = 1;
        autos = 0;
        produzido = lote.Real(QStringLiteral("peso_produzido"));
    } else {
        // 7. The sampling rules see the batch as it was before this box.
        sequencia = totais.Real(QStringLiteral("ultima_sequencia")) + 1;
        autos = totais.Real(QStringLiteral("total_amostra_automatica"));
        produzido = lote.Real(QStringLiteral("peso_produzido"));
        db::Query q;
        q.prepare(kSqlAtualizaLote);
        q.bind(QStringLiteral("PESO_PRODUZIDO"), ArredondaGrama(produzido + liquido));
        // Marks the batch closed when one more mean box would pass the limit: total 985, mean 20
        // and limit 1000 give 1005 and F. The look-up of the current batch does not filter on
        // situacao, so a batch in F still takes boxes until step 5 opens the next.
        q.bind(QStringLiteral("SITUACAO"),
               ArredondaGrama(total + media) > ArredondaGrama(lote.Real(QStringLiteral("peso_limite_lote")))
                   ? QStringLiteral("F")
                   : QStringLiteral("A"));
        q.bind(QStringLiteral("ID_LOTE_SEPARACAO"), idLoteAtual);
        q.exec();
    }
    const double limite = lote.Real(QStringLiteral("peso_limite_lote"));
    const qint64 idLote = lote.Inteiro(QStringLiteral("id_lote_separacao"));

    // 8. The pre-label's sample values go back unchanged unless a rule selects the box.
    const qint64 idPreEtiqueta = item.FNumeroCaixa.toLongLong();
    TLinhaDados valores;
    {
        db::Query q;
        q.prepare(kSqlValoresAmostra);
        q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        valores = primeira(q);
    }
    QString amostra = QStringLiteral("N");
    QVariant amostraAutomatica = valores.Valor(QStringLiteral("amostra_automatica"));
    QVariant dataSeparacao = valores.Valor(QStringLiteral("data_separacao_amostra"));
    QVariant usuarioSeparacao = valores.Valor(QStringLiteral("user_separacao_amostra"));

    // 9.
    if (destino.Inteiro(QStringLiteral("utiliza_coleta_lote")) == 1) {
        const int primeiraCaixa = static_cast<int>(destino.Inteiro(QStringLiteral("coleta_primeira_caixa_lote")));
        const int ultimaCaixa = static_cast<int>(destino.Inteiro(QStringLiteral("coleta_ultima_caixa_lote")));
        const int periodicas = static_cast<int>(destino.Inteiro(QStringLiteral("qtde_caixa_coleta_lote")));
        // The rules are tried in order and the first that fits decides. The last-box rule fits
        // when the produced weight plus a mean box equals the batch limit or reaches the ordered
        // quantity, for example 980 + 20 against 1000. ERROR_0018 arises for a box that neither of
        // the first two rules took while periodic sampling is off.
        bool selecionada = false;
        if (primeiraCaixa == 1 && sequencia == 1)
            selecionada = true;
        else if (ultimaCaixa == 1
                 && (iguais(produzido + media, limite) || ArredondaGrama(produzido + media) >= ArredondaGrama(quantidadeProduzir)))
            selecionada = true;
        else if (destino.Inteiro(QStringLiteral("coleta_aleatoria_caixa_lote")) == 1)
            selecionada = AmostraPeriodica(limite, primeiraCaixa, primeiraCaixa + ultimaCaixa + periodicas, autos, produzido);
        else
            item.vERRO = ERROR_0018;
        if (selecionada) {
            amostra = QStringLiteral("S");
            // kSqlPreEtiquetaLote sums this flag, and the sum comes back as autos for the
            // following boxes, which moves the periodic mark on.
            amostraAutomatica = 1;
            dataSeparacao = agora;
            usuarioSeparacao = valores.Valor(QStringLiteral("usuario"));
            // Set without returning: the pre-label still has to be saved as a sample below.
            item.vERRO = ERROR_0020;
        }
    }

    // 10.
    const bool ultima = qRound64(qtdAmostras) == lote.Inteiro(QStringLiteral("total_amostras"))
                        || ArredondaGrama(produzido + media) >= ArredondaGrama(quantidadeProduzir);

    // 11.
    {
        db::Query q;
        q.prepare(kSqlAlteraPreEtiqueta);
        q.bind(QStringLiteral("peso_liquido"), liquido);
        q.bind(QStringLiteral("tara"), item.p_tara);
        q.bind(QStringLiteral("pecas"), item.FPecas.trimmed().toInt());
        q.bind(QStringLiteral("id_lote_separacao"), idLote);
        q.bind(QStringLiteral("sequencia_etiqueta"), static_cast<qint64>(sequencia));
        q.bind(QStringLiteral("amostra"), amostra);
        // A null is bound as a typed null, because toInt would turn it into 0 and toString into an
        // empty text, and the stored value would no longer be the same.
        q.bind(QStringLiteral("amostra_automatica"),
               amostraAutomatica.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(amostraAutomatica.toInt()));
        q.bind(QStringLiteral("user_separacao_amostra"),
               usuarioSeparacao.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(usuarioSeparacao.toString()));
        q.bind(QStringLiteral("data_separacao_amostra"),
               dataSeparacao.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(dataSeparacao.toDateTime()));
        // An order with a marked pre-label drops out of kSqlBuscaOPAtiva and so stops holding back
        // the line's other orders. The mark is set when the samples counted before this box equal
        // the batch's requirement, or when the produced weight plus a mean box reaches the ordered
        // quantity.
        q.bind(QStringLiteral("ultima_etiqueta_lote"), ultima ? 1 : 0);
        q.bind(QStringLiteral("id_tabela_pcp"), regras.ordemProducao);
        q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        q.exec();
    }
    regras.id_lote_separacao = idLote;
    regras.sequencia_etiqueta = static_cast<qint64>(sequencia);
    regras.amostra_selecionada = amostra == QLatin1String("S");
    regras.ultima_etiqueta_lote = ultima;
}

} // namespace tavro
