#pragma once

#include <QLineEdit>

#include <functional>

namespace tavro::ui {

// An edit that holds a number: the text is the value (there is no other storage). Typing is
// filtered to a signed decimal number with `Decimals` decimals; without the focus the value is
// shown formatted, with group separators when `ShowSeparator` is on. Separators are those of the
// control's locale. Leaving the control with a value outside [MinValue, MaxValue] (unless both
// are 0) calls OnOutOfRange (or beeps), selects the text and takes the focus back.
// Threads: UI thread.
class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment alinhamento);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int decimais);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double valor) { FMaxValue = valor; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double valor) { FMinValue = valor; }
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool mostra);
    double Value() const;
    void SetValue(double valor);

    // Called when the value is out of range on focus loss; the default is a beep.
    std::function<void(TNumEdit &)> OnOutOfRange;

    // The text shown while the control does not have the focus.
    QString TextoExibicao() const;

    // The parse rule: digits and the first decimal separator count, everything else is ignored;
    // a leading "-" negates a non-zero value.
    static double TextoParaValor(const QString &texto, const QString &separadorDecimal);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString separadorDecimal() const;
    QString textoFixo(double valor) const;
    // The key filter for one typed character; returns true when `c` is still to be typed.
    bool filtraCaractere(QChar &c);
    void digita(QChar c, QKeyEvent *event);

    quint8 FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
    bool FFocoPorClique = false; // the focus came with a click that is still being handled
};

} // namespace tavro::ui
