#pragma once

// The screen's status line in the operator's language.
//
// The station controller says the cycle's progress in Portuguese ("Lendo Peso...", "ERP Disponível -
// Aguardando...") and the screen puts it into the status line; the log and whoever watches the
// field keep that text. The field keeps it as its text() and paints its translation instead: the texts the
// cycle writes are listed here (a table lupdate reads), looked up in the active translation when
// the text changes and again when the language does.
//
// Threads: UI thread.

#include <QLineEdit>
#include <QString>

namespace tavro {

// The translation of a status text the cycle or the screen writes, in the active language. A text
// with values ("Leitor (COM2) desconectado: ...") is matched against its pattern and its values put
// back (a value that is itself a listed text, the device's role, is translated as well). Any other
// text is returned as it is: an error code's stored text stays as the code table has it.
QString TraduzStatus(const QString &texto);

class TCampoStatus : public QLineEdit {
    Q_OBJECT
public:
    explicit TCampoStatus(QWidget *parent = nullptr);

    // What the field shows: its text in the active language (also its tooltip, whole).
    QString TextoExibido() const { return FExibido; }

protected:
    void paintEvent(QPaintEvent *evento) override;
    void changeEvent(QEvent *evento) override;

private:
    void Traduz();

    QString FExibido;
};

} // namespace tavro
