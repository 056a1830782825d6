#pragma once

// Test stand-ins for the library's modal windows, message boxes and beeps: while one of these
// lives, nothing blocks and every call is recorded.

#include "ui/ganchos.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace tavro::test {

// Records every window shown modally; `resposta` may look at the window (it is alive then) and
// returns its result (default: Accepted).
class CapturaModal {
public:
    explicit CapturaModal(std::function<int(QDialog &)> resposta = {})
        : FResposta(std::move(resposta))
    {
        FAnterior = ui::DefineExibicaoModal([this](QDialog &janela) {
            FJanelas << QPointer<QDialog>(&janela);
            FClasses << QString::fromLatin1(janela.metaObject()->className());
            return FResposta ? FResposta(janela) : int(QDialog::Accepted);
        });
    }
    ~CapturaModal() { ui::DefineExibicaoModal(std::move(FAnterior)); }
    CapturaModal(const CapturaModal &) = delete;
    CapturaModal &operator=(const CapturaModal &) = delete;

    QStringList classes() const { return FClasses; }
    int vezes() const { return static_cast<int>(FClasses.size()); }
    // The windows shown; empty pointers once they were freed.
    QList<QPointer<QDialog>> janelas() const { return FJanelas; }

private:
    std::function<int(QDialog &)> FResposta;
    ui::ExibicaoModal FAnterior;
    QList<QPointer<QDialog>> FJanelas;
    QStringList FClasses;
};

struct Mensagem {
    QMessageBox::Icon icone;
    QString titulo;
    QString texto;
};

class CapturaMensagens {
public:
    CapturaMensagens()
    {
        FAnterior = ui::DefineCaixaMensagem([this](QMessageBox::Icon icone, const QString &titulo, const QString &texto) {
            FMensagens << Mensagem{icone, titulo, texto};
        });
    }
    ~CapturaMensagens() { ui::DefineCaixaMensagem(std::move(FAnterior)); }
    CapturaMensagens(const CapturaMensagens &) = delete;
    CapturaMensagens &operator=(const CapturaMensagens &) = delete;

    QList<Mensagem> mensagens() const { return FMensagens; }
    QStringList textos() const
    {
        QStringList t;
        for (const Mensagem &m : FMensagens)
            t << m.texto;
        return t;
    }

private:
    ui::CaixaMensagem FAnterior;
    QList<Mensagem> FMensagens;
};

class ContaBipes {
public:
    ContaBipes() { FAnterior = ui::DefineBipe([this] { ++FBipes; }); }
    ~ContaBipes() { ui::DefineBipe(std::move(FAnterior)); }
    ContaBipes(const ContaBipes &) = delete;
    ContaBipes &operator=(const ContaBipes &) = delete;

    int bipes() const { return FBipes; }
    void zera() { FBipes = 0; }

private:
    ui::Bipe FAnterior;
    int FBipes = 0;
};

} // namespace tavro::test
