/*
 * Holds the named parameter values of a layout's SQL and turns values into bindable types or into
 * text. TParametrosEtiquetaList stores the raw values with their declared types, and
 * ConverteParaTipo later makes them fit, leaning on the text, number and date helpers here.
 * TextoDoValor writes a value in its plain form, while FormataNumero writes a number by a pattern
 * that is first split into sections and then into symbols. Dates pass to and from numbers by one
 * convention, whole days from 30/12/1899 plus a fraction for the time, so DataHoraDeTDateTime and
 * TDateTimeDeDataHora have to change together.
 */
#include "labels/parametros_etiqueta.h"

#include "labels/etiqueta.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tavro::labels {

int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> item)
{
    FItens.push_back(std::move(item));
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString &nome, const QVariant &valor, TTipoDados tipoDados)
{
    auto item = std::make_unique<TParametrosEtiqueta>();
    item->nome = nome;
    item->valor = valor;
    item->tipoDados = tipoDados;
    return Add(std::move(item));
}

// The list keeps ownership, so the pointer must not be deleted and lasts as long as the list.
// Items live on the heap, so a later Add does not move them. An index out of range gives null.
PParametrosEtiqueta TParametrosEtiquetaList::Get(int indice) const
{
    if (indice < 0 || indice >= Count())
        return nullptr;
    return FItens[static_cast<size_t>(indice)].get();
}

// Scans in insertion order, which is what lets an earlier item hide a later one of the same name.
PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString &nome) const
{
    const QString procurado = nome.toUpper();
    for (const auto &item : FItens) {
        if (item->nome.toUpper() == procurado)
            return item.get();
    }
    return nullptr;
}

namespace {

bool ehNumero(const QVariant &valor)
{
    switch (valor.typeId()) {
    // Booleans count as numbers, so true converts to 1 and false to 0.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Texts typed by people or stored by the host use a decimal comma; a dot is accepted too.
bool textoParaReal(const QString &texto, double *valor)
{
    QString t = texto.trimmed();
    bool ok = false;
    *valor = t.toDouble(&ok);
    // The text is tried as it stands before commas are replaced. "12,5" fails at first and then
    // reads as 12.5; "1.234,5" becomes "1.234.5" and is refused, so grouped numbers do not
    // convert.
    if (ok)
        return true;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    *valor = t.toDouble(&ok);
    return ok;
}

bool textoParaDataHora(const QString &texto, QDateTime *dataHora)
{
    const QString t = texto.trimmed();
    // A format has to match the whole text, so a date with a time is not cut down to its date. The
    // slash forms are day first: "05/03/2024" is 5 March. Forms without a time give midnight.
    static const char *const formatos[] = {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy",
                                           "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"};
    for (const char *formato : formatos) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(formato));
        if (d.isValid()) {
            *dataHora = d;
            return true;
        }
    }
    return false;
}

bool paraDataHora(const QVariant &valor, QDateTime *dataHora)
{
    if (valor.typeId() == QMetaType::QDateTime) {
        *dataHora = valor.toDateTime();
        return dataHora->isValid();
    }
    if (valor.typeId() == QMetaType::QDate) {
        *dataHora = valor.toDate().startOfDay();
        return dataHora->isValid();
    }
    // A number is taken as days since 30/12/1899, so 2.5 is 01/01/1900 12:00.
    if (ehNumero(valor)) {
        *dataHora = DataHoraDeTDateTime(valor.toDouble());
        return dataHora->isValid();
    }
    if (valor.typeId() == QMetaType::QString)
        return textoParaDataHora(valor.toString(), dataHora);
    return false;
}

} // namespace

// A case either returns its converted value or breaks out of the switch, and a break means the
// value does not fit: *ok turns false and the result is an invalid QVariant. A null input is a
// success, so callers that need a value must test for null as well as ok.
QVariant ConverteParaTipo(const QVariant &valor, TTipoDados tipo, bool *ok)
{
    *ok = true;
    const bool vazio = !valor.isValid() || valor.isNull();
    switch (tipo) {
    case tdFloat: {
        if (vazio)
            return QVariant(QMetaType::fromType<double>());
        if (ehNumero(valor))
            return valor.toDouble();
        double d = 0;
        if (valor.typeId() == QMetaType::QString && textoParaReal(valor.toString(), &d))
            return d;
        // Tried after the plain number, so that a date can feed a numeric parameter: "01/01/1900
        // 12:00" gives 2.5.
        QDateTime dh;
        if (paraDataHora(valor, &dh))
            return TDateTimeDeDataHora(dh);
        break;
    }
    case tdInteger: {
        if (vazio)
            return QVariant(QMetaType::fromType<int>());
        double d = 0;
        if (ehNumero(valor))
            d = valor.toDouble();
        else if (!(valor.typeId() == QMetaType::QString && textoParaReal(valor.toString(), &d)))
            break;
        // The range is checked before the rounding and the cast, because a double outside int has
        // no defined conversion. Inside it halves go away from zero: 2.5 gives 3 and -2.5 gives
        // -3. Unlike tdFloat, this case does not accept dates.
        if (d < -2147483648.0 || d > 2147483647.0)
            break;
        return static_cast<int>(std::llround(d));
    }
    case tdString: {
        // Layout statements were written for a database that reads an empty text as null.
        const QString texto = vazio ? QString() : valor.typeId() == QMetaType::QString ? valor.toString()
                                                                                       : TextoDoValor(valor);
        if (texto.isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        return texto;
    }
    case tdDate:
    case tdDateTime: {
        if (vazio)
            return QVariant(tipo == tdDate ? QMetaType::fromType<QDate>() : QMetaType::fromType<QDateTime>());
        QDateTime dh;
        if (!paraDataHora(valor, &dh))
            break;
        // tdDate drops the time of day, so 2.75 becomes plain 01/01/1900.
        return tipo == tdDate ? QVariant(dh.date()) : QVariant(dh);
    }
    case tdDesconhecido:
        // With no known type there is nothing to check against, so the value passes through
        // unchanged, null or not.
        return valor;
    }
    *ok = false;
    return QVariant();
}

QString TextoDoValor(const QVariant &valor)
{
    if (!valor.isValid() || valor.isNull())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Up to 15 significant digits, as the host wrote floating point numbers.
        QString texto = QString::number(valor.toDouble(), 'g', 15);
        // The 'g' form switches to an exponent for very small or very large numbers, which an
        // operator should not see. 0.00001 comes out as 1e-05 and is written again as 0,000010,
        // with six fixed decimals.
        if (texto.contains(QLatin1Char('e')))
            texto = QString::number(valor.toDouble(), 'f', 6);
        return texto.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dh = valor.toDateTime();
        // Midnight stands for "no time given", so a date-time at exactly 00:00:00 loses its time
        // in the text.
        if (dh.time() == QTime(0, 0))
            return dh.toString(QStringLiteral("dd/MM/yyyy"));
        return dh.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QTime:
        return valor.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray:
        // One character per byte, with no UTF-8 decoding.
        return QString::fromLatin1(valor.toByteArray());
    default:
        return valor.toString();
    }
}

namespace {

// One element of a number pattern; texto is filled for Literal alone.
struct Simbolo {
    enum Tipo { Literal, Zero, Cerquilha, Ponto, Virgula } tipo;
    QString texto;
};

QList<Simbolo> simbolosDoFormato(const QString &secao)
{
    QList<Simbolo> simbolos;
    for (qsizetype i = 0; i < secao.size(); ++i) {
        const QChar c = secao.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype fim = secao.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the section as literal text. Setting i
            // to the closing quote lets the loop step past it.
            const qsizetype ate = fim < 0 ? secao.size() : fim;
            simbolos.append({Simbolo::Literal, secao.mid(i + 1, ate - i - 1)});
            i = ate;
        } else if (c == u'0') {
            simbolos.append({Simbolo::Zero, QString()});
        } else if (c == u'#') {
            simbolos.append({Simbolo::Cerquilha, QString()});
        } else if (c == u'.') {
            simbolos.append({Simbolo::Ponto, QString()});
        } else if (c == u',') {
            simbolos.append({Simbolo::Virgula, QString()});
        } else {
            simbolos.append({Simbolo::Literal, QString(c)});
        }
    }
    return simbolos;
}

// Splits at ';' outside quotes.
QStringList secoesDoFormato(const QString &formato)
{
    // The quotes stay in the sections because simbolosDoFormato still needs them to find literals.
    // The last section is added even when empty, so the list has at least one entry and at(0) is
    // valid.
    QStringList secoes;
    QString atual;
    QChar aspa;
    for (const QChar c : formato) {
        if (!aspa.isNull()) {
            if (c == aspa)
                aspa = QChar();
        } else if (c == u'\'' || c == u'"') {
            aspa = c;
        } else if (c == u';') {
            secoes.append(atual);
            atual.clear();
            continue;
        }
        atual += c;
    }
    secoes.append(atual);
    return secoes;
}

} // namespace

// Works on the absolute value and adds the sign last. "#,##0.00" with 1234.5 gives the digits
// 1234.50; the integer part is grouped to 1.234 and the decimals follow the comma, giving
// 1.234,50.
QString FormataNumero(const QString &formato, double valor)
{
    const QStringList secoes = secoesDoFormato(formato);
    const bool negativo = valor < 0;
    // An empty second section does not count, so "0;" with -5 falls back to the first section and
    // a minus. A filled one replaces the minus with its own signs: "0;(0)" with -5 gives (5).
    const bool secaoNegativa = negativo && secoes.size() > 1 && !secoes.at(1).isEmpty();
    const QList<Simbolo> simbolos = simbolosDoFormato(secaoNegativa ? secoes.at(1) : secoes.at(0));

    qsizetype ponto = -1;
    bool agrupa = false;
    int casasDecimais = 0;
    int lugaresInteiros = 0;
    int minimoInteiros = 0;
    for (qsizetype i = 0; i < simbolos.size(); ++i) {
        const auto t = simbolos.at(i).tipo;
        if (t == Simbolo::Ponto && ponto < 0)
            ponto = i;
        else if (t == Simbolo::Virgula && ponto < 0)
            agrupa = true;
        else if (t == Simbolo::Zero || t == Simbolo::Cerquilha) {
            if (ponto < 0) {
                ++lugaresInteiros;
                // An optional place to the right of a '0' is mandatory too, so "0##" pads to three
                // digits while "##0" pads to one.
                if (t == Simbolo::Zero || minimoInteiros > 0)
                    ++minimoInteiros;
            } else {
                ++casasDecimais;
            }
        }
    }

    // Rounded half away from zero to the pattern's decimal places.
    const QString digitos = QString::number(std::fabs(valor), 'f', casasDecimais);
    QString inteiros = casasDecimais > 0 ? digitos.section(QLatin1Char('.'), 0, 0) : digitos;
    QString fracao = casasDecimais > 0 ? digitos.section(QLatin1Char('.'), 1, 1) : QString();
    // A lone zero is dropped so that '#' can print nothing; the padding below restores it where
    // the pattern has a '0'.
    if (inteiros == QLatin1String("0"))
        inteiros.clear();
    // Padding comes before grouping so that the added zeros are grouped as well: "0,000" with 5
    // gives 0.005.
    while (inteiros.size() < minimoInteiros)
        inteiros.prepend(QLatin1Char('0'));
    if (agrupa) {
        // Inserting from the right keeps the remaining positions valid: 1234567 becomes 1234.567
        // and then 1.234.567.
        for (qsizetype i = inteiros.size() - 3; i > 0; i -= 3)
            inteiros.insert(i, QLatin1Char('.'));
    }

    // The integer places are filled from the right; digits left over go before the first place.
    const qsizetype fimInteiros = ponto < 0 ? simbolos.size() : ponto;
    QStringList partes(fimInteiros);
    qsizetype primeiroLugar = -1;
    for (qsizetype i = fimInteiros - 1; i >= 0; --i) {
        const Simbolo &s = simbolos.at(i);
        if (s.tipo == Simbolo::Literal) {
            partes[i] = s.texto;
        } else if (s.tipo == Simbolo::Zero || s.tipo == Simbolo::Cerquilha) {
            primeiroLugar = i;
            // Without grouping each place takes one digit, so literals stay between them: "00-00"
            // with 1234 gives 12-34, and with 12345 gives 123-45. With grouping the places stay
            // empty here and the whole grouped text goes to the first place afterwards.
            if (!agrupa && !inteiros.isEmpty()) {
                partes[i] = inteiros.right(1);
                inteiros.chop(1);
            }
        }
    }
    if (primeiroLugar >= 0 && !inteiros.isEmpty())
        partes[primeiroLugar] = inteiros + partes[primeiroLugar];
    QString texto = partes.join(QString());

    if (ponto >= 0) {
        // trailing optional places drop their zeros
        int manter = casasDecimais;
        int lugar = casasDecimais;
        // Walks back from the end and stops at a '0' place or a digit other than zero. "0.0#" with
        // 1.5 starts from the decimals 50, drops the last one and gives 1,5.
        for (qsizetype i = simbolos.size() - 1; i > ponto && manter > 0; --i) {
            const auto t = simbolos.at(i).tipo;
            if (t == Simbolo::Zero)
                break;
            if (t == Simbolo::Cerquilha) {
                if (fracao.at(lugar - 1) != u'0')
                    break;
                --manter;
                --lugar;
            }
        }
        QString decimal;
        int usados = 0;
        for (qsizetype i = ponto + 1; i < simbolos.size(); ++i) {
            const Simbolo &s = simbolos.at(i);
            if (s.tipo == Simbolo::Literal)
                decimal += s.texto;
            else if (s.tipo == Simbolo::Zero || s.tipo == Simbolo::Cerquilha) {
                if (usados < manter)
                    decimal += fracao.at(usados);
                ++usados;
            }
        }
        // The comma goes away with the last decimal: "0.##" with 2 gives 2.
        texto += (manter > 0 ? QStringLiteral(",") : QString()) + decimal;
    }
    // A value rounded to nothing gets no minus: -0.001 with "0.00" prints 0,00.
    const bool temDigitoNaoZero = std::any_of(texto.cbegin(), texto.cend(),
                                              [](QChar c) { return c.isDigit() && c != u'0'; });
    if (negativo && !secaoNegativa && temDigitoNaoZero)
        texto.prepend(QLatin1Char('-'));
    return texto;
}

QDateTime DataHoraDeTDateTime(TDateTime valor)
{
    static const QDate origem(1899, 12, 30);
    // The whole part counts days; the fraction is the time of day, also for negative values.
    const double inteiro = std::trunc(valor);
    // For -1.25 the whole part is -1 and the time is a quarter of a day forward, so the result is
    // 29/12/1899 06:00.
    qint64 ms = std::llround(std::fabs(valor - inteiro) * 86400000.0);
    // A fraction just under 1 can round up to a full day, which QTime would wrap to 00:00 of the
    // same date; the last millisecond of the day is used instead.
    if (ms >= 86400000)
        ms = 86399999;
    return QDateTime(origem.addDays(static_cast<qint64>(inteiro)), QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

TDateTime TDateTimeDeDataHora(const QDateTime &dataHora)
{
    static const QDate origem(1899, 12, 30);
    // An invalid date-time gives 0, the same number as 30/12/1899 00:00, so callers that must tell
    // them apart check validity first.
    if (!dataHora.isValid())
        return 0;
    const double dias = static_cast<double>(origem.daysTo(dataHora.date()));
    const double fracao = dataHora.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the origin the time is subtracted, to mirror DataHoraDeTDateTime: 29/12/1899 06:00 is
    // -1 - 0.25 = -1.25.
    return dias >= 0 ? dias + fracao : dias - fracao;
}

} // namespace tavro::labels
