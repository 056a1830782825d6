/*
 * Runs one fixed statement and serves its rows from memory under a mutex. Parameters are collected
 * first; opening copies them, fetches the rows and puts them in place in one step; the readers
 * then look only at that kept list and never go back to the database. The statement text and the
 * alias are not changed after construction, which is why opening reads them without the lock.
 */
#include "labels/conjunto_dados.h"

#include "db/query.h"

namespace tavro::labels {

TConjuntoDados::TConjuntoDados(QString sql, QString alias, QObject *parent)
    : QObject(parent)
    , FSql(std::move(sql))
    , FAlias(std::move(alias))
{
}

// A name given again replaces its value in place. The new value counts from the next opening.
void TConjuntoDados::DefineParametro(const QString &nome, const QVariant &valor)
{
    std::lock_guard trava(FMutex);
    for (auto &p : FParametros) {
        if (p.first == nome) {
            p.second = valor;
            return;
        }
    }
    FParametros.append({nome, valor});
}

void TConjuntoDados::Abre()
{
    QList<QPair<QString, QVariant>> parametros;
    {
        std::lock_guard trava(FMutex);
        parametros = FParametros;
        // Dropped before the statement runs, so a failing statement leaves the set closed and
        // empty, not showing rows of the earlier opening.
        FRegistros.clear();
        FAtivo = false;
        FAtual = -1;
    }
    // The statement runs without the lock held: a slow query must not block readers.
    QList<QSqlRecord> registros;
    db::Query q(FAlias);
    q.prepare(FSql);
    for (const auto &p : parametros)
        q.bind(p.first, p.second);
    q.exec();
    while (q.next()) {
        registros.append(q.record()); // positioned on a row: the record carries its values
    }
    {
        std::lock_guard trava(FMutex);
        FRegistros = std::move(registros);
        FAtivo = true;
        FAtual = FRegistros.isEmpty() ? -1 : 0;
    }
    // Emitted with the lock released: a directly connected slot that reads the set would otherwise
    // block on the same mutex.
    Q_EMIT Reaberto();
}

void TConjuntoDados::Fecha()
{
    std::lock_guard trava(FMutex);
    FRegistros.clear();
    FAtivo = false;
    FAtual = -1;
}

bool TConjuntoDados::Ativo() const
{
    std::lock_guard trava(FMutex);
    return FAtivo;
}

int TConjuntoDados::QuantidadeRegistros() const
{
    std::lock_guard trava(FMutex);
    return static_cast<int>(FRegistros.size());
}

QVariant TConjuntoDados::Valor(int registro, const QString &campo) const
{
    std::lock_guard trava(FMutex);
    if (registro < 0 || registro >= FRegistros.size())
        return QVariant();
    const QSqlRecord &r = FRegistros.at(registro);
    const int indice = r.indexOf(campo); // without regard to case
    return indice < 0 ? QVariant() : r.value(indice);
}

QVariant TConjuntoDados::ValorAtual(const QString &campo) const
{
    // The lock ends before Valor takes it again, as std::mutex is not recursive.
    int atual;
    {
        std::lock_guard trava(FMutex);
        atual = FAtual;
    }
    return Valor(atual, campo);
}

bool TConjuntoDados::Localiza(const QString &campo, const QVariant &valor)
{
    std::lock_guard trava(FMutex);
    const QString procurado = valor.toString();
    for (int i = 0; i < FRegistros.size(); ++i) {
        const QSqlRecord &r = FRegistros.at(i);
        const int indice = r.indexOf(campo);
        // Without a match the current row stays where it was.
        if (indice >= 0 && r.value(indice).toString() == procurado) {
            FAtual = i;
            return true;
        }
    }
    return false;
}

} // namespace tavro::labels
