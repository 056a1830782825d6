/*
 * Takes the text of one reading apart by fixed positions and checks it against the database,
 * filling the item as it goes. ValidaPreEtiqueta drives the steps and reports a refusal through
 * item.vERRO; malformed numbers in the two leading codes raise an exception instead. The pre-label
 * is reserved before its use is looked up, and the id held is remembered in item.regras so that
 * LiberaPreEtiqueta can give it back. The line row loaded midway also feeds the last step, so the
 * order of the steps matters.
 */
#include "rules/validacao_pre_etiqueta.h"

#include "db/query.h"
#include "rules/consultas_regras.h"
#include "db/u_tavro.h"
#include "rules/codigos_erro.h"

#include <QElapsedTimer>
#include <QThread>

#include <stdexcept>

namespace tavro {

namespace consultas {

// Only log rows with an entry lot count as use, so a box whose earlier readings were all refused
// without one can be read again. One row is enough to prove use.
const QString kSqlPreEtiquetaUtilizada = QStringLiteral(
    " select /*Q_Aux*/ id_lote_entrada from tavro_pcp.producao_automatica\n"
    "  where id_pre_etiqueta = CAST(:id_pre_etiqueta AS bigint)\n"
    "  and id_lote_entrada is not null\n"
    "  LIMIT 1");

// The left join still finds a pre-label whose line is missing. Such a box passes step 4 and is
// refused by the line check in step 5, not as an unknown box.
const QString kSqlPreEtiqueta = QStringLiteral(
    " select /*Q_Aux*/ pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
    "        lp.codigo_empresa\n"
    "   from tavro_pcp.pre_etiqueta pe\n"
    "   left join tavro_pcp.linha_producao lp on lp.id_linha_producao = pe.id_linha_producao\n"
    "  where pe.id_pre_etiqueta = CAST(:id_pre_etiqueta AS bigint)");

// Lines are offered to the login (session_user), as on the screen.
const QString kSqlLinhaProducao = QStringLiteral(
    "SELECT /*Q_LinhaProducao*/ lp.id_linha_producao, lp.codigo_empresa, lp.descricao, lp.tipo_processo,\n"
    "       lp.codigo_almoxarifado_producao, lp.fornecedor_esteira_automat, lp.imprime_etiqueta_erro,\n"
    "       lp.desativar_controle_pc_produz, lp.permite_selecionar_op, lp.timeout_pesagem, lp.id_layout_pre_etq_erro\n"
    "  FROM tavro_pcp.linha_producao lp\n"
    "  JOIN tavro_fis.empresa e ON e.codigo_empresa = lp.codigo_empresa\n"
    "  JOIN tavro_pcp.usuario_linha_producao ulp ON ulp.id_linha_producao = lp.id_linha_producao\n"
    " WHERE lp.codigo_empresa IN (SELECT ep.codigo_empresa FROM tavro.empresas_permitidas ep)\n"
    "   AND lp.ativa = 1\n"
    "   AND lp.utiliza_esteira_automatizada = 1\n"
    "   AND ulp.usuario = trim(session_user)\n"
    "   AND lp.id_linha_producao = CAST(:id_linha_producao AS bigint)");

// A session lock per pre-label; the key space is this table's own.
const QString kSqlReservaPreEtiqueta = QStringLiteral(
    "SELECT pg_try_advisory_lock(hashtextextended('tavro_pcp.pre_etiqueta', CAST(:id_pre_etiqueta AS bigint)))"
    " AS reservada");
// The key expression must stay identical to the one that took the lock, and the call must run in
// the same session, or nothing is released.
const QString kSqlLiberaPreEtiqueta = QStringLiteral(
    "SELECT pg_advisory_unlock(hashtextextended('tavro_pcp.pre_etiqueta', CAST(:id_pre_etiqueta AS bigint)))"
    " AS liberada");

} // namespace consultas

using namespace consultas;

namespace {

const QString kEsteiraAsuan = QStringLiteral("Asuan");

// Pause between two attempts at the lock. With the default wait of 20000 ms this allows at most
// about 800 attempts, fewer once the query time is counted.
constexpr unsigned long kPausaReservaMs = 25;

// Strict base-10 conversion: " 0000012345" gives 12345, while "12A" or an empty text throws.
// Callers test for empty text first.
qint64 inteiro(const QString &texto)
{
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto).toStdString());
    return n;
}

} // namespace

// The comparison is exact, so a lower-case "d" or an empty type also falls through to `atual`.
QString OrigemDoProcesso(const QString &tipoProcesso, const QString &atual)
{
    if (tipoProcesso == QLatin1String("D"))
        return QStringLiteral("P");
    if (tipoProcesso == QLatin1String("E") || tipoProcesso == QLatin1String("M") || tipoProcesso == QLatin1String("I")
        || tipoProcesso == QLatin1String("T"))
        return tipoProcesso;
    return atual;
}

bool ReservaPreEtiqueta(TEstadoItem &item, qint64 idPreEtiqueta, TAmbienteCiclo &ambiente, int esperaMs)
{
    // Session locks stack in PostgreSQL: taking the same one twice would need two unlocks, and
    // LiberaPreEtiqueta sends only one.
    if (item.regras.preEtiquetaReservada == idPreEtiqueta)
        return true;
    // The item remembers a single id, so the old lock must go before a new one is taken.
    LiberaPreEtiqueta(item);
    QElapsedTimer espera;
    espera.start();
    // The lock is tried before the limits are looked at, so even a wait of 0 makes one attempt.
    // Polling, unlike a blocking lock call, lets a stop request end the wait between attempts.
    for (;;) {
        db::Query q;
        q.prepare(kSqlReservaPreEtiqueta);
        q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        q.exec();
        if (q.next() && q.value(QStringLiteral("reservada")).toBool()) {
            item.regras.preEtiquetaReservada = idPreEtiqueta;
            return true;
        }
        if (espera.elapsed() >= esperaMs || ambiente.PararSolicitado())
            return false;
        QThread::msleep(kPausaReservaMs);
    }
}

void LiberaPreEtiqueta(TEstadoItem &item)
{
    const qint64 id = item.regras.preEtiquetaReservada;
    if (id == 0)
        return;
    // Cleared before the query, so a repeated call does nothing even if this one fails.
    item.regras.preEtiquetaReservada = 0;
    try {
        db::Query q;
        q.prepare(kSqlLiberaPreEtiqueta);
        q.bind(QStringLiteral("id_pre_etiqueta"), id);
        q.exec();
    } catch (...) {
        // the session is gone, and its locks with it
    }
}

// Expects item.vERRO to be empty on entry, since step 6 ends the checks on any error found there.
// The reservation is still held on return, after success and after later refusals alike, so the
// caller must release it.
void ValidaPreEtiqueta(TEstadoItem &item, TAmbienteCiclo &ambiente)
{
    TContextoRegras &regras = item.regras;

    // 1.
    const QString produto = item.FRetorno.mid(0, 9).trimmed();
    // Going through a number drops leading zeros: "000012345" becomes "12345" and "000000000"
    // becomes "0", which is refused below.
    item.FCodigoProduto = produto.isEmpty() ? QString() : QString::number(inteiro(produto));
    if (item.FCodigoProduto.isEmpty() || item.FCodigoProduto == QLatin1String("0")) {
        item.vERRO = ERROR_0001;
        return;
    }

    // 2.
    item.FNumeroCaixa = item.FRetorno.mid(9, 10);
    // A reading that ends before position 10 gives an empty text here, not a failure.
    if (item.FNumeroCaixa.isEmpty() || item.FNumeroCaixa == QLatin1String("0000000000")) {
        item.vERRO = ERROR_0001;
        return;
    }
    const qint64 idPreEtiqueta = inteiro(item.FNumeroCaixa);

    // 3. Checked under the reservation, so that a box another station is recording now is seen
    // as used once that station is done.
    if (!ReservaPreEtiqueta(item, idPreEtiqueta, ambiente)) {
        // This refusal shares its code with a box already recorded, so the monitor text is what
        // tells the two apart.
        ambiente.Monitoragem(QStringLiteral("Pré-etiqueta %1 em uso por outra estação").arg(idPreEtiqueta));
        item.vERRO = ERROR_0005;
        return;
    }
    {
        db::Query q;
        q.prepare(kSqlPreEtiquetaUtilizada);
        q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        q.exec();
        if (q.next()) {
            item.vERRO = ERROR_0005;
            return;
        }
    }

    // 4.
    {
        db::Query q;
        q.prepare(kSqlPreEtiqueta);
        q.bind(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        q.exec();
        const bool achou = q.next();
        // Without a row the fields are reset, so nothing from an earlier box stays in the item.
        item.vLinhaProducao = achou ? q.asInteger(QStringLiteral("id_linha_producao")) : 0;
        regras.codigo_empresa_linha = achou ? q.asInteger(QStringLiteral("codigo_empresa")) : 0;
        regras.amostra = achou ? q.asString(QStringLiteral("amostra")) : QString();
        regras.data_coleta_amostra = achou ? q.value(QStringLiteral("data_coleta_amostra")) : QVariant();
        if (!achou) {
            item.vERRO = ERROR_0004;
            return;
        }
    }

    // 5.
    {
        db::Query q;
        q.prepare(kSqlLinhaProducao);
        q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
        q.exec();
        if (!q.next()) {
            // No return here, so that step 6 can still replace this error with ERROR_0018.
            item.vERRO = ERROR_0014;
        } else {
            // The row is kept because step 9 reads the process type and warehouse from it.
            regras.linha = TLinhaDados::DaConsulta(q);
            item.DefineLinhaItem(static_cast<qint32>(regras.linha.Inteiro(QStringLiteral("imprime_etiqueta_erro"))),
                                 regras.linha.Real(QStringLiteral("id_layout_pre_etq_erro")));
        }
    }

    // 6. Runs also after a failed 5: the sample comes first.
    if (regras.amostra == QLatin1String("S") && regras.data_coleta_amostra.isNull())
        item.vERRO = ERROR_0018;
    // Past this point step 5 has succeeded, so regras.linha holds this box's line.
    if (!item.vERRO.isEmpty())
        return;

    // 7.
    item.FTemperatura = item.FRetorno.mid(19, 1);
    item.FTipoLinha = item.FRetorno.mid(20, 1);
    item.FPeso = item.FRetorno.mid(25);
    const qsizetype g = item.FPeso.indexOf(QLatin1Char('g'));
    if (g >= 0)
        item.FPeso.remove(g, 1);
    bool numero = false;
    // The comma is replaced in a copy, leaving FPeso as read. "12345g" gives 12345 and then 12.345
    // kg.
    const double gramas = QString(item.FPeso).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&numero);
    if (!numero) {
        item.Peso_Gravar = 0;
        item.vERRO = ERROR_0002;
        return;
    }
    item.Peso_Gravar = gramas / 1000.0;
    // Written as a negation so that NaN is refused along with zero and negative weights.
    if (!(item.Peso_Gravar > 0)) {
        item.vERRO = ERROR_0002;
        return;
    }

    // 8.
    item.FPecas = item.FRetorno.mid(22, 2);
    if (item.vEsteira == kEsteiraAsuan && (item.FPecas.trimmed().isEmpty() || item.FPecas == QLatin1String("00"))) {
        item.vERRO = ERROR_0010;
        return;
    }

    // 9.
    item.Operacao = regras.linha.Texto(QStringLiteral("tipo_processo"));
    // Keeps the raw type beside the mapped one: for "D", v_origem is "D" and Origem is "P".
    item.v_origem = item.Operacao;
    item.Origem = OrigemDoProcesso(item.Operacao, item.Origem);
    // The warehouse chosen on the screen wins, then the line's, then the order's. A missing or
    // non-numeric screen value converts to 0 and so counts as not chosen.
    const double almoxarifadoProcesso = ambiente.ProcessoTela(QStringLiteral("codigo_almoxarifado")).toDouble();
    if (almoxarifadoProcesso > 0)
        item.codigo_almoxarifado = almoxarifadoProcesso;
    else if (!regras.linha.Nulo(QStringLiteral("codigo_almoxarifado_producao")))
        item.codigo_almoxarifado = regras.linha.Real(QStringLiteral("codigo_almoxarifado_producao"));
    else
        item.codigo_almoxarifado = regras.ordem.Real(QStringLiteral("codigo_almoxarifado"));
    item.producao = false;
    item.reprocessa = false;
    item.reimpressao = false;
    // Looked up only while the item has no value yet; a missing setting counts as 0.
    if (item.utiliza_rendimento.isNull() || item.utiliza_rendimento.toString().isEmpty()) {
        const QVariant valor = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
        item.utiliza_rendimento = valor.isNull() ? QVariant(0) : valor;
    }
}

} // namespace tavro
