/*
 * Copies a query's current row into a hash keyed by lower-cased column name and converts the
 * values when they are read. The key is lowered both on writing and in Valor, which the typed
 * reads go through, so column names match in any case.
 */
#include "rules/linha_dados.h"

#include "db/query.h"

#include <QSqlRecord>

namespace tavro {

TLinhaDados TLinhaDados::DaConsulta(const db::Query &query)
{
    TLinhaDados linha;
    const QSqlRecord registro = query.record();
    for (int i = 0; i < registro.count(); ++i)
        linha.FValores.insert(registro.fieldName(i).toLower(), registro.value(i));
    return linha;
}

QVariant TLinhaDados::Valor(const QString &coluna) const
{
    return FValores.value(coluna.toLower());
}

QString TLinhaDados::Texto(const QString &coluna) const
{
    const QVariant v = Valor(coluna);
    return v.isNull() ? QString() : v.toString();
}

double TLinhaDados::Real(const QString &coluna) const
{
    const QVariant v = Valor(coluna);
    return v.isNull() ? 0.0 : v.toDouble();
}

qint64 TLinhaDados::Inteiro(const QString &coluna) const
{
    const QVariant v = Valor(coluna);
    if (v.isNull())
        return 0;
    // Halves round away from zero, so 2.5 gives 3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    bool inteiro = false;
    const qint64 n = v.toLongLong(&inteiro);
    // numeric columns may arrive as texts with decimals
    return inteiro ? n : qRound64(v.toDouble());
}

QDateTime TLinhaDados::DataHora(const QString &coluna) const
{
    const QVariant v = Valor(coluna);
    if (v.isNull())
        return QDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

void TLinhaDados::Define(const QString &coluna, const QVariant &valor)
{
    FValores.insert(coluna.toLower(), valor);
}

} // namespace tavro
