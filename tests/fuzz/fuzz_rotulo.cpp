// libFuzzer target: label rendering from layout text. The input is split at the first two
// 0x00 bytes into a date format of a field-definition field, a ZPL template and a column name;
// the first byte picks the layout's language. Checked: the field's SQL expression keeps every
// literal and identifier closed (the format can never change the statement), and the ZPL merge
// reports only placeholders that no column fills.

#include "labels/campo_layout.h"
#include "labels/etiqueta_zpl.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>

#include <cstdint>
#include <cstdlib>

namespace {

// Quotes outside a literal must pair up: '...' and "..." with doubled quotes inside.
bool closed(const QString &sql)
{
    QChar open;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (open.isNull()) {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                open = c;
        } else if (c == open) {
            if (i + 1 < sql.size() && sql.at(i + 1) == open)
                ++i;
            else
                open = QChar();
        }
    }
    return open.isNull();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int idioma = data[0] % 4;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1)).split('\0');
    const QString format = QString::fromUtf8(parts.value(0));
    const QString model = QString::fromUtf8(parts.value(1));
    const QString column = QString::fromUtf8(parts.value(2)).left(40);

    QSqlRecord record;
    QSqlField day(QStringLiteral("DIA"), QMetaType(QMetaType::QDateTime));
    day.setValue(QDateTime(QDate(2024, 2, 15), QTime(10, 30)));
    record.append(day);
    if (!column.isEmpty() && column.compare(QStringLiteral("DIA"), Qt::CaseInsensitive) != 0) {
        QSqlField other(column, QMetaType(QMetaType::QString));
        other.setValue(QStringLiteral("<<DIA>>"));
        record.append(other);
    }

    tavro::labels::TCampoLayout field;
    field.FIXO = data[0] & 4 ? 1 : 0;
    field.TIPO = QStringLiteral("V");
    field.CONTEUDO = QStringLiteral("dia");
    field.FORMATO = format;
    field.TAMANHO = 12;
    field.ELIMINA_ESPACO_VAZIO = data[0] & 8 ? 1 : 0;
    field.ORDEM_REGISTRO = 1;
    bool unicode = false;
    const QString expression = tavro::labels::MontaCampoLayout(field, record, unicode, idioma);
    if (!closed(expression))
        std::abort();

    QStringList unfilled;
    const QString merged = tavro::labels::MesclaModeloZPL(model, record, &unfilled);
    // the row's values never add a command character to the template's own
    if (merged.count(QLatin1Char('^')) > model.count(QLatin1Char('^'))
        || merged.count(QLatin1Char('~')) > model.count(QLatin1Char('~')))
        std::abort();
    for (const QString &placeholder : unfilled) {
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            if (placeholder.compare(QStringLiteral("<<") + name + QStringLiteral(">>"), Qt::CaseInsensitive) == 0)
                std::abort();
        }
    }
    return 0;
}
