#include "production/tf_producaoautomatizada.h"

#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "production/recepcao_leitor.h"
#include "ui/tratamento_excecao.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

// The screen's handlers of the ports and sockets: what they receive goes to the reading thread's
// fields (UI thread).

namespace tavro {

using production::lcProducao;

namespace {

// What the TCP scale's text keeps while no weighing window takes it.
constexpr int kLimiteTextoBalancaIP = 4096;

} // namespace

void TF_ProducaoAutomatizada::DataPacketLeitorPacket(const QString &Str)
{
    FRecepcaoLeitor->Recebe(Str);
}

void TF_ProducaoAutomatizada::DataPacketBalancaPacket(const QString &Str)
{
    FCampos->Grava(TCamposRecebidos::vRetornoComPortBalanca, AparaTexto(Str));
}

void TF_ProducaoAutomatizada::ssClientBalancaRead(QTcpSocket *socket)
{
    // the window takes what arrived (each receipt once); kept bounded while nobody takes it
    FCampos->Acrescenta(TCamposRecebidos::vRetornossClientBalanca, QString::fromLatin1(socket->readAll()),
                        kLimiteTextoBalancaIP);
}

void TF_ProducaoAutomatizada::ssClientAutomatizacaoRead(QTcpSocket *socket)
{
    FCampos->Grava(TCamposRecebidos::vRetornossClientAutomatizacao, AparaTexto(QString::fromLatin1(socket->readAll())));
}

void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientRead(QTcpSocket *socket)
{
    FCampos->Grava(TCamposRecebidos::vRetornossServerAutomatizacao, QString::fromLatin1(socket->readAll()));
}

void TF_ProducaoAutomatizada::ssClientBalancaError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    Q_UNUSED(erro);
    const QString texto = QStringLiteral("Erro de comunicação com a balança %1:%2: %3")
                              .arg(socket->peerName())
                              .arg(socket->peerPort())
                              .arg(socket->errorString());
    ui::TrataExcecao(std::make_exception_ptr(std::runtime_error(texto.toStdString())));
}

void TF_ProducaoAutomatizada::ssClientAutomatizacaoError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    // suppressed: a lost controller link simply stops delivering text
    qCInfo(lcProducao, "controlador da linha (cliente): erro %d: %s", static_cast<int>(erro),
           qUtf8Printable(socket->errorString()));
}

void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientError(QTcpSocket *socket, QAbstractSocket::SocketError erro)
{
    qCInfo(lcProducao, "controlador da linha (servidor): erro %d: %s", static_cast<int>(erro),
           qUtf8Printable(socket->errorString()));
}

void TF_ProducaoAutomatizada::LigaClientBalanca(QTcpSocket *socket)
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

void TF_ProducaoAutomatizada::LigaClientAutomatizacao(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ssClientAutomatizacaoRead(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError erro) { ssClientAutomatizacaoError(socket, erro); });
}

void TF_ProducaoAutomatizada::LigaServerAutomatizacao(QTcpServer *servidor)
{
    connect(servidor, &QTcpServer::newConnection, this, [this, servidor] {
        while (servidor->hasPendingConnections()) {
            QTcpSocket *cliente = servidor->nextPendingConnection();
            connect(cliente, &QTcpSocket::readyRead, this, [this, cliente] { ssServerAutomatizacaoClientRead(cliente); });
            connect(cliente, &QAbstractSocket::errorOccurred, this,
                    [this, cliente](QAbstractSocket::SocketError erro) { ssServerAutomatizacaoClientError(cliente, erro); });
            connect(cliente, &QAbstractSocket::disconnected, cliente, &QObject::deleteLater);
        }
    });
}

} // namespace tavro
