#pragma once

// How an exception that escaped an event handler reaches the library's error handler.
//
// Qt delivers events without any application-wide exception handler. The host program's
// application object catches what escapes an event handler (in its QApplication::notify) and
// hands it to the library's hidden application object as a TEventoExcecao; the library shows it
// through its handler (the error dialog's Translate once the host has handed over its session,
// the default error display before). Both sides compile this header; they share nothing else
// but Qt, so the event carries a standard exception_ptr and the object is found by its name.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <exception>
#include <utility>

namespace tavro {

class TEventoExcecao : public QEvent {
public:
    // A fixed number: both sides must agree on it without registering anything.
    static constexpr QEvent::Type kTipo = static_cast<QEvent::Type>(QEvent::User + 1971);

    explicit TEventoExcecao(std::exception_ptr erro)
        : QEvent(kTipo)
        , excecao(std::move(erro))
    {
        setAccepted(false);
    }

    std::exception_ptr excecao;
};

// Object name of the library's hidden application object (a child of the application object).
inline constexpr char kNomeAplicacaoBiblioteca[] = "tavro_producao_aplicacao";

// Hands an exception to the library. False when no library object is there to take it (not
// loaded, before its session was handed over, after LibExit): the caller shows it itself.
// UI thread only.
inline bool EntregaExcecaoBiblioteca(std::exception_ptr erro)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QObject *biblioteca = app->findChild<QObject *>(QLatin1String(kNomeAplicacaoBiblioteca),
                                                    Qt::FindDirectChildrenOnly);
    if (!biblioteca)
        return false;
    TEventoExcecao evento(std::move(erro));
    QCoreApplication::sendEvent(biblioteca, &evento);
    return evento.isAccepted();
}

} // namespace tavro
