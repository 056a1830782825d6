/*
 * Reads the weights of one traced reception item with a single aggregate query and copies them
 * into the caller's record. The inner select splits the item's entries into two filtered sums, and
 * the outer select subtracts produced from received, so the balance is worked out in the database
 * and not here.
 */
#include "labels/rastreio_origem.h"

#include "db/query.h"

namespace tavro::labels {

namespace {

// Received: the reception's own entries of the item (they carry the reception item). Produced:
// boxes of production orders made from it, returns to stock excluded.
const QString kSqlRastreioOrigem = QStringLiteral(
    "SELECT /*PRG #8214*/ s.*, s.recepcionado - s.produzido AS saldo\n"
    "  FROM (\n"
    "SELECT r.id_recepcao_produto AS id_ordemrecebimento,\n"
    "       i.id_recepcao_item_rastreado,\n"
    "       r.data_recepcao,\n"
    "       pr.codigo_unidade_medida,\n"
    "       pr.codigo_produto,\n"
    "       pr.descricao,\n"
    "       i.codigo_sif,\n"
    "       i.tipo_documento,\n"
    "       i.numero_documento,\n"
    "       i.data_producao,\n"
    "       i.data_validade,\n"
    "       i.lote,\n"
    "       coalesce(sum(l.peso) FILTER (WHERE l.id_item_recepcao_produto IS NOT NULL), 0) AS recepcionado,\n"
    "       coalesce(sum(l.peso) FILTER (WHERE l.id_item_recepcao_produto IS NULL\n"
    "                                      AND l.id_tabela_pcp IS NOT NULL\n"
    "                                      AND l.id_item_lote_devolucao IS NULL), 0) AS produzido\n"
    "  FROM tavro_pcp.recepcao_item_rastreado i\n"
    "  JOIN tavro_ven.recepcao_produto r ON r.id_recepcao_produto = i.id_recepcao_produto\n"
    "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
    "  JOIN tavro_pcp.lote_entrada l ON l.id_rastreio_origem = i.id_recepcao_item_rastreado\n"
    " WHERE coalesce(i.ignorar_recepcao, 0) = 0\n"
    "   AND i.id_recepcao_item_rastreado = CAST(:id_recepcao_item_rastreado AS bigint)\n"
    " GROUP BY i.id_recepcao_item_rastreado, i.codigo_sif, i.tipo_documento, i.numero_documento,\n"
    "          i.data_producao, i.data_validade, i.lote, r.id_recepcao_produto, r.data_recepcao,\n"
    "          pr.codigo_unidade_medida, pr.codigo_produto, pr.descricao) s");

} // namespace

// Entries of 500 and 300 that carry the reception item and one production box of 200 give received
// 800, produced 200 and balance 600. The id travels as a double, exact for whole numbers up to
// 2^53, and the statement casts it to bigint.
void BuscaRastreioOrigem(TRastreioOrigem &rastreio, double idRecepcaoItemRastreado)
{
    // Cleared before the query, so that neither the early return nor a raised error leaves the
    // values of an earlier item.
    rastreio = TRastreioOrigem();
    db::Query q(db::kDataBase);
    q.prepare(kSqlRastreioOrigem);
    q.bind(QStringLiteral("id_recepcao_item_rastreado"), idRecepcaoItemRastreado);
    q.exec();
    if (!q.next())
        return;
    rastreio.idOrdemRecebimento = q.asReal(QStringLiteral("id_ordemrecebimento"));
    rastreio.idRastreioOrigem = q.asReal(QStringLiteral("id_recepcao_item_rastreado"));
    const QDateTime recebimento = q.asDateTime(QStringLiteral("data_recepcao"));
    // An invalid date becomes 0 instead of going through the conversion.
    rastreio.dataRecebimento = recebimento.isValid() ? TDateTimeDeDataHora(recebimento) : 0;
    rastreio.unidadeMedida = q.asString(QStringLiteral("codigo_unidade_medida"));
    rastreio.pesoRecepcionado = q.asReal(QStringLiteral("recepcionado"));
    rastreio.pesoProduzido = q.asReal(QStringLiteral("produzido"));
    // Not clamped: it is negative when more was produced than received.
    rastreio.saldoProduzir = q.asReal(QStringLiteral("saldo"));
}

} // namespace tavro::labels
