#include "ui/ganchos.h"

#include "ui/log.h"

#include <QApplication>
#include <QDialog>

namespace tavro::ui {

Q_LOGGING_CATEGORY(lcUi, "station.ui")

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
    std::swap(exibicaoModal(), exibicao);
    return exibicao;
}

int ExecutaModal(QDialog &janela)
{
    if (const ExibicaoModal &f = exibicaoModal())
        return f(janela);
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
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcUi, "%s: %s", qUtf8Printable(titulo), qUtf8Printable(texto));
        return;
    }
    QMessageBox caixa(icone, titulo, texto, QMessageBox::Ok, QApplication::activeWindow());
    caixa.exec();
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
