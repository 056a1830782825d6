/*
 * Decides whether a controller's text announces a new box, and turns a fixed-layout message into
 * either an item string or a refusal text. LeMensagemAplipack cuts the fields by position and
 * stops at the first that does not fit, so its caller must see vERRO empty before passing the
 * result to MontaItemAplipack, which checks nothing itself. No state is kept here: the last
 * message taken comes in as a parameter.
 */
#include "production/mensagem_controlador.h"

#include "production/aquisicao.h"
#include "rules/codigos_erro.h"

namespace tavro {

namespace {

bool soDigitos(const QString &texto)
{
    if (texto.isEmpty())
        return false;
    for (const QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Kilograms as the controller writes them: an optional sign, digits with at most one "." or ","
// as the decimal point, blanks around. No exponent, no grouping.
bool quilos(const QString &campo, double &valor)
{
    QString t = campo.trimmed();
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        t.remove(0, 1);
    int digitos = 0;
    int separadores = 0;
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digitos;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            ++separadores;
        else
            return false;
    }
    if (digitos == 0 || separadores > 1)
        return false;
    bool ok = false;
    // The sign was cut only from the copy being checked; the conversion reads the field again with
    // its sign. The C locale takes "." alone as decimal point, hence the swap: "+1,50" gives 1.5.
    valor = QLocale::c().toDouble(campo.trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok;
}

} // namespace

bool MensagemNova(const QString &recebido, const QString &vControleValor)
{
    const QString mensagem = recebido.trimmed();
    return !mensagem.isEmpty() && mensagem != vControleValor;
}

TMensagemAplipack LeMensagemAplipack(const QString &mensagem, const QLocale &formato)
{
    TMensagemAplipack m;
    const QString erroLeiaute = ErroTamanhoCodigo(TextoSeguro(mensagem));
    if (mensagem.size() < 25) {
        m.vERRO = erroLeiaute;
        return m;
    }
    // mid counts from 0 and the layout from 1, so mid(2, 7) is positions 3-9. The length check
    // above guarantees that this and the later cuts come out at full width.
    m.idAlfa = mensagem.mid(2, 7);
    const QString codigo = m.idAlfa.trimmed();
    if (codigo.isEmpty() || codigo.count(QLatin1Char('0')) == codigo.size()) {
        m.vERRO = ERROR_0001;
        return m;
    }
    if (TemCaractereProibido(m.idAlfa)) {
        m.vERRO = erroLeiaute;
        return m;
    }

    double kg = 0;
    if (!quilos(mensagem.mid(20, 5), kg)) {
        m.vERRO = ERROR_0002;
        return m;
    }
    QLocale semGrupos = formato;
    semGrupos.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits round off the binary noise of the multiplication, and 'g' drops
    // trailing zeros: "12,50" becomes 12500, without a group separator.
    m.gramas = semGrupos.toString(kg * 1000, 'g', 15);

    const QString produto = mensagem.mid(10, 6).trimmed();
    if (!soDigitos(produto)) {
        m.vERRO = erroLeiaute;
        return m;
    }
    // Going through a number strips the leading zeros, "000123" to "123"; six digits at most
    // cannot overflow.
    m.codigoProduto = QString::number(produto.toLongLong());

    m.pecas = mensagem.mid(16, 3);
    if (m.pecas.size() != 3 || !soDigitos(m.pecas)) {
        m.vERRO = ERROR_0010;
        return m;
    }
    return m;
}

QString MontaItemAplipack(const TMensagemAplipack &mensagem, qint64 idPreEtiqueta)
{
    // Product "123", id 4567, pieces "010" and grams "12500" give
    // "0000001230000004567R1010%12500g". The padding only lengthens: a longer id is kept whole.
    return mensagem.codigoProduto.rightJustified(9, QLatin1Char('0'))
           + QString::number(idPreEtiqueta).rightJustified(10, QLatin1Char('0')) + QStringLiteral("R1") + mensagem.pecas
           + QLatin1Char('%') + mensagem.gramas + QLatin1Char('g');
}

QString ErroMensagemTorfresma(const QString &mensagem)
{
    return TemCaractereProibido(mensagem) ? ErroTamanhoCodigo(TextoSeguro(mensagem)) : QString();
}

} // namespace tavro
