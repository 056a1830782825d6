#pragma once

// The reader's packets on their way to the reading thread.
//
// TRecepcaoLeitor is what happens to one packet of the reader: trimmed, kept as the latest
// reader text, refused beyond a rate when it is junk, queued for the cycle. It runs on whichever
// thread receives the reader (one at a time).
//
// TPortaLeitorDedicada gives the reader's port a thread of its own while the cycle runs. On the
// UI thread a code waited behind whatever the screen was doing (a grid refresh, a repaint of the
// window: several milliseconds after every box, more when the operator scrolls); on its own thread
// it reaches the queue within a blink of leaving the device, whatever the screen does. The port's
// set-up stays on the UI thread (its warnings are dialogs); the port, its framer and its watcher
// (a child of the port) move over once it is open, and come back before the port is closed or
// freed.
//
// Threads: TPortaLeitorDedicada is made, used and freed on the UI thread; its port, framer and
// receiving end live on its own thread in between.

#include "production/aquisicao.h"

#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace tavro {

namespace peripherals {
class PacketFramer;
}

class TCamposRecebidos;

class TRecepcaoLeitor {
public:
    // `monitoragem` takes the lines for the operator's log; it is called on the receiving thread.
    TRecepcaoLeitor(std::shared_ptr<TCamposRecebidos> campos, std::function<void(const QString &)> monitoragem);

    void Recebe(const QString &pacote);

private:
    std::shared_ptr<TCamposRecebidos> FCampos;
    std::function<void(const QString &)> FMonitoragem;
    TLimiteRefugo FLimiteRefugo;
    bool FDescartandoRefugo = false;
};

class TPortaLeitorDedicada {
public:
    TPortaLeitorDedicada();
    ~TPortaLeitorDedicada();
    TPortaLeitorDedicada(const TPortaLeitorDedicada &) = delete;
    TPortaLeitorDedicada &operator=(const TPortaLeitorDedicada &) = delete;

    // Moves the open port (with its children) and its framer to the thread; the framer's packets
    // go to `recepcao` there. The framer's other receivers are left behind: disconnected.
    void Assume(QSerialPort *porta, peripherals::PacketFramer *pacotes, std::shared_ptr<TRecepcaoLeitor> recepcao);
    // Brings port and framer back to the calling thread, port still open, framer without a
    // receiver, and ends the thread. Nothing when nothing was taken.
    void Devolve();

private:
    QThread FThread;
    QPointer<QSerialPort> FPorta;
    QPointer<peripherals::PacketFramer> FPacotes;
    QPointer<QObject> FPaiPorta;
    QPointer<QObject> FPaiPacotes;
    QObject *FReceptor = nullptr; // lives on FThread; packets are taken in its context
};

} // namespace tavro
