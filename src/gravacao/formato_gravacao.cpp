/*
 * Converts line-recording entries to single text lines and back, without touching a file itself. A
 * record is six fields separated by blanks, the data last, so the writer escapes the text and the
 * reader cuts five fields at blanks and unescapes the rest. A header line pairs the monotonic
 * clock with the wall clock, and its leading '#' makes the record reader turn it down. Another
 * pair of functions packs keys and values into one text. No changing state is shared; a reader
 * that returns false may leave its outputs partly filled.
 */
#include "gravacao/formato_gravacao.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <ctime>

namespace tavro::gravacao {

namespace {

constexpr char kCabecalho[] = "# gravacao-linha 1 ";
// Marks left readable in a value. Blank, '=' and '%' are not among them, so they come out
// percent-encoded and cannot confuse the splitting in InterpretaCampos.
const QByteArray kMarcasLivres = QByteArrayLiteral("-_.:/()[],+*'!@");

int valorHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The next blank-separated field from `pos`; false at the end of the line.
bool proximoCampo(const QByteArray &linha, qsizetype &pos, QByteArray &campo)
{
    const qsizetype fim = linha.indexOf(' ', pos);
    if (fim < 0)
        return false;
    campo = linha.mid(pos, fim - pos);
    pos = fim + 1;
    // Two blanks in a row give an empty field, which counts as malformed; `pos` has already moved
    // past it by then.
    return !campo.isEmpty();
}

bool inteiro(const QByteArray &texto, qint64 &valor)
{
    bool ok = false;
    valor = texto.toLongLong(&ok);
    return ok;
}

} // namespace

QByteArray EscapaTexto(const QString &texto)
{
    QByteArray saida;
    saida.reserve(texto.size() + 8);
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            saida += "\\\\";
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0xFF)) {
            saida += "\\x";
            saida += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else if (u > 0xFF) {
            saida += "\\u{" + QByteArray::number(u, 16).toUpper() + '}';
        } else {
            saida += char(u);
        }
    }
    return saida;
}

bool DesescapaTexto(const QByteArray &escapado, QString &texto)
{
    texto.clear();
    texto.reserve(escapado.size());
    for (qsizetype i = 0; i < escapado.size(); ++i) {
        const char c = escapado[i];
        if (c != '\\') {
            // the file holds ASCII only; anything else was not written here, but is kept as read
            texto += QChar(uchar(c));
            continue;
        }
        if (i + 1 >= escapado.size())
            return false;
        const char d = escapado[i + 1];
        if (d == '\\') {
            texto += QLatin1Char('\\');
            ++i;
        } else if (d == 'x') {
            if (i + 3 >= escapado.size())
                return false;
            const int a = valorHex(escapado[i + 2]);
            const int b = valorHex(escapado[i + 3]);
            if (a < 0 || b < 0)
                return false;
            texto += QChar(char16_t(a * 16 + b));
            // `i` stands on the backslash of `\x09`; adding 3 puts it on the last digit, and the
            // loop's own step moves beyond it.
            i += 3;
        } else if (d == 'u' && i + 2 < escapado.size() && escapado[i + 2] == '{') {
            const qsizetype fecha = escapado.indexOf('}', i + 3);
            // One to four digits are accepted, so the value built below always fits one 16-bit
            // unit.
            if (fecha < 0 || fecha - (i + 3) < 1 || fecha - (i + 3) > 4)
                return false;
            char16_t u = 0;
            for (qsizetype k = i + 3; k < fecha; ++k) {
                const int h = valorHex(escapado[k]);
                if (h < 0)
                    return false;
                u = char16_t(u * 16 + h);
            }
            texto += QChar(u);
            i = fecha;
        } else {
            return false;
        }
    }
    return true;
}

QByteArray FormataRegistro(const TRegistroGravado &r)
{
    QByteArray linha;
    linha.reserve(48 + r.dados.size());
    linha += QByteArray::number(r.tempoUs);
    linha += ' ';
    // a station name with a blank (or nothing) must not shift the fields
    const QByteArray estacao = EscapaTexto(r.estacao).replace(' ', "\\x20");
    // proximoCampo refuses an empty field, hence the "-" for a station without a name.
    linha += estacao.isEmpty() ? QByteArrayLiteral("-") : estacao;
    linha += ' ';
    linha += QByteArray::number(r.linha);
    linha += ' ';
    linha += QByteArray::number(r.caixa);
    linha += ' ';
    // The kind goes out unescaped, so it must hold no blank and no line break.
    linha += r.tipo;
    linha += ' ';
    linha += EscapaTexto(r.dados);
    linha += '\n';
    return linha;
}

bool InterpretaRegistro(const QByteArray &linhaLida, TRegistroGravado &r)
{
    QByteArray linha = linhaLida;
    if (linha.endsWith('\n'))
        linha.chop(1);
    if (linha.isEmpty() || linha.startsWith('#'))
        return false;
    qsizetype pos = 0;
    QByteArray campo;
    qint64 valor = 0;
    if (!proximoCampo(linha, pos, campo) || !inteiro(campo, valor))
        return false;
    r.tempoUs = valor;
    if (!proximoCampo(linha, pos, campo))
        return false;
    if (campo == "-")
        r.estacao.clear();
    else if (!DesescapaTexto(campo, r.estacao))
        return false;
    if (!proximoCampo(linha, pos, campo) || !inteiro(campo, valor))
        return false;
    r.linha = valor;
    // The number is parsed as signed, so the boxes accepted run from 0 to 2^63-1.
    if (!proximoCampo(linha, pos, campo) || !inteiro(campo, valor) || valor < 0)
        return false;
    r.caixa = quint64(valor);
    if (!proximoCampo(linha, pos, campo))
        return false;
    r.tipo = campo;
    return DesescapaTexto(linha.mid(pos), r.dados);
}

QString FormataCampos(const TCampos &campos)
{
    QString saida;
    for (const auto &[chave, valor] : campos) {
        if (!saida.isEmpty())
            saida += QLatin1Char(' ');
        // The key is written as it is and must hold no blank or '='. Key `tag` with value `a b`
        // gives `tag=a%20b`.
        saida += chave + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(valor, kMarcasLivres));
    }
    return saida;
}

bool InterpretaCampos(const QString &texto, TCampos &campos)
{
    campos.clear();
    for (const QString &parte : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype igual = parte.indexOf(QLatin1Char('='));
        // -1 means there is no '=', 0 means an empty key; an empty value after the '=' is
        // accepted.
        if (igual <= 0)
            return false;
        campos.append({parte.left(igual), QString::fromUtf8(QByteArray::fromPercentEncoding(parte.mid(igual + 1).toLatin1()))});
    }
    return true;
}

// With a repeated key the first one wins, and an absent key cannot be told from one with an empty
// value.
QString Campo(const TCampos &campos, const QString &chave)
{
    for (const auto &[k, v] : campos)
        if (k == chave)
            return v;
    return QString();
}

QByteArray FormataCabecalho(qint64 tempoUs, qint64 msDesdeEpoca, int fusoSegundos)
{
    // The offset shapes only the readable `hora`: -10800 shows local time ending in -03:00, while
    // `ms` stays counted from the UTC epoch.
    const QDateTime hora = QDateTime::fromMSecsSinceEpoch(msDesdeEpoca, Qt::OffsetFromUTC, fusoSegundos);
    return kCabecalho + QByteArrayLiteral("relogio=") + QByteArray::number(tempoUs) + " ms=" + QByteArray::number(msDesdeEpoca)
        + " hora=" + hora.toString(Qt::ISODateWithMs).toLatin1() + '\n';
}

bool InterpretaCabecalho(const QByteArray &linha, qint64 &tempoUs, qint64 &msDesdeEpoca)
{
    if (!linha.startsWith(kCabecalho))
        return false;
    bool temRelogio = false;
    bool temMs = false;
    // sizeof counts the terminating zero, hence the - 1. Parts with other names, `hora` among
    // them, are passed over.
    for (const QByteArray &parte : linha.trimmed().mid(qsizetype(sizeof kCabecalho) - 1).split(' ')) {
        if (parte.startsWith("relogio="))
            temRelogio = inteiro(parte.mid(8), tempoUs);
        else if (parte.startsWith("ms="))
            temMs = inteiro(parte.mid(3), msDesdeEpoca);
    }
    return temRelogio && temMs;
}

qint64 RelogioMonotonicoUs()
{
    timespec agora{};
    clock_gettime(CLOCK_MONOTONIC, &agora);
    // Whole microseconds, the rest cut off: 2 s and 345678900 ns give 2345678.
    return qint64(agora.tv_sec) * 1000000 + agora.tv_nsec / 1000;
}

} // namespace tavro::gravacao
