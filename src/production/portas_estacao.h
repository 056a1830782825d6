#pragma once

// The templates of the station's ports and sockets, and their handlers: a reading thread's reader
// and scale ports, framers and sockets are made as children of these, take over their settings
// and are read through these handlers, which put what arrives in the received-text fields (the
// reader's codes into the queue of codes, through TRecepcaoLeitor).
//
// Threads: UI thread (the reader's packets, once the cycle gives the reader a thread of its own,
// are received there; see recepcao_leitor.h).

#include "production/campos_recebidos.h"
#include "production/recepcao_leitor.h"

#include <QAbstractSocket>
#include <QObject>

#include <memory>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace tavro {

namespace peripherals {
class PacketFramer;
}

class TPortasEstacao : public QObject {
    Q_OBJECT
public:
    explicit TPortasEstacao(std::shared_ptr<TCamposRecebidos> campos, QObject *parent = nullptr);
    ~TPortasEstacao() override;

    // The templates a thread's ports and sockets belong to.
    QSerialPort *ComPortLeitor() const { return FComPortLeitor; }
    peripherals::PacketFramer *DataPacketLeitor() const { return FDataPacketLeitor; }
    QSerialPort *ComPortBalanca() const { return FComPortBalanca; }
    peripherals::PacketFramer *DataPacketBalanca() const { return FDataPacketBalanca; }
    QTcpSocket *ClientBalanca() const { return FssClientBalanca; }
    QTcpSocket *ClientAutomatizacao() const { return FssClientAutomatizacao; }
    QTcpServer *ServerAutomatizacao() const { return FssServerAutomatizacao; }

    // The handlers.
    void DataPacketLeitorPacket(const QString &Str);
    void DataPacketBalancaPacket(const QString &Str);
    void ssClientBalancaRead(QTcpSocket *socket);
    void ssClientAutomatizacaoRead(QTcpSocket *socket);
    void ssServerAutomatizacaoClientRead(QTcpSocket *socket);
    void ssClientBalancaError(QTcpSocket *socket, QAbstractSocket::SocketError erro);
    void ssClientAutomatizacaoError(QTcpSocket *socket, QAbstractSocket::SocketError erro);
    void ssServerAutomatizacaoClientError(QTcpSocket *socket, QAbstractSocket::SocketError erro);

    // Gives a thread's socket the handlers: the scale socket only its read handler (its errors
    // reach the general error reporting), the controller sockets read and error handlers.
    void LigaClientBalanca(QTcpSocket *socket);
    void LigaClientAutomatizacao(QTcpSocket *socket);
    void LigaServerAutomatizacao(QTcpServer *servidor);

    // Closes every template (a cycle that ended on an error it could not record).
    void FechaModelos();

    // Whether a TCP connection to address:port opens within 200 ms.
    static bool PortaAberta(int APort, const QString &AAddress);

signals:
    // A line for the diagnostic log.
    void Monitoragem(const QString &texto);

private:
    std::shared_ptr<TCamposRecebidos> FCampos;
    // packets of the template reader (UI thread); a running cycle's reader has its own
    std::unique_ptr<TRecepcaoLeitor> FRecepcaoLeitor;

    QSerialPort *FComPortLeitor = nullptr;
    peripherals::PacketFramer *FDataPacketLeitor = nullptr;
    QSerialPort *FComPortBalanca = nullptr;
    peripherals::PacketFramer *FDataPacketBalanca = nullptr;
    QTcpSocket *FssClientBalanca = nullptr;
    QTcpSocket *FssClientAutomatizacao = nullptr;
    QTcpServer *FssServerAutomatizacao = nullptr;
};

} // namespace tavro
