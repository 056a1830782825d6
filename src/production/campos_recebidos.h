#pragma once

// The texts the station's port and socket handlers receive for the reading thread, and the flags a
// reading thread leaves for the station controller.
//
// Threads: the handlers write the texts on the UI thread; reading threads poll them. The screen,
// its station controller and each reading thread hold this object (shared), so a thread that is
// still finishing its last item after its screen was closed reads valid memory. Every read and write is whole.

#include "gravacao/gravador_linha.h"
#include "production/diario_codigos.h"

#include <QString>

#include <array>
#include <deque>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace tavro {

class TCamposRecebidos {
public:
    // The fields, named as the screen names them.
    enum Campo {
        vRetornoComPortLeitor,         // last reader packet, trimmed
        vRetornoComPortBalanca,        // last scale packet, trimmed
        vRetornossClientBalanca,       // last text of the scale reached over TCP
        vRetornoBalancaIP,             // reserved: nothing writes it
        vRetornossClientAutomatizacao, // last text of the line controller the station connects to
        vRetornossServerAutomatizacao, // last text of the line controller that connects to the station
        vControleValor,                // the last controller message already taken
        QuantidadeCampos
    };

    QString Le(Campo campo) const;
    // Replaces the field's text and wakes whoever waits for a receipt.
    void Grava(Campo campo, const QString &texto);
    // Appends to the field's text, keeping its last `limite` characters (a stream such as the
    // TCP scale's), and wakes the waiters.
    void Acrescenta(Campo campo, const QString &texto, int limite);
    // The field's text, emptied at the same time: each receipt is taken once.
    QString Toma(Campo campo);

    // The reader's codes, in the order they arrived, until the cycle takes them: a code read
    // while the previous box is being handled waits for its turn instead of replacing the field.
    // At most kLimiteCodigos wait; a code past that is dropped and counted (a flooding reader
    // cannot grow the queue). Returns false when it was dropped.
    static constexpr int kLimiteCodigos = 1000;
    // With a journal (DefineDiario) the code is written to it first, under the same lock as the
    // queue, so a code is either in the queue or its journal record is already there; a code
    // the journal could not take is not queued (false, and the journal says why): it is kept
    // among the codes not kept (TomaNaoGuardados) for the cycle to refuse.
    // `seq` (when given) gets the code's journal number (0: none, or not queued).
    bool EnfileiraCodigo(const QString &codigo, quint64 *seq = nullptr);
    // The oldest waiting code and its journal number (0 without a journal); false when none waits.
    bool TomaCodigo(QString &codigo, quint64 *seq = nullptr);
    // The journal of the codes in hand, shared with the cycle (null: none).
    void DefineDiario(std::shared_ptr<TDiarioCodigos> diario);
    std::shared_ptr<TDiarioCodigos> Diario() const;
    // A message of another queue (a line controller's) written to the journal, and held as in a
    // cycle's hands from then on (under the same lock: never taken for a code without an outcome
    // while it waits in its own queue). True without a journal (seq 0). False when the journal
    // could not take it: it is kept among the codes not kept, as the reader's are.
    bool DiarioRecebido(const QString &fonte, const QString &texto, quint64 *seq);
    // A code the journal could not take (its disk full or failing): the line stops on that
    // fault, and each of these gets a refusal row instead of being handled, so none is lost
    // without a word. At most kLimiteCodigos are kept; the rest are counted.
    struct TNaoGuardado {
        QString fonte;
        QString texto;
    };
    // The codes not kept so far, oldest first, and the number dropped past the limit (both
    // emptied).
    QList<TNaoGuardado> TomaNaoGuardados(quint64 *descartados);
    // Raises std::runtime_error with the journal's fault when it has one: a cycle waiting for its
    // next code ends on it at once (the code that met it woke the wait), rather than idling with
    // a journal that keeps nothing.
    void VerificaDiario() const;
    // A code taken is in a cycle's hands until that cycle lets it go (its outcome written, or the
    // cycle interrupted): a recycled thread may still be finishing its box while the next starts.
    void LiberaCodigo(quint64 seq);
    // The journal's open codes that neither wait in the queue nor are in a cycle's hands: those
    // that will get no outcome unless they are given one.
    QList<TDiarioCodigos::TAberto> AbertosForaDaFila() const;
    int CodigosPendentes() const;
    // Codes dropped because the queue was full since the last call (and resets the count).
    quint64 TomaCodigosDescartados();

    // A counter that changes with every write (and every Acorda).
    quint64 Geracao() const;
    // Returns when the counter differs from `vista` or after `prazo`, whichever comes first: a
    // poll that pauses here costs no processor while nothing arrives and reacts to a receipt at
    // once.
    void Aguarda(quint64 vista, std::chrono::microseconds prazo) const;
    // Wakes every waiter (a stop request does not pass through the fields).
    void Acorda();

    // The recording of the line's traffic (gravacao/gravador_linha.h; null: the station records
    // nothing). Registra hands a record to it, of the box in hand or of `caixa`; nothing without
    // one. DefineCaixaGravacao: the box in hand (the code's journal number; 0: none).
    void DefineGravador(std::shared_ptr<gravacao::TGravadorLinha> gravador);
    std::shared_ptr<gravacao::TGravadorLinha> Gravador() const;
    void Registra(const char *tipo, const QString &dados) const;
    void Registra(const char *tipo, quint64 caixa, const QString &dados) const;
    void DefineCaixaGravacao(quint64 caixa) const;

    // vErroThread: the reading thread ended because of an error (set by the thread).
    bool ErroThread() const;
    void DefineErroThread(bool valor);
    // vReiniciaThread: restart the cycle after such an error.
    bool ReiniciaThread() const;
    void DefineReiniciaThread(bool valor);
    // The restart check box as the operator left it (the thread copies it on an error).
    bool ReiniciaMarcado() const;
    void DefineReiniciaMarcado(bool valor);

private:
    // Keeps a code the journal refused (FMutex held).
    void GuardaNaoGuardado(const QString &fonte, const QString &texto);

    // Guards FGravador alone: taken by every device's handler, apart from the fields' lock.
    mutable std::mutex FMutexGravador;
    std::shared_ptr<gravacao::TGravadorLinha> FGravador;

    // Guards every member below: the received texts (written by the UI thread's handlers, read by
    // the reading threads), vControleValor, the code queue, the codes not kept, the counter and
    // the three flags.
    mutable std::mutex FMutex;
    mutable std::condition_variable FAlterado;
    std::array<QString, QuantidadeCampos> FTextos;
    std::deque<std::pair<QString, quint64>> FCodigos;
    std::shared_ptr<TDiarioCodigos> FDiario;
    std::set<quint64> FEmMaos;
    QList<TNaoGuardado> FNaoGuardados;
    quint64 FNaoGuardadosDescartados = 0;
    quint64 FCodigosDescartados = 0;
    quint64 FGeracao = 0;
    bool FErroThread = false;
    bool FReiniciaThread = false;
    bool FReiniciaMarcado = false;
};

} // namespace tavro
