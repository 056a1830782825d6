/*
 * Puts dialogs, message boxes and the beep behind replaceable hooks. An installed hook takes the
 * call first; without one, dialogs and messages go to the log on a station without an operator and
 * to the screen otherwise. The hooks are shared by the whole process and have no lock.
 */
#include "ui/ganchos.h"

#include "ui/log.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

namespace tavro::ui {

Q_LOGGING_CATEGORY(lcUi, "station.ui")
Q_LOGGING_CATEGORY(lcOperador, "station.operator")

namespace {

// Function-local so that nothing here depends on the order in which the library's statics are
// initialised when it is loaded.
ExibicaoModal &exibicaoModal()
{
    static ExibicaoModal f;
    return f;
}

CaixaMensagem &caixaMensagem()
{
    static CaixaMensagem f;
    return f;
}

Bipe &bipe()
{
    static Bipe f;
    return f;
}

} // namespace

ExibicaoModal DefineExibicaoModal(ExibicaoModal exibicao)
{
    // The swap hands back the previous hook, so a caller can restore it later; an empty one brings
    // back the default behaviour.
    std::swap(exibicaoModal(), exibicao);
    return exibicao;
}

bool SemOperador()
{
    // Only the number 1 counts; an unset or non-numeric variable reads as 0.
    return qEnvironmentVariableIntValue("TAVRO_SEM_OPERADOR") == 1;
}

namespace {

// What a window would have shown: its title and the texts of its labels and memos.
QString TextoJanela(const QWidget &janela)
{
    QStringList partes;
    if (!janela.windowTitle().isEmpty())
        partes << janela.windowTitle();
    // Visibility is asked relative to the window, because the window itself is not shown and plain
    // isVisible() would be false for every label.
    for (const QLabel *rotulo : janela.findChildren<QLabel *>())
        if (rotulo->isVisibleTo(&janela) && !rotulo->text().isEmpty())
            partes << rotulo->text();
    for (const QPlainTextEdit *memo : janela.findChildren<QPlainTextEdit *>())
        if (!memo->toPlainText().isEmpty())
            partes << memo->toPlainText();
    return partes.join(QStringLiteral(" | "));
}

} // namespace

int ExecutaModal(QDialog &janela)
{
    if (const ExibicaoModal &f = exibicaoModal())
        return f(janela);
    if (SemOperador()) {
        qCWarning(lcUi, "janela %s não mostrada (estação sem operador): %s", qUtf8Printable(janela.objectName()),
                  qUtf8Printable(TextoJanela(janela)));
        // The caller goes on as if the dialog had been cancelled.
        return QDialog::Rejected;
    }
    return janela.exec();
}

CaixaMensagem DefineCaixaMensagem(CaixaMensagem caixa)
{
    std::swap(caixaMensagem(), caixa);
    return caixa;
}

void MostraMensagem(QMessageBox::Icon icone, const QString &titulo, const QString &texto)
{
    if (const CaixaMensagem &f = caixaMensagem()) {
        f(icone, titulo, texto);
        return;
    }
    // Widgets need a QApplication, so a process without one logs the text instead.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || SemOperador()) {
        qCWarning(lcUi, "%s: %s", qUtf8Printable(titulo), qUtf8Printable(texto));
        return;
    }
    qCInfo(lcOperador, "mensagem: %s: %s", qUtf8Printable(titulo), qUtf8Printable(texto));
    QPointer<QMessageBox> caixa = new QMessageBox(icone, titulo, texto, QMessageBox::Ok, QApplication::activeWindow());
    // The box deletes itself when closed, so it must live on the heap and not be deleted here.
    caixa->setAttribute(Qt::WA_DeleteOnClose);
    caixa->exec();
}

Bipe DefineBipe(Bipe novo)
{
    std::swap(bipe(), novo);
    return novo;
}

void Bipa()
{
    if (const Bipe &f = bipe()) {
        f();
        return;
    }
    QApplication::beep();
}

} // namespace tavro::ui
