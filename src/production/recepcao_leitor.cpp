#include "production/recepcao_leitor.h"

#include "peripherals/log.h"
#include "peripherals/packet_framer.h"
#include "production/campos_recebidos.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"

#include <QSerialPort>

namespace tavro {

using production::lcProducao;

TRecepcaoLeitor::TRecepcaoLeitor(std::shared_ptr<TCamposRecebidos> campos,
                                 std::function<void(const QString &)> monitoragem)
    : FCampos(std::move(campos))
    , FMonitoragem(std::move(monitoragem))
{
}

void TRecepcaoLeitor::Recebe(const QString &pacote)
{
    const QString codigo = AparaTexto(pacote);
    FCampos->Grava(TCamposRecebidos::vRetornoComPortLeitor, codigo);
    if (codigo.isEmpty())
        return;
    // junk beyond a rate is dropped here (counted, and the count logged), so a flooding reader
    // neither writes a row per line without end nor fills the queue ahead of good codes
    if (!CodigoNoLeiaute(codigo) && !FLimiteRefugo.Permite()) {
        if (!FDescartandoRefugo) {
            FDescartandoRefugo = true;
            qCWarning(lcProducao, "leitor: mais de %d leituras inválidas por segundo: as seguintes são descartadas sem registro",
                      TLimiteRefugo::kPorSegundo);
        }
        return;
    }
    FDescartandoRefugo = false;
    if (const quint64 descartados = FLimiteRefugo.TomaDescartados(); descartados > 0) {
        qCWarning(lcProducao, "leitor: %llu leituras inválidas descartadas sem registro (mais de %d por segundo)",
                  static_cast<unsigned long long>(descartados), TLimiteRefugo::kPorSegundo);
        if (FMonitoragem)
            FMonitoragem(QStringLiteral("Leitor: %1 leituras inválidas descartadas sem registro").arg(descartados));
    }
    // every code waits for its turn: one read while a box is being handled is not lost
    if (!FCampos->EnfileiraCodigo(codigo))
        if (const auto diario = FCampos->Diario(); diario && !diario->Falha().isEmpty())
            // named here too: the program may end before the cycle writes its refusal
            qCCritical(lcProducao, "leitor: código %s não guardado no diário de códigos (%s): será recusado",
                       qUtf8Printable(peripherals::textoParaRegistro(codigo)), qUtf8Printable(diario->Falha()));
}

TPortaLeitorDedicada::TPortaLeitorDedicada()
{
    FThread.setObjectName(QStringLiteral("PortaLeitor"));
}

TPortaLeitorDedicada::~TPortaLeitorDedicada()
{
    Devolve();
}

void TPortaLeitorDedicada::Assume(QSerialPort *porta, peripherals::PacketFramer *pacotes,
                                  std::shared_ptr<TRecepcaoLeitor> recepcao)
{
    Devolve();
    if (!porta || !pacotes || !recepcao)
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
    FReceptor->setObjectName(QStringLiteral("RecepcaoLeitor"));
    QObject::connect(pacotes, &peripherals::PacketFramer::packet, FReceptor,
                     [recepcao](const QString &pacote) { recepcao->Recebe(pacote); });
    FThread.start();
    porta->moveToThread(&FThread);
    pacotes->moveToThread(&FThread);
    FReceptor->moveToThread(&FThread);
    qCInfo(lcProducao, "leitor: porta %s lida em thread própria", qUtf8Printable(porta->portName()));
}

void TPortaLeitorDedicada::Devolve()
{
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
    if (porta && FPaiPorta)
        porta->setParent(FPaiPorta.data());
    if (pacotes && FPaiPacotes)
        pacotes->setParent(FPaiPacotes.data());
    FPorta.clear();
    FPacotes.clear();
}

} // namespace tavro
