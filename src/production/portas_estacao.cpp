/*
 * Builds one set of serial ports, packet framers, sockets and a server as children of a QObject,
 * and routes what they receive into the shared TCamposRecebidos. Reader packets pass through
 * TRecepcaoLeitor, scale packets and socket text go straight to their own field. The Liga methods
 * attach the same handlers to a socket or server passed in from elsewhere, so the handlers take
 * the socket as a parameter instead of using the members. Scale socket errors go to the general
 * exception report, controller errors only to the log.
 */
#include "production/portas_estacao.h"

#include "peripherals/packet_framer.h"
#include "peripherals/portas.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "ui/tratamento_excecao.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace tavro {

using production::lcProducao;

namespace {

// What the TCP scale's text keeps while no weighing window takes it.
constexpr int kLimiteTextoBalancaIP = 4096;
constexpr int kPrazoTestePortaMs = 200;

} // namespace

// FCampos must stay declared before FRecepcaoLeitor: members are initialised in declaration order,
// and the reception copies FCampos after the parameter has been moved into it. The constructor
// calls open, connect or listen on none of the objects it makes; it only sets them up and wires
// their signals.
TPortasEstacao::TPortasEstacao(std::shared_ptr<TCamposRecebidos> campos, QObject *parent)
    : QObject(parent)
    , FCampos(std::move(campos))
    , FRecepcaoLeitor(std::make_unique<TRecepcaoLeitor>(FCampos, [this](const QString &texto) { emit Monitoragem(texto); }))
{
    FComPortLeitor = new QSerialPort(this);
    FComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    FComPortLeitor->setPortName(QStringLiteral("COM2"));
    FComPortLeitor->setBaudRate(QSerialPort::Baud9600);
    FComPortLeitor->setDataBits(QSerialPort::Data8);
    FComPortLeitor->setParity(QSerialPort::NoParity);
    FComPortLeitor->setStopBits(QSerialPort::OneStop);
    FComPortLeitor->setFlowControl(QSerialPort::HardwareControl);
    FDataPacketLeitor = new peripherals::PacketFramer(this);
    FDataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    FDataPacketLeitor->setDevice(FComPortLeitor);
    FComPortBalanca = new QSerialPort(this);
    FComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    FComPortBalanca->setPortName(QStringLiteral("COM3"));
    FComPortBalanca->setBaudRate(QSerialPort::Baud9600);
    FComPortBalanca->setDataBits(QSerialPort::Data8);
    FComPortBalanca->setParity(QSerialPort::NoParity);
    FComPortBalanca->setStopBits(QSerialPort::OneStop);
    FComPortBalanca->setFlowControl(QSerialPort::NoFlowControl);
    FDataPacketBalanca = new peripherals::PacketFramer(this);
    FDataPacketBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    FDataPacketBalanca->setDevice(FComPortBalanca);
    FssClientBalanca = new QTcpSocket(this);
    FssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    FssClientAutomatizacao = new QTcpSocket(this);
    FssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    FssServerAutomatizacao = new QTcpServer(this);
    FssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    // The framers have a single handler each and are connected directly. The sockets and the
    // server go through the same Liga methods that other sockets use, which keeps the wiring in
    // one place.
    connect(FDataPacketLeitor, &peripherals::PacketFramer::packet, this, &TPortasEstacao::DataPacketLeitorPacket);
    connect(FDataPacketBalanca, &peripherals::PacketFramer::packet, this, &TPortasEstacao::DataPacketBalancaPacket);
    LigaClientBalanca(FssClientBalanca);
    LigaClientAutomatizacao(FssClientAutomatizacao);
    LigaServerAutomatizacao(FssServerAutomatizacao);
}

// FRecepcaoLeitor is released as a member first; the ports, framers and sockets are children and
// are deleted afterwards by the QObject base.
TPortasEstacao::~TPortasEstacao() = default;

void TPortasEstacao::FechaModelos()
{
    // The list needs its explicit QObject type because the members have different classes. The
    // framers are left out, since they only read from the two serial ports closed here.
    for (QObject *componente : std::initializer_list<QObject *>{FComPortLeitor, FComPortBalanca, FssClientBalanca,
                                                                FssClientAutomatizacao, FssServerAutomatizacao})
        FechaPorta(componente);
}

// Blocks the calling thread until the connection opens, fails or the time limit passes. Nothing is
// sent: the connection is only a probe.
bool TPortasEstacao::PortaAberta(int APort, const QString &AAddress)
{
    // Checked before the cast to quint16, which would wrap: 65537 would become port 1 and test the
    // wrong service.
    if (APort < 1 || APort > 65535)
        return false;
    QTcpSocket teste;
    teste.connectToHost(AAddress, static_cast<quint16>(APort));
    const bool aberta = teste.waitForConnected(kPrazoTestePortaMs);
    // Drops the probe at once, whether connected or still trying, without waiting for an orderly
    // close.
    teste.abort();
    return aberta;
}

void TPortasEstacao::DataPacketLeitorPacket(const QString &Str)
{
    FRecepcaoLeitor->Recebe(Str);
}

// Each packet replaces the previous weight text, unlike the TCP scale, whose text is accumulated
// because a read may hold only part of a message.
void TPortasEstacao::DataPacketBalancaPacket(const QString &Str)
{
    FCampos->Grava(TCamposRecebidos::vRetornoComPortBalanca, AparaTexto(Str));
}

void TPortasEstacao::ssClientBalancaRead(QTcpSocket *socket)
{
    // the window takes what arrived (each receipt once); kept bounded while nobody takes it
    FCampos->Acrescenta(TCamposRecebidos::vRetornossClientBalanca, QString::fromLatin1(socket->readAll()),
                        kLimiteTextoBalancaIP);
}

void TPortasEstacao::ssClientAutomatizacaoRead(QTcpSocket *socket)
{
    FCampos->Grava(TCamposRecebidos::vRetornossClientAutomatizacao, AparaTexto(QString::fromLatin1(socket->readAll())));
}

// The text is stored as received, without the AparaTexto trimming the client side applies.
void TPortasEstacao::ssServerAutomatizacaoClientRead(QTcpSocket *socket)
{
    FCampos->Grava(TCamposRecebidos::vRetornossServerAutomatizacao, QString::fromLatin1(socket->readAll()));
}

// The exception is built and handed over without being thrown, so the report gets it in the form
// of a caught error while the event loop carries on undisturbed.
void TPortasEstacao::ssClientBalancaError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    Q_UNUSED(erro);
    const QString texto = QStringLiteral("Erro de comunicação com a balança %1:%2: %3")
                              .arg(socket->peerName())
                              .arg(socket->peerPort())
                              .arg(socket->errorString());
    ui::TrataExcecao(std::make_exception_ptr(std::runtime_error(texto.toStdString())));
}

void TPortasEstacao::ssClientAutomatizacaoError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    // suppressed: a lost controller link simply stops delivering text
    qCInfo(lcProducao, "controlador da linha (cliente): erro %d: %s", static_cast<int>(erro),
           qUtf8Printable(socket->errorString()));
}

void TPortasEstacao::ssServerAutomatizacaoClientError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    qCInfo(lcProducao, "controlador da linha (servidor): erro %d: %s", static_cast<int>(erro),
           qUtf8Printable(socket->errorString()));
}

// The template socket gets the read handler alone and leaves before the error connection is made;
// other scale sockets get both. Connecting the same socket twice would run its handler twice per
// arrival.
void TPortasEstacao::LigaClientBalanca(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ssClientBalancaRead(socket); });
    if (socket == FssClientBalanca)
        return;
    // The thread's scale socket took over only the read handler: its errors are reported as any
    // unhandled error (queued, so a failure during the set-up's wait does not nest a dialog there).
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError erro) { ssClientBalancaError(socket, erro); },
            Qt::QueuedConnection);
}

void TPortasEstacao::LigaClientAutomatizacao(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ssClientAutomatizacaoRead(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError erro) { ssClientAutomatizacaoError(socket, erro); });
}

void TPortasEstacao::LigaServerAutomatizacao(QTcpServer *servidor)
{
    // One newConnection may stand for several waiting clients, so the loop empties the queue. The
    // lambdas capture the client pointer, and their connections end when that client is destroyed.
    connect(servidor, &QTcpServer::newConnection, this, [this, servidor] {
        while (servidor->hasPendingConnections()) {
            QTcpSocket *cliente = servidor->nextPendingConnection();
            connect(cliente, &QTcpSocket::readyRead, this, [this, cliente] { ssServerAutomatizacaoClientRead(cliente); });
            connect(cliente, &QAbstractSocket::errorOccurred, this,
                    [this, cliente](QAbstractSocket::SocketError erro) { ssServerAutomatizacaoClientError(cliente, erro); });
            // A pending connection is a child of the server and would otherwise stay until the
            // server goes, so a controller that reconnects often would pile up dead sockets.
            // deleteLater lets handlers still running on the client finish first.
            connect(cliente, &QAbstractSocket::disconnected, cliente, &QObject::deleteLater);
        }
    });
}

} // namespace tavro
