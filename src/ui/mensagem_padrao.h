#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QSoundEffect;

namespace tavro::ui {

// A large, always-on-top message the packing-station operator must not miss, optionally with
// the error sound (the sound file when it exists, else the system beep).
// Threads: UI thread (worker threads reach it through a blocking queued call).
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget *parent = nullptr);

    // The error sound file of every message form (default: none, the beep is used). Set by the
    // library's start routine from the station's settings.
    static void DefineArquivoSomErro(const QString &caminho);
    static QString ArquivoSomErro();

    bool DisparaSomErro = false;

    QLabel *lblMsg() const { return FlblMsg; }
    QPushButton *btnSim() const { return FbtnSim; }
    QPushButton *btnOk() const { return FbtnOk; }
    QPushButton *btnNao() const { return FbtnNao; }

    // Plays the error sound; any failure of the player is ignored.
    void TocaSomErro();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormShow();
    void TraduzTextos();

    QFrame *FpnlMsg = nullptr;
    QLabel *FlblMsg = nullptr;
    QPushButton *FbtnSim = nullptr;
    QPushButton *FbtnOk = nullptr;
    QPushButton *FbtnNao = nullptr;
    QSoundEffect *FPlayerErro = nullptr; // made on first use
};

// Shows `texto` (without surrounding spaces) modally with the given font size and, when asked,
// the error sound; only the "Ok" button is offered. The window is released afterwards, also
// when showing it fails.
void ExibeMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSomErro);

// The same message shown without waiting for the operator (the caller goes on at once; the
// window goes when its "Ok" is pressed), for workers that must not hold the line on a person.
// Only logged when nobody is at the screen (SemOperador) or there are no widgets. UI thread.
void AvisaMensagemPadrao(const QString &texto, int tamanhoFonte, bool disparaSomErro);

} // namespace tavro::ui
