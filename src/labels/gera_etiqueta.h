#pragma once

// The label generation job: one label job, in a thread of its own (CriarEtq, so that the screen
// does not wait on the database or the printer) or on the calling thread (ExecutaEtq: the
// automated cycle, whose reading thread has nothing else to do until its box is labelled).
//
//  1. A job that prints to a port (not through the spooler) takes the port lock first and holds
//     it to the end: such jobs run one after the other, each with all its labels.
//  2. Start: the status bar shows "Etiquetas : 1 de N", the gauge gets N as its maximum (0 or
//     less copies mean 1).
//  3. For each copy, unless a stop was asked for:
//     a. the box number: kept for the first copy when given, drawn from the box sequence for
//        every later copy or when empty; never when it is "ISENTO";
//     b. validations, the box's database records, slaughter lots and shelf, when the job asks
//        for them;
//     c. the print: the primary layout, then (when that printed) the secondary one; a second
//        copy marks its box before and unmarks it when a print failed;
//     d. the gauge, the status bar and the caller's data sets are brought up to date;
//     e. a good label shows the weighing confirmation panel for 800 ms.
//  4. Closing, also after an error or a stop: the port lock is left, then the completion is
//     reported; the thread object frees itself.
//
// Screen work (gauge, status bar, data sets, panel) runs on the main thread as blocking calls,
// through the replaceable calls of labels/ganchos.h; operator messages are queued to it (the job
// does not wait for the operator). So nothing may wait for a job of its own thread on the main
// thread: the reading thread waits, or a test runs an event loop
// (TConclusaoEtiqueta::AguardaComEventos).

#include "labels/efeitos_etiqueta.h"
#include "labels/etiqueta.h"
#include "labels/ganchos.h"
#include "labels/layout.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavro::labels {

// How callers learn that a label job has ended. Shared by the job and whoever waits for it, so
// it outlives the job object (which frees itself).
//
// Threads: the job's thread writes it once, at the end; any thread reads it and waits on it.
class TConclusaoEtiqueta {
public:
    // True once the job has ended (printed, failed, stopped or refused), never before.
    bool ProcessoTerminado() const;
    // Waits until the job has ended or the time has passed; true when it ended. Not on the main
    // thread: the job needs that thread for its screen calls.
    bool Aguarda(std::chrono::milliseconds limite) const;
    // The same for the main thread: runs its event loop (so the job's screen calls go on) while
    // it waits.
    bool AguardaComEventos(std::chrono::milliseconds limite) const;

    // Asks the job to stop before its next label; it still reports its completion.
    void SolicitaTermino();
    bool TerminoSolicitado() const;

    // What the last label came to, once the job has ended: its print succeeded, and the job's
    // own verdict (validation passed and, when printing was asked, printed).
    bool EtiquetaImpressa() const;
    bool RetornoValidacaoTesteira() const;
    // Labels the job started (copies reached before it ended).
    int EtiquetasProcessadas() const;

private:
    friend class TGeraEtiquetaTesteira;
    void Conclui(bool etiquetaImpressa, bool retornoValidacao, int etiquetasProcessadas);

    mutable std::mutex FMutex; // guards everything below but FTerminoSolicitado
    mutable std::condition_variable FConcluiu;
    bool FprocessoTerminado = false;
    // The current label's database writes were undone already: a second cancellation of the
    // same label (no data, then no output) must not undo anything twice.
    bool FImpressaoCancelada = false;
    bool FEtiquetaImpressa = false;
    bool FRetornoValidacao = false;
    int FEtiquetasProcessadas = 0;
    std::atomic<bool> FTerminoSolicitado{false};
};

// One label job. Created running by CriarEtq; the caller keeps only the completion.
//
// Threads: CriarEtq on any thread that has a Qt application (normally the reading thread); run()
// and every step on the job's own thread; the screen calls on the main thread.
class TGeraEtiquetaTesteira : public QThread {
    Q_OBJECT
public:
    // Starts a job with a copy of `etq` (the caller may reuse its record). `etqInterna`: an
    // internal label, printed once, the requested copies reaching the layout as parameters.
    static std::shared_ptr<TConclusaoEtiqueta> CriarEtq(const TEtiqueta &etq, bool etqInterna);
    // Runs a job on the calling thread and returns its completion, ended: no thread per box. The
    // job uses the calling thread's own connection of its alias, which must be outside a
    // transaction. The printer's steps are bounded by its time limit and the statements by the
    // login's statement_timeout, so the caller's wait is as bounded as those are.
    static std::shared_ptr<TConclusaoEtiqueta> ExecutaEtq(const TEtiqueta &etq, bool etqInterna);

    // How long a good label shows the confirmation panel (800 ms). Benchmarks that measure
    // printing set it to 0; jobs created afterwards use the new value.
    static void DefinePausaConfirmacao(std::chrono::milliseconds pausa);

protected:
    // Execute.
    void run() override;

private:
    // The job's steps. `conexaoDoPool`: the job's thread is its own and takes a ready connection
    // for its run; else the calling thread's connection serves.
    void Executa(bool conexaoDoPool);
    TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna);

    void IniciaProcesso();
    bool SolicitadoTermino() const;

    // The checks of the current label (labels/valida_etiqueta.h); validouEtq false when failed.
    // `fechaItemGenerico` says whether the box concludes its generic order's item (closed once
    // the box is recorded).
    void ValidaEtiqueta(bool *fechaItemGenerico);
    // The box's database records and their undo (labels/efeitos_etiqueta.h).
    void GravaLoteEntrada();
    void GravaLoteAbate();
    bool AlocaPrateleira();
    void AtualizaRegistroAbate(const TEtiqueta &etq);

    // Undoes the label's database writes that the job's flags say were made.
    void CancelaImpressao(const QString &motivo);

    void MarcaSegundaVia(int valor);
    void InsereSegundaVia();

    bool ImprimeEtiqueta(bool secundaria);
    bool ImprimeEtiquetaCampos(const TLayoutExp &layout);
    // The label as written to its file (never the file read back); the spooler's file route
    // stays for a print that has no file of its own.
    int ImprimePorta(const QByteArray &conteudo, const QString &porta);
    int ImprimeSpool(const QByteArray &conteudo, const QString &impressora);
    int ImprimeSpool(const QString &arquivo, const QString &impressora);

    // Screen calls, each run on the main thread (the job waits for all but the messages).
    // `aguarda` false: queued and the job goes on (the call must then hold copies, not references).
    void NoPrincipal(const std::function<void()> &chamada, bool aguarda = true);
    void IniciaBarraStatus();
    void IniciaBarraProgressao();
    void AvancaBarraProgressao();
    void AtualizaBarraStatus();
    void AtualizaRastreabilidade();
    void AtualizaResumo();
    void AtualizaBuscaPallet();
    void AtualizaSaldoProducao();
    void MostraConfirmaPesagem();
    void OcultaConfirmaPesagem();
    void MostraMensagem();
    // Hands an operator message (font size, error sound) to the main thread and goes on.
    void Mensagem(const QString &texto, int tamanhoFonte, bool somErro);

    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    bool FprocessoTerminado = false;
    TEfeitosEtiqueta FEfeitos; // on `etiqueta` and the thread's alias

    TGanchosEtiqueta FGanchos;
    std::chrono::milliseconds FPausaConfirmacao;
    std::shared_ptr<TConclusaoEtiqueta> FConclusao;
};

} // namespace tavro::labels
