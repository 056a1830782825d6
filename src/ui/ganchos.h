#pragma once

// The few places where the library's windows stop and wait for the operator or make a sound.
// Each goes through a replaceable function, so tests can look at what would be shown and answer
// it instead of blocking in a modal loop. An empty function restores the real behaviour; every
// Define... returns the function that was in use, for restoring it.
//
// Threads: UI thread only (the worker threads reach these through blocking queued calls).

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;

namespace tavro::ui {

// An unattended station (the host program runs it without a display and says so with
// TAVRO_SEM_OPERADOR=1): nobody could answer a modal window, so none is shown; its text is
// logged instead and it counts as refused. Tests and screens with an operator are not affected.
bool SemOperador();

// Shows a window modally and returns its result (QDialog::exec by default; QDialog::Rejected
// without showing it when SemOperador()).
using ExibicaoModal = std::function<int(QDialog &janela)>;
ExibicaoModal DefineExibicaoModal(ExibicaoModal exibicao);
int ExecutaModal(QDialog &janela);

// A modal message box with one OK button (only logged when SemOperador()). The box lives on
// the heap under the active window: whatever frees that window while the box waits also ends the
// box, and nothing is freed twice.
using CaixaMensagem = std::function<void(QMessageBox::Icon icone, const QString &titulo, const QString &texto)>;
CaixaMensagem DefineCaixaMensagem(CaixaMensagem caixa);
void MostraMensagem(QMessageBox::Icon icone, const QString &titulo, const QString &texto);

// The standard system beep (refused keys, a missing error sound).
using Bipe = std::function<void()>;
Bipe DefineBipe(Bipe bipe);
void Bipa();

} // namespace tavro::ui
