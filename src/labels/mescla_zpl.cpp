#include "labels/etiqueta_zpl.h"

#include "db/u_tavro.h"
#include "labels/parametros_etiqueta.h"

#include <QHash>
#include <QRegularExpression>

// The merge of a ZPL template with one result row, apart from the printing so that it can be
// exercised alone (benchmark, fuzzing).

namespace tavro::labels {

namespace {

// A merged value is data, never a printer command: the pre-label's fields, a PLC tag or a
// controller's text reach the row, and a "^" or "~" there would start a command of the printer's
// own (a new format, a stored setting, a downloaded graphic). Both become a blank; the template's
// own commands stay as written.
QString inerte(QString valor)
{
    for (QChar &c : valor)
        if (c == QLatin1Char('^') || c == QLatin1Char('~'))
            c = QLatin1Char(' ');
    return valor;
}

} // namespace

QString MesclaModeloZPL(const QString &modelo, const QSqlRecord &registro, QStringList *naoPreenchidos)
{
    // Column names as PostgreSQL gives them: an unquoted alias comes back in lower case.
    QHash<QString, int> colunas;
    for (int i = registro.count() - 1; i >= 0; --i)
        colunas.insert(registro.fieldName(i).toLower(), i);

    static const QRegularExpression marcador(QStringLiteral("<<(UNICODE )?([^<>\\r\\n]+)>>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString texto;
    qsizetype inicio = 0;
    // One pass over the template: a value is never read as template text.
    for (auto it = marcador.globalMatch(modelo); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        texto += QStringView(modelo).mid(inicio, m.capturedStart() - inicio);
        inicio = m.capturedEnd();
        const auto coluna = colunas.constFind(m.captured(2).toLower());
        if (coluna == colunas.cend()) {
            if (naoPreenchidos && !naoPreenchidos->contains(m.captured(0)))
                naoPreenchidos->append(m.captured(0));
            texto += m.captured(0);
            continue;
        }
        const QVariant v = registro.value(*coluna);
        const QString valor = v.isNull() ? QString() : TextoDoValor(v);
        texto += inerte(m.capturedLength(1) > 0 ? HexParaTexto(valor) : valor);
    }
    texto += QStringView(modelo).mid(inicio);
    return texto;
}

} // namespace tavro::labels
