#pragma once

// One row of a query kept as values, so that a later step (or the next item) can read it after
// the query is gone. Columns are matched without regard to case; a missing column reads as null.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

namespace tavro {

namespace db {
class Query;
}

class TLinhaDados {
public:
    TLinhaDados() = default;
    // The query's current row.
    static TLinhaDados DaConsulta(const db::Query &query);

    bool Vazia() const { return FValores.isEmpty(); }
    QVariant Valor(const QString &coluna) const;
    bool Nulo(const QString &coluna) const { return Valor(coluna).isNull(); }
    // Null-converting reads: empty text, 0, invalid date-time.
    QString Texto(const QString &coluna) const;
    double Real(const QString &coluna) const;
    qint64 Inteiro(const QString &coluna) const;
    QDateTime DataHora(const QString &coluna) const;
    void Define(const QString &coluna, const QVariant &valor);

private:
    QHash<QString, QVariant> FValores; // key: column name in lower case
};

} // namespace tavro
