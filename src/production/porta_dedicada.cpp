/*
 * Lends an open serial port and its framer to a private thread and takes them back. Assume
 * detaches both from their parents, routes the framer's packets to a receiver object and moves all
 * three across. Devolve undoes this from inside that thread, ends it and restores the remembered
 * parents. Whether the thread is running tells Devolve if there is anything to bring back.
 */
#include "production/porta_dedicada.h"

#include "peripherals/packet_framer.h"
#include "production/log.h"

namespace tavro {

using production::lcProducao;

TPortaDedicada::TPortaDedicada(const QString &nome)
{
    FThread.setObjectName(nome);
}

TPortaDedicada::~TPortaDedicada()
{
    // Destroying a QThread that is still running aborts the program, so it must end before the
    // members go.
    Devolve();
}

void TPortaDedicada::Assume(QSerialPort *porta, peripherals::PacketFramer *pacotes,
                            std::function<void(const QString &)> recebe)
{
    // Comes before the null check, so a call with a null argument still ends the previous loan.
    Devolve();
    if (!porta || !pacotes || !recebe)
        return;
    FPorta = porta;
    FPacotes = pacotes;
    FPaiPorta = porta->parent();
    FPaiPacotes = pacotes->parent();
    // objects with a parent cannot change threads; the parents are given back with them
    porta->setParent(nullptr);
    pacotes->setParent(nullptr);
    QObject::disconnect(pacotes, &peripherals::PacketFramer::packet, nullptr, nullptr);

    FReceptor = new QObject;
    FReceptor->setObjectName(FThread.objectName());
    QObject::connect(pacotes, &peripherals::PacketFramer::packet, FReceptor, std::move(recebe));
    FThread.start();
    porta->moveToThread(&FThread);
    pacotes->moveToThread(&FThread);
    FReceptor->moveToThread(&FThread);
    qCInfo(lcProducao, "%s: porta %s lida em thread própria", qUtf8Printable(FThread.objectName()),
           qUtf8Printable(porta->portName()));
}

void TPortaDedicada::Devolve()
{
    // Without a running event loop the blocking call below would wait forever.
    if (!FThread.isRunning()) {
        delete std::exchange(FReceptor, nullptr);
        FPorta.clear();
        FPacotes.clear();
        return;
    }
    QThread *destino = QThread::currentThread();
    QSerialPort *porta = FPorta.data();
    peripherals::PacketFramer *pacotes = FPacotes.data();
    QObject *receptor = std::exchange(FReceptor, nullptr);
    // Run on the port's thread, which never waits for this one: the objects can only be pushed
    // from the thread they live on.
    QMetaObject::invokeMethod(
        receptor,
        [=] {
            if (pacotes) {
                QObject::disconnect(pacotes, &peripherals::PacketFramer::packet, receptor, nullptr);
                pacotes->moveToThread(destino);
            }
            if (porta)
                porta->moveToThread(destino);
            receptor->moveToThread(destino);
        },
        Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
    delete receptor;
    // If the old parent was destroyed meanwhile, the port stays without one and is not freed here.
    if (porta && FPaiPorta)
        porta->setParent(FPaiPorta.data());
    if (pacotes && FPaiPacotes)
        pacotes->setParent(FPaiPacotes.data());
    FPorta.clear();
    FPacotes.clear();
}

// Returns before `trabalho` has run, so whatever it captures must outlive this call; without a
// framer the work is dropped.
void TPortaDedicada::NoFramer(std::function<void(peripherals::PacketFramer &)> trabalho)
{
    if (!FPacotes)
        return;
    QPointer<peripherals::PacketFramer> pacotes = FPacotes;
    QMetaObject::invokeMethod(
        pacotes.data(),
        [pacotes, trabalho = std::move(trabalho)] {
            if (pacotes)
                trabalho(*pacotes);
        },
        Qt::QueuedConnection);
}

} // namespace tavro
