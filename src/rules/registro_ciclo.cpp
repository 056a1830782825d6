/*
 * Draws ids from a database sequence and writes or looks up log rows, turning whatever a caller
 * left unset into a null column. Drawing the id is separate from the insert, so a caller can hold
 * the number first and ask about that same row later. GravaProducaoAutomatica joins the two steps
 * and hands back the id. No state is kept here; the one value changed for a caller is the drawn id
 * that IdRegistroCaixa takes and clears.
 */
#include "rules/registro_ciclo.h"

#include "db/query.h"

#include <utility>

namespace tavro {

namespace {

const QString kSqlProximoId = QStringLiteral(
    " select nextval('tavro_pcp.sq_producao_automatica') AS id_producao_automatica");

const QString kSqlInsere = QStringLiteral(R"(INSERT /*Q_InsereProducao_Automatica*/ INTO tavro_pcp.producao_automatica
       (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,
        data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)
VALUES (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,
        LOCALTIMESTAMP(0), session_user, :string_plc, :mensagem_erro, :id_tabela_pcp))");

const QString kSqlExiste = QStringLiteral(
    "SELECT 1 AS existe FROM tavro_pcp.producao_automatica WHERE id_producao_automatica = :id_producao_automatica");

// Column widths of tavro_pcp.producao_automatica.
constexpr int kTamanhoStringPlc = 500;
constexpr int kTamanhoMensagem = 4000;

QVariant inteiro(const std::optional<qint64> &v)
{
    // The null still carries the integer type, so the parameter is bound as a null of the column's
    // kind rather than as an untyped value.
    return v ? QVariant::fromValue(*v) : QVariant(QMetaType::fromType<qint64>());
}

QVariant texto(const QString &v, int tamanho)
{
    return v.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.left(tamanho));
}

} // namespace

std::optional<qint64> InteiroOuVazio(const QVariant &valor)
{
    if (valor.isNull())
        return std::nullopt;
    bool ok = false;
    // Going through text lets numbers and padded strings share one path: " 0000123 " gives 123,
    // while "" and "12,5" fail the conversion and give empty.
    const qint64 n = valor.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QDateTime DataOuVazia(const QVariant &valor)
{
    if (valor.isNull())
        return QDateTime();
    // A plain date has no time of its own, so it becomes the first moment of that day in local
    // time.
    if (valor.typeId() == QMetaType::QDate)
        return valor.toDate().startOfDay();
    if (valor.typeId() == QMetaType::QDateTime)
        return valor.toDateTime();
    return QDateTime();
}

qint64 ProximoIdProducaoAutomatica()
{
    db::Query q;
    q.prepare(kSqlProximoId);
    q.exec();
    q.next();
    return q.asInteger(QStringLiteral("id_producao_automatica"));
}

qint64 IdRegistroCaixa(qint64 &sorteado)
{
    // Takes the number and clears it in one step: with 57 drawn, the first call returns 57 and
    // leaves 0, and a second call draws from the sequence.
    if (const qint64 id = std::exchange(sorteado, 0); id > 0)
        return id;
    return ProximoIdProducaoAutomatica();
}

void InsereProducaoAutomatica(qint64 id, const TRegistroProducaoAutomatica &r)
{
    db::Query q;
    q.prepare(kSqlInsere);
    q.bind(QStringLiteral("id_producao_automatica"), id);
    q.bind(QStringLiteral("id_linha_producao"), inteiro(r.id_linha_producao));
    q.bind(QStringLiteral("id_pre_etiqueta"), inteiro(r.id_pre_etiqueta));
    q.bind(QStringLiteral("id_lote_entrada"), inteiro(r.id_lote_entrada));
    q.bind(QStringLiteral("data_producao"),
           r.data_producao.isValid() ? QVariant(r.data_producao) : QVariant(QMetaType::fromType<QDateTime>()));
    q.bind(QStringLiteral("string_plc"), texto(r.string_plc, kTamanhoStringPlc));
    q.bind(QStringLiteral("mensagem_erro"), texto(r.mensagem_erro, kTamanhoMensagem));
    q.bind(QStringLiteral("id_tabela_pcp"), inteiro(r.id_tabela_pcp));
    q.exec();
}

bool ExisteProducaoAutomatica(qint64 id)
{
    db::Query q;
    q.prepare(kSqlExiste);
    q.bind(QStringLiteral("id_producao_automatica"), id);
    q.exec();
    return q.next();
}

qint64 GravaProducaoAutomatica(const TRegistroProducaoAutomatica &registro)
{
    const qint64 id = ProximoIdProducaoAutomatica();
    InsereProducaoAutomatica(id, registro);
    return id;
}

} // namespace tavro
