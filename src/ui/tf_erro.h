#pragma once

#include <QDialog>
#include <QString>

#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace tavro::ui {

// The error dialog: shows an error as the database explains it to users, keeps the raw text as
// the technical message, and lets the user copy both. Failures of the on-line accounting
// integration ("CTB_ONLINE") are shown as the list of accounting inconsistencies instead.
// One instance lives from the library's start to its exit; once the host has handed over its
// session, Translate is the handler of unhandled errors (ui/tratamento_excecao.h).
// Threads: UI thread.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    // The raw message of the last translated error.
    QString sMensagemTecnica;

    // Shows one error. Failures of the translation or of the accounting statements leave here
    // (the dialog is then not shown).
    void Translate(const std::exception &erro);
    void Translate(const QString &mensagem);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    QPlainTextEdit *Memo1() const { return FMemo1; }
    QToolButton *SpeedButton1() const { return FSpeedButton1; }
    QMenu *PopupMenu1() const { return FPopupMenu1; }
    QAction *Copiarinformaestcnicas1() const { return FCopiarinformaestcnicas1; }
    QAction *Fechar1() const { return FFechar1; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void TraduzTextos();
    void TraduzMensagem(const QString &mensagem);
    void MostraInconsistencias();

    QLabel *FImage1 = nullptr;
    QLabel *FImage2 = nullptr;
    QPlainTextEdit *FMemo1 = nullptr;
    QToolButton *FSpeedButton1 = nullptr;
    QMenu *FPopupMenu1 = nullptr;
    QAction *FCopiarinformaestcnicas1 = nullptr;
    QAction *FFechar1 = nullptr;
    bool FExibindo = false; // shown right now: a second error meanwhile uses the default display
};

// The library-wide error dialog, set by the start routine and cleared by the exit routine.
extern TF_Erro *F_Erro;

} // namespace tavro::ui
