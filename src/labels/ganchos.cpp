#include "labels/ganchos.h"

#include "labels/log.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

#include <mutex>


namespace tavro::labels {

namespace {

std::mutex gMutexGanchos; // guards ganchosDefinidos()

// Made on first use: the library's start routine may set the calls while the library is still
// being loaded, before a global of this file would have been constructed (and reset them).
TGanchosEtiqueta &ganchosDefinidos()
{
    static TGanchosEtiqueta ganchos;
    return ganchos;
}

void mensagemPadrao(const QString &texto, int /*tamanhoFonte*/, bool disparaSomErro)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcLabels, "operator message: %s", qUtf8Printable(texto.trimmed()));
        return;
    }
    if (disparaSomErro)
        QApplication::beep();
    QMessageBox caixa(QMessageBox::Warning, QStringLiteral("Mensagem"), texto.trimmed(), QMessageBox::Ok);
    caixa.setWindowFlag(Qt::WindowStaysOnTopHint);
    caixa.exec();
}

void barraProgressaoPadrao(QObject *barra, bool inicia, int maximo)
{
    auto *progresso = qobject_cast<QProgressBar *>(barra);
    if (!progresso)
        return;
    if (inicia) {
        progresso->setMaximum(maximo);
        progresso->setValue(0);
    } else {
        progresso->setValue(progresso->value() + 1);
    }
}

void barraStatusPadrao(QObject *barra, bool /*inicia*/, const QString &texto)
{
    // QStatusBar's temporary message is its simple-text mode; it hides the permanent widgets.
    if (auto *status = qobject_cast<QStatusBar *>(barra))
        status->showMessage(texto);
}

void confirmaPesagemPadrao(QObject *painel, bool visivel)
{
    if (auto *widget = qobject_cast<QWidget *>(painel)) {
        widget->setVisible(visivel);
        if (visivel)
            widget->repaint();
    }
}

} // namespace

void DefineGanchosEtiqueta(const TGanchosEtiqueta &ganchos)
{
    std::lock_guard trava(gMutexGanchos);
    ganchosDefinidos() = ganchos;
}

TGanchosEtiqueta GanchosEtiqueta()
{
    TGanchosEtiqueta g;
    {
        std::lock_guard trava(gMutexGanchos);
        g = ganchosDefinidos();
    }
    if (!g.ExibeMensagemPadrao)
        g.ExibeMensagemPadrao = &mensagemPadrao;
    if (!g.BarraProgressao)
        g.BarraProgressao = &barraProgressaoPadrao;
    if (!g.BarraStatus)
        g.BarraStatus = &barraStatusPadrao;
    if (!g.ConfirmaPesagem)
        g.ConfirmaPesagem = &confirmaPesagemPadrao;
    return g;
}

} // namespace tavro::labels
