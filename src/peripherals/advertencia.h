#pragma once

#include <QString>

#include <functional>

namespace tavro {

// Caption of the peripheral warnings.
inline const QString kTituloAdvertencia = QStringLiteral(".:: Advertência ::.");
// Caption of the standard warning dialog (the warnings that name no caption of their own).
inline const QString kTituloAviso = QStringLiteral("Aviso");

// Shows an operator warning: modal, warning icon, one OK button. Lines are separated by "\r" as
// the texts are written. Every warning is also logged (category station.serial).
//
// Threads: may be called from any thread; the default display runs on the application's thread
// and the caller waits for the operator's OK. Without a QApplication (a console program) or with
// TAVRO_SEM_OPERADOR=1 (an unattended station: nobody could press OK) the warning is only logged.
void ExibeAdvertencia(const QString &texto, const QString &titulo = kTituloAdvertencia);

// Replaces how warnings are shown (tests capture them instead of opening a modal box); an empty
// function restores the modal box. Returns the function that was in use.
using ExibicaoAdvertencia = std::function<void(const QString &texto, const QString &titulo)>;
ExibicaoAdvertencia DefineExibicaoAdvertencia(ExibicaoAdvertencia exibicao);

} // namespace tavro
