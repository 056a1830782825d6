/*
 * Records an accepted box in one transaction, then makes its label, and cancels the entry when the
 * label does not come out. GravaItem runs GravaLoteEntrada first and goes on to
 * ImpressaoEtiquetaCaixa only while vERRO is empty. Both work on item.regras.gravacao, whose ids
 * and flags say how far the box got; after a lost connection RetomaGravacao reads them and goes on
 * at the label. CadeiaItemEstacao hangs these on the item chain, as its closing step, its
 * resumption and its error label, all with the same executor.
 */
#include "rules/gravacao_lote_entrada.h"

#include "db/connection_state.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/gera_etiqueta.h"
#include "labels/numero_caixa.h"
#include "rules/codigos_erro.h"
#include "rules/etiqueta_erro.h"
#include "rules/ordem_producao.h"
#include "rules/registro_ciclo.h"

#include <QLoggingCategory>

#include <cmath>

namespace tavro {

namespace consultas {

// A zero peso_padrao_real or id_processo is stored as NULL. The weight arrives already rounded to
// three decimals, so 0.0004 reaches this statement as 0 and is stored as NULL too. data_etiqueta
// and usuario_criacao come from the database session, not from the station.
const QString kSqlInsereLoteEntrada = QStringLiteral(R"(INSERT /*Q_InsereLoteEntrada*/ INTO tavro_pcp.lote_entrada
       (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,
        especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,
        liberado, reprocessamento, reimpressao, producao, codigo_almoxarifado, tara_embalagem, tara_caixa,
        data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, nome_terminal,
        id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif,
        utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara, id_ordem_venda,
        data_abate, peso_padrao_real, id_processo)
VALUES (:id_lote_entrada, :numero_caixa, :data_producao, CAST(:sequencial_produto AS bigint), :peso,
        :tipo_movimento, :especie_movimento, :data_validade, :quantidade, 1, :tara_total, 0, 0,
        0, :reprocessamento, :reimpressao, 1, :codigo_almoxarifado, :tara_embalagem, :tara_caixa,
        LOCALTIMESTAMP(0), session_user, :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal,
        :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif,
        0, 0, 0, 0, :id_ordem_venda,
        CAST(:data_abate AS date), CASE WHEN CAST(:peso_padrao_real AS numeric) = 0 THEN NULL ELSE CAST(:peso_padrao_real AS numeric) END,
        CASE WHEN CAST(:id_processo AS bigint) = 0 THEN NULL ELSE CAST(:id_processo AS bigint) END))");

const QString kSqlCodigoFabrica = QStringLiteral(
    " select /*PRG #8214*/         lp.codigo_fabrica    from tavro_pcp.linha_producao lp"
    "   where lp.id_linha_producao = :id_linha_producao ");

// The same CASE picks the column returned and the key of the join, so the two must change together
// or id_idioma and ativo would belong to another layout. Being an inner join, it gives no row when
// the chosen layout column is null. Of several items with the product, the lowest
// id_item_tabela_pcp wins.
const QString kSqlLayoutOrdem = QStringLiteral(R"(SELECT /*Q_Layout_Ordem*/
       CASE WHEN CAST(:layout_reprocesso AS varchar) = 'S' THEN it.id_layout_exp_reprocesso ELSE it.id_layout_exp END AS id_layout_exp,
       l.id_idioma, l.ativo
  FROM tavro_pcp.item_tabela_pcp it
  JOIN tavro_ven.produto p ON p.sequencial_produto = it.sequencial_produto
  JOIN tavro_ven.layout_exp l
    ON l.id_layout_exp = CASE WHEN CAST(:layout_reprocesso AS varchar) = 'S' THEN it.id_layout_exp_reprocesso ELSE it.id_layout_exp END
 WHERE p.codigo_produto = CAST(:codigo_produto AS varchar)
   AND it.id_tabela_pcp = CAST(:id_tabela_pcp AS bigint)
 ORDER BY it.id_item_tabela_pcp
 LIMIT 1)");

// ativo is returned instead of filtered on; BuscaLayoutEtiqueta turns an inactive layout into 0.
const QString kSqlLayout = QStringLiteral(R"(SELECT /*Q_Layout*/ m.id_layout_exp, l.id_idioma, l.ativo
  FROM tavro_ven.produto p
  JOIN tavro_mat.material m ON m.codigo_material = p.codigo_material
  JOIN tavro_ven.layout_exp l ON l.id_layout_exp = m.id_layout_exp
 WHERE p.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar)
 LIMIT 1)");

// A SELECT run for the effect of the function it calls; the caller reads no row from it.
const QString kSqlCancelaLoteEntrada = QStringLiteral(
    "SELECT /*PRG #8214*/ pkg_lote_entrada.cancela_impressao(:id_lote_entrada, :motivo)");

} // namespace consultas

using namespace consultas;

namespace {

Q_LOGGING_CATEGORY(lcGravacao, "tavro.rules.gravacao")

// The unique index that keeps one recorded entry per pre-label.
const QString kIndicePreEtiquetaGravada = QStringLiteral("producao_automatica_pre_etiqueta_gravada_uk");
// The reason a cancelled box keeps: its label failed at the printer.
const QString kMotivoFalhaImpressao = QStringLiteral("04-Falha na impressão");
// The database's refusal of an entry for an order item concluded by another station meanwhile
// (schema/35_concorrencia.sql).
const QString kRecusaItemConcluido = QStringLiteral("lote_entrada_item_concluido");

// A null or a string of blanks only becomes a null of string type. Other text goes through
// untrimmed, so " M " keeps its spaces, and values of other types are returned as they came.
QVariant nuloSeVazio(const QVariant &v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return QVariant(QMetaType::fromType<QString>());
    return v;
}

// Binds a null date-time when DataOuVazia finds no valid date, so that an invalid QDateTime never
// reaches the query.
QVariant dataOuNula(const QVariant &v)
{
    const QDateTime d = DataOuVazia(v);
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDateTime>());
}

// Null stands only for the absence of an integer; a number that InteiroOuVazio does return is
// bound as it is, with no special case for 0.
QVariant inteiroOuNulo(const QVariant &v)
{
    const std::optional<qint64> n = InteiroOuVazio(v);
    return n ? QVariant::fromValue(*n) : QVariant(QMetaType::fromType<qint64>());
}

// Rounds to three decimals, halves away from zero: 12.34567 becomes 12345.67, then 12346, then
// 12.346. With weights in kilograms that is whole grams.
double arredonda3(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

// The label's dates are plain numbers, and 0 is what they hold when there is no valid date.
labels::TDateTime dataHost(const QVariant &v)
{
    const QDateTime d = DataOuVazia(v);
    return d.isValid() ? labels::TDateTimeDeDataHora(d) : 0;
}

// Steps 4 to 6 in one transaction of the thread's connection.
class TTransacao {
public:
    // FAberta rises only after BEGIN has succeeded. If BEGIN raises, the object was never
    // constructed, its destructor does not run and no ROLLBACK is sent.
    TTransacao()
    {
        db::Query q;
        q.execDirect(QStringLiteral("BEGIN"));
        FAberta = true;
    }
    // Covers every way out of the scope without Confirma, an exception included, so callers need
    // no rollback of their own.
    ~TTransacao()
    {
        if (FAberta)
            Desfaz();
    }
    // FAberta falls only after COMMIT has returned. A COMMIT that raises leaves it set, and the
    // destructor then still sends a ROLLBACK.
    void Confirma()
    {
        db::Query q;
        q.execDirect(QStringLiteral("COMMIT"));
        FAberta = false;
    }
    // Runs from the destructor, often while another exception is on its way, and a second one
    // leaving it would end the program; hence the failure is logged and goes no further. The flag
    // falls first, so the rollback is tried once.
    void Desfaz() noexcept
    {
        FAberta = false;
        try {
            db::Query q;
            q.execDirect(QStringLiteral("ROLLBACK"));
        } catch (const std::exception &e) {
            // a lost connection has rolled back by itself
            qCWarning(lcGravacao, "rollback: %s", e.what());
        }
    }

private:
    bool FAberta = false;
};

// Needs vIdLoteEntrada and v_especieMovimento already set in the item, and an open transaction on
// the thread's connection: it neither begins nor commits one.
void insereLoteEntrada(const TEstadoItem &item, TAmbienteCiclo &ambiente, const QString &numeroCaixa)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    db::Query q;
    q.prepare(kSqlInsereLoteEntrada);
    q.bind(QStringLiteral("id_lote_entrada"), qRound64(item.vIdLoteEntrada));
    q.bind(QStringLiteral("numero_caixa"), numeroCaixa.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                                 : QVariant(numeroCaixa));
    q.bind(QStringLiteral("data_producao"), dataOuNula(item.data_producao));
    // Goes as text and becomes a bigint through the CAST in the statement, so it has to hold a
    // whole number.
    q.bind(QStringLiteral("sequencial_produto"), item.FSequencialProduto.trimmed());
    q.bind(QStringLiteral("peso"), item.Peso_Gravar);
    q.bind(QStringLiteral("tipo_movimento"), qRound64(item.tipo_movimento));
    q.bind(QStringLiteral("especie_movimento"), nuloSeVazio(item.v_especieMovimento));
    q.bind(QStringLiteral("data_validade"), dataOuNula(item.data_Validade));
    q.bind(QStringLiteral("quantidade"), item.p_quantidade);
    q.bind(QStringLiteral("tara_total"), item.p_tara);
    q.bind(QStringLiteral("reprocessamento"), item.reprocessa ? 1 : 0);
    q.bind(QStringLiteral("reimpressao"), item.reimpressao ? 1 : 0);
    q.bind(QStringLiteral("codigo_almoxarifado"), qRound64(item.codigo_almoxarifado));
    q.bind(QStringLiteral("tara_embalagem"), item.tara_embalagem);
    q.bind(QStringLiteral("tara_caixa"), item.peso_embalagem_externa);
    q.bind(QStringLiteral("id_idioma"), qRound64(item.idioma_padrao));
    q.bind(QStringLiteral("data_impressa"), dataOuNula(item.data_impressa));
    q.bind(QStringLiteral("sexo"), nuloSeVazio(item.sexo));
    q.bind(QStringLiteral("origem"), nuloSeVazio(item.Origem));
    q.bind(QStringLiteral("nome_terminal"), nuloSeVazio(ambiente.NomeEstacao()));
    // The order keys come from the details row, and one that has no integer there is stored as
    // null instead of 0.
    q.bind(QStringLiteral("id_tabela_pcp"), inteiroOuNulo(detalhes.Valor(QStringLiteral("id_tabela_pcp"))));
    q.bind(QStringLiteral("id_item_tabela_pcp"), inteiroOuNulo(detalhes.Valor(QStringLiteral("id_item_tabela_pcp"))));
    q.bind(QStringLiteral("id_parametro_lote"), qRound64(item.parametro_lote));
    q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
    q.bind(QStringLiteral("codigo_sif"), nuloSeVazio(ambiente.ParametroPlanta(QStringLiteral("sif")).toString()));
    q.bind(QStringLiteral("id_ordem_venda"), inteiroOuNulo(detalhes.Valor(QStringLiteral("id_ordem_venda"))));
    q.bind(QStringLiteral("data_abate"), dataOuNula(item.data_abate));
    // Rounding comes before the statement's test for zero, so a weight that rounds to nothing is
    // stored as NULL and not as 0.000.
    q.bind(QStringLiteral("peso_padrao_real"), arredonda3(item.vPesoPadraoReal));
    q.bind(QStringLiteral("id_processo"), qRound64(item.vIdProcesso));
    q.exec();
}

} // namespace

TResultadoEtiqueta ExecutaEtiqueta(const labels::TEtiqueta &etiqueta)
{
    // The job runs on this thread, so both flags are settled by the time ExecutaEtq returns and
    // can be read at once.
    const std::shared_ptr<labels::TConclusaoEtiqueta> conclusao =
        labels::TGeraEtiquetaTesteira::ExecutaEtq(etiqueta, false);
    return {conclusao->ProcessoTerminado(), conclusao->EtiquetaImpressa()};
}

QString GeraNumeroCaixa(const TEstadoItem &item, QString *codigoFabrica)
{
    // The label job draws the numbers of its later copies the same way.
    return labels::NovoNumeroCaixa(static_cast<double>(item.vLinhaProducao), db::kDataBase, codigoFabrica);
}

// Outside operation "RE" the order item's layout is looked for first; "RE", or an order search
// without a row, goes to the product's material. Operation "RP" with informar_layout_reprocesso at
// 1 asks for the reprocessing layout; if the item has none, the join gives no row and the
// material's layout is used, not the item's normal one. ativo is tested on the material path only.
double BuscaLayoutEtiqueta(const TEstadoItem &item, TAmbienteCiclo &ambiente)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    // 1.
    if (item.Operacao != QLatin1String("RE")) {
        const bool reprocesso = ambiente.ParametroPlanta(QStringLiteral("informar_layout_reprocesso")).toInt() == 1
                                && item.Operacao == QLatin1String("RP");
        db::Query q;
        q.prepare(kSqlLayoutOrdem);
        q.bind(QStringLiteral("layout_reprocesso"), reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        // Without an open details row both keys are bound as null. An equality with null matches
        // nothing, so the search falls through to the material.
        q.bind(QStringLiteral("codigo_produto"), item.regras.detalhesAbertos
                                                     ? nuloSeVazio(detalhes.Valor(QStringLiteral("codigo_produto")))
                                                     : QVariant(QMetaType::fromType<QString>()));
        q.bind(QStringLiteral("id_tabela_pcp"), item.regras.detalhesAbertos
                                                    ? inteiroOuNulo(detalhes.Valor(QStringLiteral("id_tabela_pcp")))
                                                    : QVariant(QMetaType::fromType<qint64>()));
        q.exec();
        // 3.
        if (q.next())
            return q.asReal(QStringLiteral("id_layout_exp"));
    }
    // 2.
    db::Query q;
    q.prepare(kSqlLayout);
    q.bind(QStringLiteral("CODIGO_PRODUTO"), item.FCodigoProduto);
    q.exec();
    // Here 0 means that no layout was found, or that the one found is inactive; it is not a layout
    // id.
    if (!q.next() || q.asInteger(QStringLiteral("ativo")) == 0)
        return 0;
    return q.asReal(QStringLiteral("id_layout_exp"));
}

// Rounding each term first keeps amounts under half a gram out of the result: three deductions of
// 0.0004 take away nothing, where their plain sum would take 0.0012. With p_tara 2.500, trolley
// 0.300, hook rack 0.200, packaging 0.050 and aggregated tare 0.100 the steps give 2.200, 2.000,
// 1.950 and 2.050.
double TaraEtiqueta(const TEstadoItem &item)
{
    double tara = arredonda3(item.p_tara);
    tara = arredonda3(tara - arredonda3(item.p_pesoCarretilha));
    tara = arredonda3(tara - arredonda3(item.p_pesoGancheira));
    tara = arredonda3(tara - arredonda3(item.peso_embalagem_agregado));
    return arredonda3(tara + arredonda3(item.taraAgregada));
}

// Reads what GravaLoteEntrada left in the item, such as v_especieMovimento, so it belongs after
// it. It also queries the database for the layout and may raise, which is why
// ImpressaoEtiquetaCaixa calls it inside its try.
labels::TEtiqueta MontaEtiquetaCaixa(const TEstadoItem &item, TAmbienteCiclo &ambiente, int qtdEtiquetas,
                                     const QString &numeroCaixa, const QString &codigoFabrica)
{
    const TLinhaDados &detalhes = item.regras.detalhes;
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = qtdEtiquetas;
    e.numeroCaixa = numeroCaixa;
    e.imprimeCodigoFabricaCodBar = ambiente.ParametroPlanta(QStringLiteral("imprime_empresa")).toInt() == 1;
    e.codigoFabricaCodBar = codigoFabrica;
    e.dataProducao = dataHost(item.data_producao);
    e.dataImpressa = item.p_data.isValid() ? labels::TDateTimeDeDataHora(item.p_data) : 0;
    e.OrdemProducaoGenerica = item.generica == 0;
    e.utilizaRendimento = item.utiliza_rendimento.toInt() == 1;
    e.origemProcessoLinha = item.v_origem;
    e.operacaoProcessoTela = item.Operacao;
    bool loteNumerico = false;
    // The label takes the lot as a number: " 0123 " becomes 123 and loses its leading zero, while
    // "A12" or an empty lot gives 0.
    const double lote = item.numero_lote.trimmed().toDouble(&loteNumerico);
    e.numeroLote = loteNumerico ? lote : 0;
    e.pesoLiquido = item.Peso_Gravar;
    e.pesoPadraoReal = item.vPesoPadraoReal;
    // The cast comes before the addition, so the sum itself is made with an Extended operand
    // instead of being converted afterwards.
    e.pesoBruto = static_cast<labels::Extended>(item.Peso_Gravar) + item.taraAgregada;
    e.qtdPcMinima = static_cast<int32_t>(detalhes.Inteiro(QStringLiteral("qtd_minima_pecas")));
    e.qtdPcMaxima = static_cast<int32_t>(detalhes.Inteiro(QStringLiteral("qtd_maxima_pecas")));
    e.unidadeMedidaProduto = detalhes.Texto(QStringLiteral("tipo_unidade_medida"));
    e.idIdioma = item.idioma_padrao;
    e.idLayoutImpressao = BuscaLayoutEtiqueta(item, ambiente);
    e.portaImpressora = ambiente.ParametroEstacao(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
    e.pesoMinimo = item.peso_minimo;
    e.pesoMaximo = item.peso_maximo;
    e.codigoSif = ambiente.ParametroPlanta(QStringLiteral("sif")).toString();
    e.idParametroLote = item.parametro_lote;
    e.tipoEmbalagem = 1;

    // Movement rule.
    const QString especieRep = item.v_especieReprocessamento.isEmpty() ? QStringLiteral("REP")
                                                                        : item.v_especieReprocessamento;
    const QString especieRcl = item.v_especieReclassificacao.isEmpty() ? QStringLiteral("RCL")
                                                                        : item.v_especieReclassificacao;
    e.especieMovimento = item.v_especieMovimento;
    e.tipoMovimento = item.tipo_movimento;
    // Only the label job changes here; the item, and the entry row written from it, keep their own
    // species and type. The species is replaced whenever the operation matches, the type only when
    // the plant parameter holds something. For "RC" with no species configured and the parameter
    // at 37 the label gets "RCL" and 37; with the parameter empty it gets "RCL" and the item's own
    // tipo_movimento.
    if (item.operacao_lote == QLatin1String("RP")) {
        e.especieMovimento = especieRep;
        const QVariant tipo = ambiente.ParametroPlanta(QStringLiteral("reprocessamento"));
        if (!tipo.isNull() && !tipo.toString().isEmpty())
            e.tipoMovimento = tipo.toDouble();
    } else if (item.operacao_lote == QLatin1String("RC")) {
        e.especieMovimento = especieRcl;
        const QVariant tipo = ambiente.ParametroPlanta(QStringLiteral("reclassificacao"));
        if (!tipo.isNull() && !tipo.toString().isEmpty())
            e.tipoMovimento = tipo.toDouble();
    }

    e.tara = TaraEtiqueta(item);
    e.taraEmbalagem = item.tara_embalagem;
    e.taraCaixa = item.peso_embalagem_externa;
    e.idLinhaProducao = item.vLinhaProducao;
    e.dataValidade = dataHost(item.data_Validade);
    // Operation "RE" or origin "T" leaves the slaughter date, the freezing date and the sex unset
    // on the label.
    const bool comRastreio = item.Operacao != QLatin1String("RE") && item.v_origem != QLatin1String("T");
    if (comRastreio && !detalhes.Nulo(QStringLiteral("data_abate"))
        && !detalhes.Texto(QStringLiteral("data_abate")).trimmed().isEmpty())
        e.dataAbate = detalhes.DataHora(QStringLiteral("data_abate"));
    // The freezing date counts from p_data: 10 March with 30 days gives 9 April. With zero or
    // fewer days, or an invalid p_data, the field stays unset.
    const qint64 diasCongelamento = detalhes.Inteiro(QStringLiteral("dias_congelamento"));
    if (comRastreio && diasCongelamento > 0 && item.p_data.isValid())
        e.dataCongelamento = item.p_data.addDays(diasCongelamento);
    if (comRastreio)
        e.sexo = detalhes.Valor(QStringLiteral("sexo"));
    e.idOrdemVenda = detalhes.Valor(QStringLiteral("id_ordem_venda"));
    e.idTabelaPcp = detalhes.Valor(QStringLiteral("id_tabela_pcp"));
    e.idItemTabelaPcp = detalhes.Valor(QStringLiteral("id_item_tabela_pcp"));
    e.sequencialProduto = detalhes.Real(QStringLiteral("sequencial_produto"));
    e.codigoProduto = detalhes.Texto(QStringLiteral("codigo_produto"));
    e.validaPcPrdRastreabilidade = item.utilizaControlePC;
    e.nomeTerminal = ambiente.NomeEstacao();
    e.idProcesso = ambiente.ProcessoTela(QStringLiteral("ID_PROCESSO")).toDouble();
    e.agruparProcesso = ambiente.ProcessoTela(QStringLiteral("AGRUPAR")).toString();
    // The value has to exceed 1; exactly 1 gives false.
    e.utilizaProcessoProducao = ambiente.ProcessoTela(QStringLiteral("POSSUI_PROCESSO_IRMAO")).toDouble() > 1;
    return e;
}

// Ends in one of three ways: the box number with vERRO untouched; an empty string with ERROR_0005
// or ERROR_0016 and the progress cleared; or an exception with the progress kept, for
// RetomaGravacao to judge.
QString GravaLoteEntrada(TEstadoItem &item, TAmbienteCiclo &ambiente)
{
    TGravacaoCaixa &gravacao = item.regras.gravacao;
    // A box recorded anew after a rollback must not inherit ids or flags from its earlier attempt,
    // or its label could pass for already made.
    gravacao = TGravacaoCaixa();
    // 1-3. Sequences and look-ups first: they take no part in the transaction.
    item.vIdLoteEntrada = ProximoSequencial(QStringLiteral("TAVRO_PCP.SQ_LOTE_ENTRADA"));
    // Has to precede both the insert and the label job, which read this field from the item.
    item.v_especieMovimento = BuscaCampo(QStringLiteral("TAVRO_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                                         QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"),
                                         QString::number(qRound64(item.tipo_movimento)))
                                  .toString();
    const QString numeroCaixa = GeraNumeroCaixa(item, &gravacao.codigoFabrica);
    item.numero_caixa = numeroCaixa;
    gravacao.numeroCaixa = numeroCaixa;
    // Drawn before the transaction: after a lost connection, finding this row tells whether the
    // box was recorded.
    gravacao.idRegistro = IdRegistroCaixa(item.vIdRegistro);
    ambiente.RegistroSorteado(gravacao.idRegistro);

    // Two numbers meet here: FNumeroCaixa is the pre-label that was read, numeroCaixa the number
    // just drawn for the box. The log row keeps the first, and reaches the second through the
    // entry id.
    TRegistroProducaoAutomatica registro;
    registro.id_linha_producao = item.vLinhaProducao;
    registro.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
    registro.id_lote_entrada = qRound64(item.vIdLoteEntrada);
    registro.data_producao = DataOuVazia(item.data_producao);
    registro.string_plc = item.FRetorno;
    registro.mensagem_erro = kMensagemLoteEntrada;
    registro.id_tabela_pcp = InteiroOuVazio(item.numero_op);

    try {
        // Declared inside the try so that its destructor has already rolled back when the catch
        // below starts to run.
        TTransacao transacao;
        // 4.
        insereLoteEntrada(item, ambiente, numeroCaixa);
        // 5.
        if (item.vEsteira != QLatin1String("Asuan"))
            item.regras.concluiuItem = VerificaQuantidadeProduzida(item);
        // 6.
        InsereProducaoAutomatica(gravacao.idRegistro, registro);
        // When the COMMIT raises, confirmada stays false although the rows may be stored.
        // RetomaGravacao settles it by looking for idRegistro.
        transacao.Confirma();
        gravacao.confirmada = true;
    } catch (const db::DatabaseError &erro) {
        // The refusals are told apart by a name found in the database's text, so the constants
        // must match the names used in the schema; otherwise the error takes the last branch and
        // is raised.
        if (erro.databaseText().contains(kIndicePreEtiquetaGravada)) {
            // Another station recorded this pre-label between the check and this commit.
            ambiente.Monitoragem(QStringLiteral("Pré-etiqueta %1 gravada por outra estação").arg(item.FNumeroCaixa));
            item.vERRO = ERROR_0005;
        } else if (erro.databaseText().contains(kRecusaItemConcluido)) {
            // Another station's box concluded the order item between the check and this insert.
            ambiente.Monitoragem(QStringLiteral("Item da O.P %1 concluído por outra estação").arg(item.numero_op));
            item.vERRO = ERROR_0016;
        } else {
            // Leaves with idRegistro drawn and confirmada false, the state in which RetomaGravacao
            // asks the database whether the row is there.
            throw;
        }
        // The id was drawn but its row does not exist; kept, it would make later log rows point at
        // an entry that was never stored.
        item.vIdLoteEntrada = 0;
        item.regras.concluiuItem = false; // rolled back with the entry
        // Puts idRegistro back to 0, so a later RetomaGravacao answers false at once for this box.
        gravacao = TGravacaoCaixa();
        return QString();
    }
    qCInfo(lcGravacao, "linha %lld: lote entrada %lld, caixa %s, pré-etiqueta %s, %.3f kg",
           static_cast<long long>(item.vLinhaProducao), static_cast<long long>(qRound64(item.vIdLoteEntrada)),
           qUtf8Printable(numeroCaixa), qUtf8Printable(item.FNumeroCaixa), item.Peso_Gravar);
    return numeroCaixa;
}

// Each part leaves its own mark when done: etiquetaConcluida for the label, falhaGravada for the
// failure row, vIdLoteEntrada at 0 for the cancellation, concluiuItem at false for the order item.
// A call that raises midway can therefore be repeated, and it resumes at the first part without
// its mark.
bool ImpressaoEtiquetaCaixa(TEstadoItem &item, TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa,
                            const QString &codigoFabrica, const TExecutaEtiqueta &executa)
{
    // 1.
    if (item.FCodigoProduto.trimmed().isEmpty())
        return true;
    // Each part below runs once per box, also when a lost connection makes the cycle call this
    // again: the label is not printed twice, nor is its failure written twice.
    TGravacaoCaixa &gravacao = item.regras.gravacao;
    if (!gravacao.etiquetaConcluida) {
        // 2.
        item.validaPesoMinimoMaximo = false;
        // Starts as neither ended nor printed, so an exception caught below counts as a label that
        // did not come out.
        TResultadoEtiqueta resultado;
        QString portaImpressora;
        try {
            const labels::TEtiqueta etiqueta = MontaEtiquetaCaixa(item, ambiente, qtdEtiquetas, numeroCaixa, codigoFabrica);
            portaImpressora = etiqueta.portaImpressora;
            // 3-4.
            resultado = executa(etiqueta);
            // Set after any job that returns, printed or not; it is read only on the failure path.
            gravacao.motivoFalha = QStringLiteral("o trabalho terminou sem imprimir");
        } catch (const db::DatabaseError &e) {
            // nothing was sent yet: once the database answers again the label is made anew
            if (db::connectionLost(e))
                throw;
            gravacao.motivoFalha = e.message();
        } catch (const std::exception &e) {
            gravacao.motivoFalha = QString::fromUtf8(e.what());
        }
        // Both flags are needed: a job that ended without printing and one that did not report its
        // end are failures alike.
        gravacao.etiquetaImpressa = resultado.concluida && resultado.impressa;
        // A job that lost the database on its way printed nothing: the box was not refused by a
        // printer, and its label is made again once the database answers.
        if (!gravacao.etiquetaImpressa && !db::connectionAnswers())
            throw db::DatabaseError(
                QStringLiteral("caixa %1: etiqueta não impressa, no connection to the server").arg(numeroCaixa));
        // Stays after the connection test on purpose: the exception above leaves the mark unset,
        // so the next call makes the label again instead of cancelling the box.
        gravacao.etiquetaConcluida = true;
        // The port is empty when the job could not even be built.
        ambiente.EtiquetaImpressa(gravacao.etiquetaImpressa, portaImpressora);
    }
    if (gravacao.etiquetaImpressa)
        return true;

    // 5. A box whose label was not printed is not left in stock without it.
    item.vERRO = ERROR_9992;
    if (!gravacao.falhaGravada) {
        qCWarning(lcGravacao, "caixa %s: etiqueta não impressa (%s); lote entrada %lld cancelado",
                  qUtf8Printable(numeroCaixa), qUtf8Printable(gravacao.motivoFalha),
                  static_cast<long long>(qRound64(item.vIdLoteEntrada)));
        TRegistroProducaoAutomatica registro;
        registro.id_linha_producao = item.vLinhaProducao;
        registro.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
        registro.id_lote_entrada = item.vIdLoteEntrada > 0 ? std::optional<qint64>(qRound64(item.vIdLoteEntrada))
                                                           : std::nullopt;
        registro.data_producao = DataOuVazia(item.data_producao);
        registro.string_plc = item.FRetorno;
        registro.mensagem_erro = ERROR_9992;
        registro.id_tabela_pcp = InteiroOuVazio(item.numero_op);
        // A first pass draws the id and keeps it before inserting. If the insert's reply is lost,
        // the next pass finds the id already set and asks whether that row exists: with id 812
        // stored, nothing is written; with 812 not found, the row is inserted under the same id.
        if (gravacao.idRegistroFalha == 0)
            gravacao.idRegistroFalha = ProximoIdProducaoAutomatica();
        else
            gravacao.falhaGravada = ExisteProducaoAutomatica(gravacao.idRegistroFalha);
        if (!gravacao.falhaGravada)
            InsereProducaoAutomatica(gravacao.idRegistroFalha, registro);
        gravacao.falhaGravada = true;
    }
    // Follows the failure row, which takes its id_lote_entrada from this same field; cancelling
    // first would set it to 0 and leave that row without its entry.
    if (item.vIdLoteEntrada > 0) {
        // deleting an entry that is gone already does nothing, so a repeat is harmless
        db::Query q;
        q.prepare(kSqlCancelaLoteEntrada);
        q.bind(QStringLiteral("id_lote_entrada"), qRound64(item.vIdLoteEntrada));
        q.bind(QStringLiteral("motivo"), kMotivoFalhaImpressao);
        q.exec();
        // The entry is gone: the rows written after this one do not point at it.
        item.vIdLoteEntrada = 0;
    }
    // Nor does the order item stay concluded by a box that is not in stock.
    if (item.regras.concluiuItem) {
        // The mark below falls whether or not something was reopened; only an exception keeps it,
        // so that the reopening is tried again.
        if (ReabreItemConcluido(item))
            qCInfo(lcGravacao, "caixa %s: item da ordem %s reaberto", qUtf8Printable(numeroCaixa),
                   qUtf8Printable(item.numero_op));
        item.regras.concluiuItem = false;
    }
    ambiente.Monitoragem(ERROR_9992);
    return false;
}

// Expects vERRO empty on entry, since it reads a filled one as a refusal by GravaLoteEntrada and
// makes no label. The label's result is not needed here: a failure is already in the item as
// ERROR_9992.
void GravaItem(TEstadoItem &item, TAmbienteCiclo &ambiente, const TExecutaEtiqueta &executa)
{
    GravaLoteEntrada(item, ambiente);
    if (!item.vERRO.isEmpty())
        return;
    const TGravacaoCaixa &gravacao = item.regras.gravacao;
    ImpressaoEtiquetaCaixa(item, ambiente, 1, gravacao.numeroCaixa, gravacao.codigoFabrica, executa);
}

// True means that the box was recorded and needs no new check, not that its label printed; a label
// failure is told by vERRO.
bool RetomaGravacao(TEstadoItem &item, TAmbienteCiclo &ambiente, const TExecutaEtiqueta &executa)
{
    TGravacaoCaixa &gravacao = item.regras.gravacao;
    // No id drawn means that the transaction was never begun, or that the box was refused and its
    // progress cleared.
    if (gravacao.idRegistro == 0)
        return false;
    if (!gravacao.confirmada) {
        gravacao.confirmada = ExisteProducaoAutomatica(gravacao.idRegistro);
        if (!gravacao.confirmada)
            return false; // rolled back: the box is checked and recorded anew
        qCInfo(lcGravacao, "caixa %s: gravação confirmada antes da queda da conexão (registro %lld)",
               qUtf8Printable(gravacao.numeroCaixa), static_cast<long long>(gravacao.idRegistro));
        ambiente.Monitoragem(QStringLiteral("Caixa %1 gravada antes da queda da conexão").arg(gravacao.numeroCaixa));
    }
    ImpressaoEtiquetaCaixa(item, ambiente, 1, gravacao.numeroCaixa, gravacao.codigoFabrica, executa);
    return true;
}

// The lambdas hold copies of executa because the chain outlives this call, while the reference may
// be to the temporary made for the default argument.
TCadeiaItem CadeiaItemEstacao(const TExecutaEtiqueta &executa)
{
    TCadeiaItem cadeia = CadeiaItemPadrao();
    cadeia.Adiciona(QStringLiteral("gravação"), [executa](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        GravaItem(item, ambiente, executa);
    });
    cadeia.DefineRetomada([executa](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        return RetomaGravacao(item, ambiente, executa);
    });
    // The log row's id takes the place of the box number, and the layout is read from the item
    // when the label is made, not when the chain is built. The result is dropped, as ImpressaoErro
    // has already logged a failure.
    cadeia.DefineImpressaoErro([executa](const QString &idRegistro, double idioma, TEstadoItem &item,
                                         TAmbienteCiclo &ambiente) {
        ImpressaoErro(ambiente, 1, idRegistro, idioma, item.vLayoutEtiquetaErro, executa);
    });
    return cadeia;
}

} // namespace tavro
