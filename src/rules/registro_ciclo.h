#pragma once

// The cycle log: one row of tavro_pcp.producao_automatica per recorded box, per refused box and
// per cycle failure. The screen's grid and the error reports read these rows.
//
// Threads: any thread; the statements run on the calling thread's connection of "Data_Base".

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavro {

// The message of a recorded box's row.
inline const QString kMensagemLoteEntrada = QStringLiteral("Gerado Lote Entrada");

// One log row. Every column a row does not give is stored null: an empty optional, an invalid
// date or an empty text. Nothing is carried over from an earlier row.
struct TRegistroProducaoAutomatica {
    std::optional<qint64> id_linha_producao;
    std::optional<qint64> id_pre_etiqueta;
    std::optional<qint64> id_lote_entrada;
    QDateTime data_producao;
    QString string_plc;
    QString mensagem_erro;
    std::optional<qint64> id_tabela_pcp;
};

// A column value given as text or number ("0000123" or 123): its integer, or empty when the value
// is empty or not an integer.
std::optional<qint64> InteiroOuVazio(const QVariant &valor);
// A date or date-time value; invalid (stored null) when it is null or not a date.
QDateTime DataOuVazia(const QVariant &valor);

// The next row id, from tavro_pcp.sq_producao_automatica.
qint64 ProximoIdProducaoAutomatica();
// The id for a box's first log row: the one its acquisition drew with its look-ups (`sorteado`,
// then set to 0, so the box's later rows get ids of their own), else the next one.
qint64 IdRegistroCaixa(qint64 &sorteado);

// Inserts the row under `id`; the creation time (server time) and the database user are the
// statement's own. Texts longer than their columns are cut to fit, so an overlong code read from
// a reader cannot make the row itself fail. Database errors raise db::DatabaseError.
void InsereProducaoAutomatica(qint64 id, const TRegistroProducaoAutomatica &registro);

// Whether the row with this id exists: a retry after a lost connection looks before it writes a
// row again, and learns so whether the transaction that wrote it committed. Database errors raise.
bool ExisteProducaoAutomatica(qint64 id);

// Both: a new id and the row. Returns the id.
qint64 GravaProducaoAutomatica(const TRegistroProducaoAutomatica &registro);

} // namespace tavro
