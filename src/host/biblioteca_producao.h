#pragma once

// The library's lifecycle behind its three entry points:
//
//   load ──start routine──> started ──DBSync──> session adopted ──Ex_F_...──> screens
//                                                        └──────LibExit──────> finished
//
// The start routine creates the six library-wide objects in this order: the four lookup
// dialogs, the error dialog and the data module, and sets the short date format. It runs when
// the library is loaded into a process whose QApplication exists (on that thread), else at the
// first entry point. LibExit frees the six objects in the same order, clearing each global
// reference before freeing its object; afterwards every entry point refuses with a clear error.
//
// Threads: every entry point runs on the host's UI thread.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tavro {

// The library's hidden application object: a child of the host's application object. Errors
// that escaped an event handler arrive here (host/evento_excecao.h); work of worker threads is
// delivered through objects of the UI thread such as this one.
class TAplicacaoBiblioteca : public QObject {
    Q_OBJECT
public:
    explicit TAplicacaoBiblioteca(QObject *parent);

protected:
    bool event(QEvent *evento) override;
};

class TBibliotecaProducao {
public:
    enum class Estado {
        Carregada,  // loaded, start routine not run yet
        Iniciada,   // start routine done
        Falhou,     // start routine failed: the library cannot be used
        Finalizada, // LibExit done
    };

    // Server and station clocks may differ by at most this much for the modal screen (0.125 day).
    static constexpr qint64 kDiferencaMaximaMs = 3LL * 60 * 60 * 1000;

    // `pastaExecutavel`: where the data module looks for its translation file (default: the
    // host executable's folder).
    explicit TBibliotecaProducao(const QString &pastaExecutavel = QString());
    ~TBibliotecaProducao();
    TBibliotecaProducao(const TBibliotecaProducao &) = delete;
    TBibliotecaProducao &operator=(const TBibliotecaProducao &) = delete;

    // The start routine. Raises when there is no QApplication on this thread, or with the
    // failure of creating the objects (for example an unreadable translation file).
    void Inicia();
    // At load time: starts when the QApplication exists on this thread; a failure is kept and
    // raised by the next entry point.
    void IniciaNaCarga() noexcept;

    // The entry points. They raise std::exception (refusals, database errors) to the host.
    void DBSync(const char *conexaoHost);
    void ExProducaoAutomatizada(bool modal);
    void LibExit() noexcept;

    Estado estado() const { return FEstado; }
    QObject *AplicacaoBiblioteca() const { return FAplicacao; }

    // The station's clock used by the server-time check (tests replace it). Returns the
    // previous one; an empty function restores the system clock.
    using Relogio = std::function<QDateTime()>;
    static Relogio DefineRelogio(Relogio relogio);
    static QDateTime RelogioEstacao();

private:
    void exigeAtiva(const char *entrada);
    void liberaObjetos() noexcept;

    QString FPastaExecutavel;
    Estado FEstado = Estado::Carregada;
    QString FFalhaInicio;
    QPointer<TAplicacaoBiblioteca> FAplicacao;
};

// The library of this process, used by the exported entry points.
TBibliotecaProducao &BibliotecaProducao();

} // namespace tavro
