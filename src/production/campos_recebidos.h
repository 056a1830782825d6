#pragma once

// The texts the screen's port and socket handlers receive for the reading thread, and the flags a
// reading thread leaves for the screen.
//
// Threads: the handlers write the texts on the UI thread; reading threads poll them. The screen
// and each of its reading threads hold this object (shared), so a thread that is still finishing
// its last item after its screen was closed reads valid memory. Every read and write is whole.

#include <QString>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

    // A counter that changes with every write (and every Acorda).
    quint64 Geracao() const;
    // Returns when the counter differs from `vista` or after `prazo`, whichever comes first: a
    // poll that pauses here costs no processor while nothing arrives and reacts to a receipt at
    // once.
    void Aguarda(quint64 vista, std::chrono::milliseconds prazo) const;
    // Wakes every waiter (a stop request does not pass through the fields).
    void Acorda();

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
    // Guards every member below: the received texts (written by the UI thread's handlers, read by
    // the reading threads), vControleValor, the counter and the three flags.
    mutable std::mutex FMutex;
    mutable std::condition_variable FAlterado;
    std::array<QString, QuantidadeCampos> FTextos;
    quint64 FGeracao = 0;
    bool FErroThread = false;
    bool FReiniciaThread = false;
    bool FReiniciaMarcado = false;
};

} // namespace tavro
