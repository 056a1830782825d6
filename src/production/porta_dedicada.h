#pragma once

// A serial device's port read on a thread of its own while the cycle runs (the reader's, the
// scale's). On the UI thread a packet waited behind whatever the screen was doing (a grid refresh,
// a repaint of the window: several milliseconds after every box, more when the operator scrolls):
// a code reached its queue late, and a scale's frames arrived late or bunched inside the weighing
// window. On its own thread a packet reaches the cycle within a blink of leaving the device,
// whatever the screen does. The port's set-up stays on the UI thread (its warnings are dialogs);
// the port, its framer and its watcher (a child of the port) move over once it is open, and come
// back before the port is closed or freed.
//
// Threads: TPortaDedicada is made, used and freed on the UI thread; its port, framer and
// receiving end live on its own thread in between, where `recebe` is called.

#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <functional>

namespace tavro {

namespace peripherals {
class PacketFramer;
}

class TPortaDedicada {
public:
    // `nome`: the thread's name ("PortaLeitor", "PortaBalanca").
    explicit TPortaDedicada(const QString &nome);
    ~TPortaDedicada();
    TPortaDedicada(const TPortaDedicada &) = delete;
    TPortaDedicada &operator=(const TPortaDedicada &) = delete;

    // Moves the open port (with its children) and its framer to the thread; the framer's packets
    // go to `recebe` there. The framer's other receivers are left behind: disconnected.
    void Assume(QSerialPort *porta, peripherals::PacketFramer *pacotes, std::function<void(const QString &)> recebe);
    // Brings port and framer back to the calling thread, port still open, framer without a
    // receiver, and ends the thread. Nothing when nothing was taken.
    void Devolve();
    // Runs `trabalho` on the framer's thread, queued (its own or the caller's when not taken).
    void NoFramer(std::function<void(peripherals::PacketFramer &)> trabalho);

private:
    QThread FThread;
    QPointer<QSerialPort> FPorta;
    QPointer<peripherals::PacketFramer> FPacotes;
    QPointer<QObject> FPaiPorta;
    QPointer<QObject> FPaiPacotes;
    QObject *FReceptor = nullptr; // lives on FThread; packets are taken in its context
};

} // namespace tavro
