#pragma once

// The library's handler of errors that reach the event loop unhandled.
//
// Qt has no application-wide exception handler, so the errors arrive here from two places:
// event handlers of the library that catch what they cannot handle themselves, and the host's
// application object, which catches what escapes any event handler and hands it to the
// library's application object (host/evento_excecao.h). Until the host hands over its session
// the platform's default display is used (a critical message box); from then on the error
// dialog's Translate.
//
// Threads: UI thread only.

#include <QString>

#include <exception>
#include <functional>

namespace tavro::ui {

using ManipuladorExcecao = std::function<void(const std::exception &erro)>;

// Installs the handler; an empty function restores the default display. Returns the previous one.
ManipuladorExcecao InstalaManipuladorExcecao(ManipuladorExcecao manipulador);
bool ManipuladorInstalado();

// Shows one unhandled error. Never raises: when the handler itself fails, both the original
// error and the handler's failure are shown by the default display.
void TrataExcecao(std::exception_ptr erro) noexcept;

// The platform's default display of an unhandled error.
void ExibeExcecaoPadrao(const QString &mensagem);

// Runs an event handler's work; whatever it raises goes to TrataExcecao instead of into Qt's
// event delivery (which cannot carry exceptions).
void Protege(const std::function<void()> &trabalho) noexcept;

} // namespace tavro::ui
