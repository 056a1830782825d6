/*
 * Passes errors that nothing else caught to one installed handler or, when none is installed, to a
 * log line and a critical message box. Protege runs a piece of work and sends whatever it throws
 * to TrataExcecao, which rethrows the error to learn its type. A handler takes only
 * std::exception, so anything else reaches it as a runtime_error with a fixed text. The handler is
 * shared by the whole process without a lock.
 */
#include "ui/tratamento_excecao.h"

#include "ui/ganchos.h"
#include "ui/log.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace tavro::ui {

namespace {

ManipuladorExcecao &manipulador()
{
    static ManipuladorExcecao f;
    return f;
}

} // namespace

ManipuladorExcecao InstalaManipuladorExcecao(ManipuladorExcecao novo)
{
    std::swap(manipulador(), novo);
    return novo;
}

bool ManipuladorInstalado()
{
    return static_cast<bool>(manipulador());
}

void ExibeExcecaoPadrao(const QString &mensagem)
{
    qCCritical(lcUi, "erro não tratado: %s", qUtf8Printable(mensagem));
    MostraMensagem(QMessageBox::Critical, QCoreApplication::applicationName(), mensagem);
}

void TrataExcecao(std::exception_ptr erro) noexcept
{
    if (!erro)
        return;
    try {
        // Two levels, because a catch block is not covered by its own try: the outer one takes
        // what the handler or the display throws from inside the inner catches.
        try {
            std::rethrow_exception(erro);
        } catch (const std::exception &e) {
            // A copy: a handler that replaces itself while it runs must not destroy what runs.
            const ManipuladorExcecao f = manipulador();
            if (!f) {
                ExibeExcecaoPadrao(QString::fromUtf8(e.what()));
                return;
            }
            try {
                f(e);
            } catch (const std::exception &falha) {
                ExibeExcecaoPadrao(QString::fromUtf8(e.what()) + QStringLiteral("\n\n")
                                   + QString::fromUtf8(falha.what()));
            }
        } catch (...) {
            const std::runtime_error desconhecido("Erro desconhecido");
            const ManipuladorExcecao f = manipulador();
            if (f)
                f(desconhecido);
            else
                ExibeExcecaoPadrao(QString::fromUtf8(desconhecido.what()));
        }
    } catch (...) {
        // Last resort: nothing may leave an error handler into Qt's event delivery.
        qCCritical(lcUi, "falha ao exibir um erro não tratado");
    }
}

void Protege(const std::function<void()> &trabalho) noexcept
{
    try {
        trabalho();
    } catch (...) {
        TrataExcecao(std::current_exception());
    }
}

} // namespace tavro::ui
