#include "ui/tnumedit.h"

#include "ui/ganchos.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>

namespace tavro::ui {

namespace {

constexpr QChar kBackspace = QChar(0x08);

// True while one control takes the focus back after an out-of-range exit; another control
// losing the focus meanwhile does not fight for it.
bool gRetomandoFoco = false;

bool ehDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetValue(0);
}

QString TNumEdit::separadorDecimal() const
{
    return locale().decimalPoint();
}

double TNumEdit::TextoParaValor(const QString &texto, const QString &separadorDecimal)
{
    QString digitos = QStringLiteral("0");
    bool temSeparador = false;
    for (qsizetype i = 0; i < texto.size();) {
        const QChar c = texto.at(i);
        if (ehDigito(c)) {
            digitos += c;
        } else if (!temSeparador && !separadorDecimal.isEmpty()
                   && QStringView(texto).mid(i, separadorDecimal.size()) == separadorDecimal) {
            digitos += QLatin1Char('.');
            temSeparador = true;
            i += separadorDecimal.size();
            continue;
        }
        ++i;
    }
    double valor = digitos.toDouble(); // C notation: the separator was turned into '.'
    if (digitos != QLatin1String("0") && texto.startsWith(QLatin1Char('-')))
        valor = -valor;
    return valor;
}

double TNumEdit::Value() const
{
    return TextoParaValor(text(), separadorDecimal());
}

QString TNumEdit::textoFixo(double valor) const
{
    QLocale l = locale();
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(valor, 'f', FDecimals);
}

QString TNumEdit::TextoExibicao() const
{
    if (!FShowSeparator)
        return textoFixo(Value());
    QLocale l = locale();
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(Value(), 'f', FDecimals);
}

void TNumEdit::SetValue(double valor)
{
    setText(textoFixo(valor));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::SetDecimals(int decimais)
{
    const double valor = Value();
    FDecimals = static_cast<quint8>(std::clamp(decimais, 0, 255));
    SetValue(valor);
}

void TNumEdit::SetAlignment(Qt::Alignment alinhamento)
{
    setAlignment(alinhamento);
    if (hasFocus())
        selectAll();
}

void TNumEdit::SetShowSeparator(bool mostra)
{
    FShowSeparator = mostra;
    update();
}

bool TNumEdit::filtraCaractere(QChar &c)
{
    const QString sep = separadorDecimal();

    // 1. Either decimal key types the locale's separator.
    if (c == QLatin1Char(',') || c == QLatin1Char('.'))
        c = sep.at(0);
    const bool ehSeparador = QString(c) == sep;

    // 2. Digits, sign, separator and backspace only (copy, paste and cut never get here).
    if (!ehDigito(c) && c != QLatin1Char('-') && !ehSeparador && c != kBackspace) {
        Bipa();
        return false;
    }

    QString texto = text();
    int inicio = hasSelectedText() ? selectionStart() : cursorPosition();
    int selecionados = static_cast<int>(selectedText().size());
    const bool tudoSelecionado = selecionados == texto.size();

    // 3. Nothing may go in front of the minus sign.
    if (Value() < 0 && inicio == 0 && selecionados == 0 && c != QLatin1Char('-')) {
        Bipa();
        return false;
    }

    // 4. No separator without decimals.
    if (ehSeparador && FDecimals == 0) {
        Bipa();
        return false;
    }

    // 5. "-" toggles the sign wherever the caret is, keeping the caret on the same digit.
    if (c == QLatin1Char('-') && !tudoSelecionado) {
        const double valor = Value();
        if (valor > 0) {
            setText(QLatin1Char('-') + texto);
            setCursorPosition(inicio + 1);
        } else if (valor < 0) {
            setText(texto.mid(1));
            setCursorPosition(std::max(0, inicio - 1));
        }
        return false;
    }

    // 6. A second separator only moves the caret behind the first; a new one cuts the text to
    // the decimals it can hold after the caret.
    if (ehSeparador) {
        const qsizetype existente = texto.indexOf(sep);
        if (existente >= 0 && !tudoSelecionado) {
            setCursorPosition(static_cast<int>(existente + sep.size()));
            return false;
        }
        if (!tudoSelecionado && inicio + FDecimals < texto.size()) {
            setText(texto.left(inicio + FDecimals));
            setCursorPosition(inicio);
        }
    }

    // 7. The decimals are full: a digit typed among them takes the room of the last one; at the
    // end it is refused. Backspace only deletes (it makes room rather than taking it).
    texto = text();
    inicio = hasSelectedText() ? selectionStart() : cursorPosition();
    selecionados = static_cast<int>(selectedText().size());
    const qsizetype separador = texto.indexOf(sep);
    if (separador >= 0 && inicio >= separador + 1
        && texto.size() - (separador + sep.size()) >= FDecimals && selecionados == 0
        && c != kBackspace) {
        if (inicio < texto.size()) {
            texto.chop(1);
            setText(texto);
            setCursorPosition(inicio);
        } else {
            Bipa();
            return false;
        }
    }
    return true;
}

void TNumEdit::digita(QChar c, QKeyEvent *event)
{
    if (c == kBackspace)
        QLineEdit::keyPressEvent(event);
    else
        insert(QString(c));
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace: {
        QChar c = kBackspace;
        if (filtraCaractere(c))
            digita(c, event);
        event->accept();
        return;
    }
    // Keys that move or leave rather than type.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString texto = event->text();
    if (texto.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    for (QChar c : texto) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            Bipa(); // other control characters (Ctrl+A, Ctrl+Z, ...)
            continue;
        }
        if (filtraCaractere(c))
            digita(c, event);
    }
    event->accept();
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    const bool entrada = event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason;
    if (entrada)
        setText(textoFixo(Value()));
    QLineEdit::focusInEvent(event);
    if (entrada)
        selectAll();
    FFocoPorClique = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (FFocoPorClique && event->button() == Qt::LeftButton)
        selectAll();
    FFocoPorClique = false;
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    FFocoPorClique = false;
    const bool saida = event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason;
    const double valor = Value();
    const bool semLimites = FMinValue == 0 && FMaxValue == 0;
    if (!saida || gRetomandoFoco || semLimites || (FMinValue <= valor && valor <= FMaxValue)) {
        update();
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (OnOutOfRange)
        OnOutOfRange(*this);
    else
        Bipa();
    selectAll();
    // The focus is already on its way to the other control; take it back once it arrived.
    gRetomandoFoco = true;
    QPointer<TNumEdit> eu(this);
    QTimer::singleShot(0, this, [eu] {
        gRetomandoFoco = false;
        if (!eu)
            return;
        eu->setFocus(Qt::OtherFocusReason);
        eu->selectAll();
    });
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opcao;
    initStyleOption(&opcao);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opcao, &p, this);

    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &opcao, this);
    area = area.marginsRemoved(textMargins());
    constexpr int kMargemHorizontal = 2; // the edit's own text margin
    area.adjust(kMargemHorizontal, 0, -kMargemHorizontal, 0);
    p.setClipRect(area);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));

    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignRight)
        area.adjust(0, 0, -1, 0);
    p.drawText(area, static_cast<int>(horizontal | Qt::AlignVCenter), TextoExibicao());
}

} // namespace tavro::ui
