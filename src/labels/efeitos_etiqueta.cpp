/*
 * Writes the production data of a box to the database around the printing of its label, and undoes
 * what the job's flags ask for when the label is not printed. NovaEtiqueta has to run before each
 * label, since it clears the marks that the undo relies on. GravaLoteEntrada draws the entry's id
 * and leaves it in the shared job record, where the slaughter-lot booking and the cancellation
 * pick it up. A failure while recording ends the job by an exception, a failed shelf placement
 * only returns false, and both run the cancellation first. The marks of the slaughter record stand
 * apart from this undo.
 */
#include "labels/efeitos_etiqueta.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/conjunto_dados.h"
#include "labels/erros.h"
#include "labels/log.h"
#include "labels/parametros_etiqueta.h"

namespace tavro::labels {

namespace {

// Texts the host stored as null when empty are bound the same way (NULLIF).
const QString kSqlInsereLoteEntrada = QStringLiteral(
    "INSERT /*PRG #8214*/ INTO tavro_pcp.lote_entrada\n"
    "       (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,\n"
    "        especie_movimento, id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total,\n"
    "        reimpressao, producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma,\n"
    "        id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo,\n"
    "        codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, id_pallet, nome_terminal,\n"
    "        peso_padrao_real, id_processo, agruparprocesso, utiliza_processo_producao, qtde_vara,\n"
    "        id_recipiente_industrial, tara_total_vara, peso_recipiente, id_recepcao_origem, id_rastreio_origem)\n"
    "VALUES (CAST(:id_lote_entrada AS numeric), NULLIF(CAST(:numero_caixa AS varchar), ''),\n"
    "        date_trunc('day', CAST(:data_producao AS timestamp)), CAST(:sequencial_produto AS numeric),\n"
    "        CAST(:peso AS numeric), CAST(:tipo_movimento AS numeric), NULLIF(CAST(:especie_movimento AS varchar), ''),\n"
    "        CAST(:id_parametro_lote AS numeric), date_trunc('day', CAST(:data_validade AS timestamp)),\n"
    "        CAST(:quantidade AS numeric), CAST(:tipo_embalagem AS numeric), CAST(:tara_total AS numeric),\n"
    "        CAST(:reimpressao AS numeric), CAST(:producao AS numeric), CAST(:reprocessamento AS numeric),\n"
    "        CAST(:tara_embalagem AS numeric), CAST(:tara_caixa AS numeric), CAST(:id_tabela_pcp AS numeric),\n"
    "        CAST(:id_idioma AS numeric), CAST(:id_item_tabela_pcp AS numeric),\n"
    "        date_trunc('day', CAST(:data_impressa AS timestamp)), CAST(:data_abate AS date),\n"
    "        CAST(:id_lote_anterior AS numeric), CAST(:data_congelamento AS date),\n"
    "        NULLIF(CAST(:sexo AS varchar), ''), NULLIF(CAST(:codigo_sif AS varchar), ''),\n"
    "        CAST(:id_local_producao AS numeric), CAST(:id_linha_producao AS numeric),\n"
    "        CAST(:id_ordem_venda AS numeric), CAST(:id_pallet AS numeric),\n"
    "        NULLIF(CAST(:nome_terminal AS varchar), ''), NULLIF(CAST(:peso_padrao_real AS numeric), 0),\n"
    "        NULLIF(CAST(:id_processo AS numeric), 0), NULLIF(CAST(:agruparprocesso AS varchar), ''),\n"
    "        CAST(:utiliza_processo_producao AS numeric), CAST(:qtde_vara AS numeric),\n"
    "        NULLIF(CAST(:id_recipiente_industrial AS numeric), 0), CAST(:tara_total_vara AS numeric),\n"
    "        CAST(:peso_recipiente AS numeric), NULLIF(CAST(:id_recepcao_origem AS numeric), 0),\n"
    "        NULLIF(CAST(:id_rastreio_origem AS numeric), 0))");

// The replaced box leaves stock: flagged, and one outgoing movement of it booked. One statement,
// so that a box is never flagged without its movement. Returns the movement's id (no row when
// the replaced entry does not exist).
const QString kSqlRetiraLoteAnterior = QStringLiteral(
    "WITH anterior AS (\n"
    "  SELECT /*PRG #8214*/ l.id_lote_entrada, l.sequencial_produto,\n"
    "         coalesce(l.codigo_almoxarifado, m.codigo_almoxarifado) AS codigo_almoxarifado,\n"
    "         l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento\n"
    "    FROM tavro_pcp.lote_entrada l\n"
    "    JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto\n"
    "    LEFT JOIN tavro_mat.material m ON m.codigo_material = p.codigo_material\n"
    "   WHERE l.id_lote_entrada = CAST(:id_lote_anterior AS bigint)\n"
    "), retirada AS (\n"
    "  UPDATE tavro_pcp.lote_entrada le\n"
    "     SET reprocessamento = 1, cancelado = 1\n"
    "    FROM anterior a\n"
    "   WHERE le.id_lote_entrada = a.id_lote_entrada\n"
    ")\n"
    "SELECT pkg_conta_corrente_lote.incluir(a.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,\n"
    "         a.sequencial_produto, a.codigo_almoxarifado, a.numero_caixa, a.data_producao, a.peso,\n"
    "         a.id_lote_entrada, a.tipo_movimento, a.especie_movimento, NULL, 'S', 0) AS id_conta_corrente_lote\n"
    "  FROM anterior a");

// This label's own retirement taken back: the box active again, the movement it booked gone.
const QString kSqlDesfazRetirada = QStringLiteral(
    "WITH reativada AS (\n"
    "  UPDATE /*PRG #8214*/ tavro_pcp.lote_entrada\n"
    "     SET reprocessamento = 0, cancelado = 0\n"
    "   WHERE id_lote_entrada = CAST(:id_lote_anterior AS bigint)\n"
    ")\n"
    "DELETE FROM tavro_pcp.conta_corrente_lote\n"
    " WHERE id_conta_corrente_lote = CAST(:id_conta_corrente_lote AS bigint)");

// A box that the caller retired: active again, and today's last movement of it goes, together.
const QString kSqlDesfazRetiradaDoDia = QStringLiteral(
    "WITH reativada AS (\n"
    "  UPDATE /*PRG #8214*/ tavro_pcp.lote_entrada\n"
    "     SET reprocessamento = 0, cancelado = 0\n"
    "   WHERE id_lote_entrada = :id_lote_anterior\n"
    "  RETURNING id_lote_entrada)\n"
    "DELETE FROM tavro_pcp.conta_corrente_lote\n"
    " WHERE id_conta_corrente_lote = (\n"
    "   SELECT max(c.id_conta_corrente_lote)\n"
    "     FROM tavro_pcp.conta_corrente_lote c\n"
    "    WHERE c.id_lote_entrada = :id_lote_anterior\n"
    "      AND c.data_criacao BETWEEN date_trunc('day', LOCALTIMESTAMP(0))\n"
    "                             AND date_trunc('day', LOCALTIMESTAMP(0)) + interval '0.99999 day')");

// Run once per internal label. The entry's id is bound as a double, so the cast brings it back to
// a whole number.
const QString kSqlVinculaEtiquetaInterna = QStringLiteral(
    "UPDATE /*PRG #8214*/ TAVRO_PCP.ETIQUETA_INTERNA\n"
    "   SET ID_LOTE_ENTRADA = CAST(:id_lote_entrada AS bigint)\n"
    " WHERE ID_ETIQUETA_INTERNA = CAST(:id_etiqueta_interna AS bigint)");

// Draws its own id inside the statement, as nothing here needs it afterwards; the entry's id is
// drawn beforehand because later statements refer to it. Creation time and user are those of the
// database session, not of the station.
const QString kSqlInsereProducaoAutomatica = QStringLiteral(
    "INSERT /*PRG #8214*/ INTO tavro_pcp.producao_automatica\n"
    "       (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
    "        data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)\n"
    "VALUES (nextval('tavro_pcp.sq_producao_automatica'), CAST(:id_linha_producao AS numeric),\n"
    "        CAST(:id_pre_etiqueta AS numeric), CAST(:id_lote_entrada AS numeric),\n"
    "        CAST(:data_producao AS timestamp), LOCALTIMESTAMP(0), session_user, CAST(:string_plc AS varchar),\n"
    "        'Gerado Lote Entrada (Saída de Produção)', CAST(:id_tabela_pcp AS numeric), 0)");

// With a null id the comparison matches no row, so a label cancelled before its entry id was drawn
// frees no position.
const QString kSqlLiberaPrateleira = QStringLiteral(
    "UPDATE /*PRG #8214*/ tavro_pcp.item_prateleira\n"
    "   SET id_lote_entrada = NULL\n"
    " WHERE id_lote_entrada = :id_lote_entrada");

const QString kSqlCancelaLoteEntrada = QStringLiteral(
    "SELECT /*PRG #8214*/ pkg_lote_entrada.cancela_impressao(:id_lote_entrada, :motivo)");

// A null id_item_prateleira in the result is read by AlocaPrateleira as no free position, not as
// an error.
const QString kSqlAlocaPrateleira = QStringLiteral(
    "SELECT /*PRG #8214*/ tavro_pcp.aloca_prateleira(CAST(:tipo_prateleira AS varchar),\n"
    "         CAST(:sequencial_produto AS numeric), CAST(:numero_caixa AS varchar)) AS id_item_prateleira");

// The box's pieces of one slaughter lot, added to its row or starting it. A new id is drawn
// either way.
const QString kSqlLoteAbate = QStringLiteral(
    "WITH novo AS (\n"
    "  SELECT /*PRG #8214*/ nextval('tavro_pcp.sq_lote_entrada_lote_abate') AS id\n"
    "), somado AS (\n"
    "  UPDATE tavro_pcp.lote_entrada_lote_abate\n"
    "     SET quantidade_peca = coalesce(quantidade_peca, 0) + CAST(:quantidade_peca AS numeric)\n"
    "   WHERE id_lote_entrada = CAST(:id_lote_entrada AS bigint)\n"
    "     AND id_lote_abate = CAST(:id_lote_abate AS bigint)\n"
    "  RETURNING 1\n"
    ")\n"
    "INSERT INTO tavro_pcp.lote_entrada_lote_abate\n"
    "       (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)\n"
    "SELECT CAST(:quantidade_peca AS numeric), novo.id, CAST(:id_lote_entrada AS bigint),\n"
    "       CAST(:id_lote_abate AS bigint)\n"
    "  FROM novo\n"
    " WHERE NOT EXISTS (SELECT 1 FROM somado)");

// Touches rows already marked as printed only, a null IMPRIMIU counting as not printed. The number
// of rows hit tells AtualizaRegistroAbate whether this was really a second copy. Badges are
// compared on their first four characters, so "01237" and "01239" select the same rows.
const QString kSqlRegistroAbateSegundaVia = QStringLiteral(
    "UPDATE /*PRG #8214*/ TAVRO_PEC.REGISTRO_ABATE\n"
    "   SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = TRIM(session_user)\n"
    " WHERE substr(CRACHA, 1, 4) = substr(CAST(:cracha AS varchar), 1, 4)\n"
    "   AND DATA_ABATE = CAST(:data_abate AS date)\n"
    "   AND CODIGO_EMPRESA = CAST(:codigo_empresa AS numeric)\n"
    "   AND coalesce(IMPRIMIU, 0) = 1");

// Same row selection as the second-copy statement but without the condition on IMPRIMIU, so
// running it again leaves the mark as it is.
const QString kSqlRegistroAbateImpresso = QStringLiteral(
    "UPDATE /*PRG #8214*/ TAVRO_PEC.REGISTRO_ABATE\n"
    "   SET IMPRIMIU = 1\n"
    " WHERE substr(CRACHA, 1, 4) = substr(CAST(:cracha AS varchar), 1, 4)\n"
    "   AND DATA_ABATE = CAST(:data_abate AS date)\n"
    "   AND CODIGO_EMPRESA = CAST(:codigo_empresa AS numeric)");

// A job value converted for its parameter; a value that does not fit is an error naming both.
QVariant valorDe(const QVariant &valor, TTipoDados tipo, const char *parametro)
{
    bool ok = false;
    QVariant v = ConverteParaTipo(valor, tipo, &ok);
    // Raised while the parameters are being bound, so the statement with the bad value is never
    // sent. During recording, the catch of the calling method turns it into a cancellation; in
    // AtualizaRegistroAbate it goes to the caller.
    if (!ok)
        throw TErroEtiqueta(QStringLiteral("Valor %1 inválido para o parâmetro %2")
                                .arg(TextoDoValor(valor), QString::fromLatin1(parametro)));
    return v;
}

// The lenient counterpart of valorDe: a value that does not convert becomes a null of type double
// instead of an error. The undo needs this, as it must go on when an id was never set, and a null
// id in a WHERE comparison matches no row.
QVariant numeroOuNulo(const QVariant &valor)
{
    bool ok = false;
    const QVariant v = ConverteParaTipo(valor, tdFloat, &ok);
    return ok ? v : QVariant(QMetaType::fromType<double>());
}

// Keeps the time of day. The entry's statement cuts it to the day with date_trunc, while the
// automatic production row stores it whole.
QVariant dataHora(TDateTime valor)
{
    return QVariant(DataHoraDeTDateTime(valor));
}

} // namespace

// The record is held by reference: it must outlive this object, and what the job changes in it
// between two calls is seen by the next call.
TEfeitosEtiqueta::TEfeitosEtiqueta(TEtiqueta &etiqueta, const QString &alias, TMensagemEtiqueta mensagem)
    : FEtiqueta(etiqueta)
    , FAlias(alias)
    , FMensagem(std::move(mensagem))
{
}

// Without this reset, cancelling the second label of a job would return at once as already undone,
// or would take back the movement booked for the label before it. The generated entry id is not
// cleared here but at the start of GravaLoteEntrada.
void TEfeitosEtiqueta::NovaEtiqueta()
{
    FImpressaoCancelada = false;
    FRetirouAnterior = false;
    FMovimentoRetirada = QVariant();
}

// ---------------------------------------------------------------------------------------------
// The box's production entry

void TEfeitosEtiqueta::GravaLoteEntrada()
{
    // The id of an earlier label of the job must not be taken for this one's by an undo.
    FEtiqueta.idLoteEntradaGerado = QVariant();
    try {
        const double id = ProximoSequencial(QStringLiteral("tavro_pcp.sq_lote_entrada"));
        // Stored before the insert, so that the undo knows the id whichever of the following steps
        // fails. If drawing the id fails, the field stays null and the undo works with a null id.
        FEtiqueta.idLoteEntradaGerado = id;
        // Comes first because the internal labels and the automatic production row are written
        // with this id.
        InsereLoteEntrada(id);
        if (FEtiqueta.reprocessamento == 1)
            RetiraLoteAnterior();
        VinculaEtiquetasInternas(id);
        if (FEtiqueta.geraProducaoAutomatica)
            InsereProducaoAutomatica(id);
    } catch (const std::exception &erro) {
        // Does not return: it ends in an exception, which leaves GravaLoteEntrada as well.
        FalhaGravacao(QStringLiteral("05-"), erro);
    }
}

void TEfeitosEtiqueta::InsereLoteEntrada(double idLoteEntrada)
{
    const TEtiqueta &e = FEtiqueta;
    db::Query q(FAlias);
    q.prepare(kSqlInsereLoteEntrada);
    // Brings number fields of differing types to one type, double, for binding.
    const auto n = [](auto valor) { return QVariant(static_cast<double>(valor)); };
    q.bind(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.bind(QStringLiteral("numero_caixa"), e.numeroCaixa);
    q.bind(QStringLiteral("data_producao"), dataHora(e.dataProducao));
    q.bind(QStringLiteral("sequencial_produto"), e.sequencialProduto);
    q.bind(QStringLiteral("peso"), n(e.pesoLiquido));
    q.bind(QStringLiteral("tipo_movimento"), e.tipoMovimento);
    q.bind(QStringLiteral("especie_movimento"), e.especieMovimento);
    q.bind(QStringLiteral("id_parametro_lote"), e.idParametroLote);
    q.bind(QStringLiteral("data_validade"), dataHora(e.dataValidade));
    q.bind(QStringLiteral("quantidade"), e.qtdPC);
    // Values passed through valorDe are converted to the parameter's type first, and the name
    // given as last argument is the one that appears in the error text. It must therefore be kept
    // equal to the bound name.
    q.bind(QStringLiteral("tipo_embalagem"), valorDe(e.tipoEmbalagem, tdFloat, "tipo_embalagem"));
    q.bind(QStringLiteral("tara_total"), n(e.tara));
    q.bind(QStringLiteral("reimpressao"), e.reimpressao);
    q.bind(QStringLiteral("producao"), e.producao);
    q.bind(QStringLiteral("reprocessamento"), e.reprocessamento);
    q.bind(QStringLiteral("tara_embalagem"), n(e.taraEmbalagem));
    q.bind(QStringLiteral("tara_caixa"), n(e.taraCaixa));
    q.bind(QStringLiteral("id_tabela_pcp"), valorDe(e.idTabelaPcp, tdFloat, "id_tabela_pcp"));
    q.bind(QStringLiteral("id_idioma"), valorDe(e.idIdioma, tdFloat, "id_idioma"));
    q.bind(QStringLiteral("id_item_tabela_pcp"), valorDe(e.idItemTabelaPcp, tdFloat, "id_item_tabela_pcp"));
    q.bind(QStringLiteral("data_impressa"), dataHora(e.dataImpressa));
    q.bind(QStringLiteral("data_abate"), valorDe(e.dataAbate, tdDate, "data_abate"));
    q.bind(QStringLiteral("id_lote_anterior"), valorDe(e.idLoteAnteriorRep, tdFloat, "id_lote_anterior"));
    q.bind(QStringLiteral("data_congelamento"), valorDe(e.dataCongelamento, tdDate, "data_congelamento"));
    q.bind(QStringLiteral("sexo"), valorDe(e.sexo, tdString, "sexo"));
    q.bind(QStringLiteral("codigo_sif"), e.codigoSif);
    q.bind(QStringLiteral("id_local_producao"), valorDe(e.idLocalProducao, tdFloat, "id_local_producao"));
    q.bind(QStringLiteral("id_linha_producao"), n(e.idLinhaProducao));
    q.bind(QStringLiteral("id_ordem_venda"), valorDe(e.idOrdemVenda, tdFloat, "id_ordem_venda"));
    q.bind(QStringLiteral("id_pallet"), valorDe(e.idPallet, tdFloat, "id_pallet"));
    q.bind(QStringLiteral("nome_terminal"), e.nomeTerminal);
    // A zero here is stored as null by the statement's NULLIF, and likewise for id_processo,
    // id_recipiente_industrial, id_recepcao_origem and id_rastreio_origem. Other numbers, such as
    // qtde_vara, keep their zero.
    q.bind(QStringLiteral("peso_padrao_real"), e.pesoPadraoReal);
    q.bind(QStringLiteral("id_processo"), e.idProcesso);
    q.bind(QStringLiteral("agruparprocesso"), e.agruparProcesso);
    // Bound as 1 or 0 because the statement casts it to numeric, and PostgreSQL has no cast from
    // boolean to numeric.
    q.bind(QStringLiteral("utiliza_processo_producao"), e.utilizaProcessoProducao ? 1 : 0);
    q.bind(QStringLiteral("qtde_vara"), e.qtdeVara);
    q.bind(QStringLiteral("id_recipiente_industrial"), e.idRecipienteIndustrial);
    q.bind(QStringLiteral("tara_total_vara"), e.taraTotalVara);
    q.bind(QStringLiteral("peso_recipiente"), e.pesoRecipiente);
    q.bind(QStringLiteral("id_recepcao_origem"), valorDe(e.idRecepcaoOrigem, tdFloat, "id_recepcao_origem"));
    q.bind(QStringLiteral("id_rastreio_origem"), valorDe(e.idRastreioOrigem, tdFloat, "id_rastreio_origem"));
    q.exec();
}

void TEfeitosEtiqueta::RetiraLoteAnterior()
{
    db::Query q(FAlias);
    q.prepare(kSqlRetiraLoteAnterior);
    q.bind(QStringLiteral("id_lote_anterior"), valorDe(FEtiqueta.idLoteAnteriorRep, tdFloat, "id_lote_anterior"));
    q.exec();
    // A row comes back only if the replaced entry was found. No row is not an error: the label
    // goes on, and FRetirouAnterior stays false so that the undo does not reactivate a box this
    // label never retired.
    if (q.next()) {
        FRetirouAnterior = true;
        // Kept so that DesfazRetiradaLoteAnterior deletes exactly this movement, even if others
        // were booked for the same box since.
        FMovimentoRetirada = q.value(QStringLiteral("id_conta_corrente_lote"));
    }
}

void TEfeitosEtiqueta::VinculaEtiquetasInternas(double idLoteEntrada)
{
    TConjuntoDados *internas = FEtiqueta.Q_EtiquetaInterna.data();
    // A job without internal labels, or whose set is not open, has nothing to link.
    if (!internas || !internas->Ativo())
        return;
    // Goes over the rows kept in memory since the set was opened, so the updates made in the loop
    // do not change what it walks through.
    for (int r = 0; r < internas->QuantidadeRegistros(); ++r) {
        db::Query q(FAlias);
        q.prepare(kSqlVinculaEtiquetaInterna);
        q.bind(QStringLiteral("id_lote_entrada"), idLoteEntrada);
        q.bind(QStringLiteral("id_etiqueta_interna"), valorDe(internas->Valor(r, QStringLiteral("ID")), tdFloat, "ID"));
        q.exec();
    }
    // The kept rows date from before the updates. Reopening runs the set's statement again, so
    // that later readers get the state after the linking; an error in it counts as a recording
    // failure like the others.
    internas->Fecha();
    internas->Abre();
}

void TEfeitosEtiqueta::InsereProducaoAutomatica(double idLoteEntrada)
{
    const TEtiqueta &e = FEtiqueta;
    // Joins the reading, the piece count and the weight with "%" between them. The weight is
    // multiplied by 1000 before it is made text and gets a "g" behind it: a net weight of 12.5
    // goes in as 12500 and "g".
    const QString stringPlc = e.PreEtiquetasLeitura + QLatin1Char('%')
                              + FormataNumero(QStringLiteral("00"), e.PreEtiquetaQtdePecas) + QLatin1Char('%')
                              + TextoDoValor(QVariant(static_cast<double>(e.pesoLiquido * 1000))) + QLatin1Char('g');
    db::Query q(FAlias);
    q.prepare(kSqlInsereProducaoAutomatica);
    q.bind(QStringLiteral("id_linha_producao"), static_cast<double>(e.idLinhaProducao));
    q.bind(QStringLiteral("id_pre_etiqueta"), e.PreEtiquetaID);
    q.bind(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.bind(QStringLiteral("data_producao"), dataHora(e.dataProducao));
    q.bind(QStringLiteral("string_plc"), stringPlc);
    q.bind(QStringLiteral("id_tabela_pcp"), valorDe(e.idTabelaPcp, tdFloat, "id_tabela_pcp"));
    q.exec();
}

void TEfeitosEtiqueta::FalhaGravacao(const QString &prefixo, const std::exception &erro)
{
    // The carriage return splits the text for the operator; the log line replaces it with a blank
    // to stay on one line.
    const QString mensagem = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + TextoDoErro(erro);
    qCWarning(lcLabels, "box %s: %s", qUtf8Printable(FEtiqueta.numeroCaixa),
              qUtf8Printable(QString(mensagem).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    // The operator is told before the undo, because CancelaImpressao can raise a database error of
    // its own. That error then leaves this method in place of TAbortaEtiqueta, but the message has
    // already been given.
    FMensagem(mensagem, 12, true);
    // The prefix goes only into the recorded reason; the operator's text does not carry it.
    CancelaImpressao(prefixo + mensagem);
    throw TAbortaEtiqueta();
}

// ---------------------------------------------------------------------------------------------
// Shelf, slaughter lots, slaughter record

bool TEfeitosEtiqueta::AlocaPrateleira()
{
    try {
        db::Query q(FAlias);
        q.prepare(kSqlAlocaPrateleira);
        q.bind(QStringLiteral("tipo_prateleira"), FEtiqueta.tipoPrateleira);
        q.bind(QStringLiteral("sequencial_produto"), FEtiqueta.sequencialProduto);
        q.bind(QStringLiteral("numero_caixa"), FEtiqueta.numeroCaixa);
        q.exec();
        // Only for these two kinds is a missing position worth a log line; for another kind the
        // null result passes without one.
        const bool tipoConhecido =
            FEtiqueta.tipoPrateleira == QLatin1String("P") || FEtiqueta.tipoPrateleira == QLatin1String("A");
        // The row must be fetched before isNull can look at its column, so the order of these
        // conditions matters.
        if (q.next() && q.isNull(QStringLiteral("id_item_prateleira")) && tipoConhecido)
            qCInfo(lcLabels, "box %s: no free shelf position of kind '%s'", qUtf8Printable(FEtiqueta.numeroCaixa),
                   qUtf8Printable(FEtiqueta.tipoPrateleira));
        // Reached without a free position too: the label then goes on without a shelf. False is
        // kept for a raised error.
        return true;
    } catch (const std::exception &erro) {
        // No message to the operator and no TAbortaEtiqueta here, unlike FalhaGravacao: the caller
        // learns of the failure from the return value alone.
        CancelaImpressao(QStringLiteral("01-") + TextoDoErro(erro));
        return false;
    }
}

void TEfeitosEtiqueta::GravaLoteAbate(bool validouEtq)
{
    // Returns before the list is taken over, so a label that did not pass its checks leaves it in
    // the job's record.
    if (!validouEtq || !FEtiqueta.listaLoteAbate)
        return;
    try {
        // Taken over here: whatever happens, a later label of the job books nothing.
        const std::shared_ptr<TListaLoteAbate> lista = std::move(FEtiqueta.listaLoteAbate);
        FEtiqueta.listaLoteAbate.reset();
        // One statement per lot, each taking effect by itself: if the third lot fails, the first
        // two are already booked when FalhaGravacao starts the cancellation.
        for (const TLoteAbate &lote : *lista) {
            db::Query q(FAlias);
            q.prepare(kSqlLoteAbate);
            // Pieces of a lot that occurs twice add up. With 3 and then 2 pieces, the first pass
            // inserts a row with 3; the second updates it to 5, and its insert is skipped because
            // the update returned a row.
            q.bind(QStringLiteral("quantidade_peca"), valorDe(lote.quantidadePeca, tdFloat, "quantidade_peca"));
            // This is the id that GravaLoteEntrada left in the record, so the entry has to be
            // recorded before its lots are booked.
            q.bind(QStringLiteral("id_lote_entrada"), numeroOuNulo(FEtiqueta.idLoteEntradaGerado));
            q.bind(QStringLiteral("id_lote_abate"), valorDe(lote.idLoteAbate, tdFloat, "id_lote_abate"));
            q.exec();
        }
    } catch (const std::exception &erro) {
        FalhaGravacao(QStringLiteral("06-"), erro);
    }
}

void TEfeitosEtiqueta::AtualizaRegistroAbate(const TEtiqueta &etq)
{
    // Both statements select by the same three parameters, so one binding serves them and they
    // cannot drift apart.
    const auto vincula = [&](db::Query &q) {
        q.bind(QStringLiteral("cracha"), etq.cracha);
        q.bind(QStringLiteral("data_abate"), valorDe(etq.dataAbate, tdDate, "data_abate"));
        q.bind(QStringLiteral("codigo_empresa"), valorDe(etq.codigoEmpresa, tdFloat, "codigo_empresa"));
    };
    // A second copy is first tried on rows already printed. If it changes none, the badge had no
    // printed row yet, and control falls through to the ordinary mark: the copy then counts as the
    // first print.
    if (etq.seta2ViaImpressa) {
        db::Query q(FAlias);
        q.prepare(kSqlRegistroAbateSegundaVia);
        vincula(q);
        q.exec();
        if (q.rowsAffected() > 0)
            return;
    }
    db::Query q(FAlias);
    q.prepare(kSqlRegistroAbateImpresso);
    vincula(q);
    q.exec();
}

// ---------------------------------------------------------------------------------------------
// Undo

void TEfeitosEtiqueta::CancelaImpressao(const QString &motivo)
{
    // Logged ahead of the once-only check, so the reason of a repeated cancellation still reaches
    // the log although nothing more is undone.
    qCWarning(lcLabels, "box %s: label cancelled: %s", qUtf8Printable(FEtiqueta.numeroCaixa),
              qUtf8Printable(QString(motivo).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    // Undone once per label: a second cancellation (no data, then no output) finds nothing left
    // of its own and must not take anything of another box.
    if (FImpressaoCancelada)
        return;
    // Set before the statements run: if one of them raises, a further call for this label does not
    // repeat those that already took effect.
    FImpressaoCancelada = true;
    // May be null when the label failed before its id was drawn; the undo still goes on to the
    // replaced box.
    const QVariant idGerado = numeroOuNulo(FEtiqueta.idLoteEntradaGerado);
    // The shelf position is released first, while the entry it refers to still exists; the next
    // step deletes that entry.
    if (FEtiqueta.atualizaPrateleira) {
        db::Query q(FAlias);
        q.prepare(kSqlLiberaPrateleira);
        q.bind(QStringLiteral("id_lote_entrada"), idGerado);
        q.exec();
    }
    if (FEtiqueta.geraLoteEntrada) {
        // One statement: the flag is set, the entry deleted and the flag cleared again, or none of
        // it happens (a failure leaves no flag behind to turn a later delete into a cancellation).
        db::Query q(FAlias);
        q.prepare(kSqlCancelaLoteEntrada);
        q.bind(QStringLiteral("id_lote_entrada"), idGerado);
        q.bind(QStringLiteral("motivo"), motivo);
        q.exec();
    }
    // Same condition under which GravaLoteEntrada retires the replaced box. Whether there is
    // something to take back is decided in the method called.
    if (FEtiqueta.reprocessamento == 1)
        DesfazRetiradaLoteAnterior();
    // Each statement above took effect by itself: the connection commits every statement.
}

void TEfeitosEtiqueta::DesfazRetiradaLoteAnterior()
{
    // Converted leniently, so an unusable id leads to statements that match no box instead of an
    // error in the middle of the undo.
    const QVariant anterior = numeroOuNulo(FEtiqueta.idLoteAnteriorRep);
    // The exact undo: this label booked the movement and knows its id. If that id came back null,
    // the box is still reactivated and no movement is deleted.
    if (FRetirouAnterior) {
        db::Query q(FAlias);
        q.prepare(kSqlDesfazRetirada);
        q.bind(QStringLiteral("id_lote_anterior"), anterior);
        q.bind(QStringLiteral("id_conta_corrente_lote"), numeroOuNulo(FMovimentoRetirada));
        q.exec();
        FRetirouAnterior = false;
        return;
    }
    // A job that records its box retires the replaced one itself: when this label did not get
    // that far there is nothing of it to take back (and today's last movement is another's).
    if (FEtiqueta.geraLoteEntrada)
        return;
    // Only a job that does not record its box gets here, so the caller did the retiring and no
    // movement id is known. The statement takes the highest id among today's movements of the box:
    // of 41 and 57, it deletes 57. Today runs from midnight to 23:59:59.136, as 0.99999 of 86400
    // seconds is 86399.136. With no movement today the maximum is null and nothing is deleted, but
    // the box becomes active all the same.
    db::Query q(FAlias);
    q.prepare(kSqlDesfazRetiradaDoDia);
    q.bind(QStringLiteral("id_lote_anterior"), anterior);
    q.exec();
}

} // namespace tavro::labels
