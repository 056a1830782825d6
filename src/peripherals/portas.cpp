/*
 * Configures, opens, probes and closes the serial ports, sockets and servers behind a station's
 * scales and readers. Settings come from the parameter record or, for a station without one, from
 * a saved port file. Serial set-up closes the port first, which saves its settings, then names it,
 * applies the line settings, tests the device with a temporary QSerialPort and opens it. The
 * plant's name travels as a dynamic property beside the resolved device path, so messages and
 * saved settings can say "COM3" while Qt works with the device. Scale detection listens on one
 * port after another and stores the name that answered in the database.
 */
#include "peripherals/portas.h"

#include "db/query.h"
#include "peripherals/advertencia.h"
#include "peripherals/log.h"
#include "peripherals/packet_framer.h"
#include "peripherals/port_map.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSerialPort>
#include <QSettings>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <array>
#include <stdexcept>

namespace tavro {

using peripherals::lcSerial;

namespace {

// Dynamic properties that carry what the plant calls a port or socket endpoint.
constexpr char kPropriedadeNomePorta[] = "tavroNomePorta";
constexpr char kPropriedadeHost[] = "tavroHost";
constexpr char kPropriedadePortaTcp[] = "tavroPortaTcp";

// Ports objects without a name share this section of PORT.INI, as the plant's did.
const QString kSecaoPadrao = QStringLiteral("ComPort");

// Speeds accepted for a scale. AplicaBitsSegundos skips a value that is not listed, so a new speed
// has to be added here before a record can use it.
constexpr std::array kBitsSegundosBalanca = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                            19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Shorter than the scale's list: 115200 is applied to a scale but skipped for a reader.
constexpr std::array kBitsSegundosLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

// Scale detection: 31 reads 4 ms apart per port, then COM1 to COM20.
constexpr int kLeiturasTeste = 31;
// A silent port costs at most about 31 x 4 = 124 ms of waiting. The configured port plus 20
// scanned ones make 21 x 124 = 2604 ms, besides the time spent opening them.
constexpr int kIntervaloLeituraTesteMs = 4;
constexpr int kMaximoLeituraTeste = 1024;
constexpr int kPortasVarridas = 20;

// Gives an enum value its Qt key, such as "Data8" for eight data bits, so the saved file does not
// hold bare numbers. E must be registered with Qt's meta-object system. A value without a key
// gives an empty text.
template <typename E>
QString chave(E valor)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(valor)));
}

// The reverse of chave(). An unknown key returns false and leaves `valor` untouched, so a caller
// passing an uninitialized variable must test the result before using it.
template <typename E>
bool valorDaChave(const QString &texto, E &valor)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(texto.toLatin1().constData(), &ok);
    if (ok)
        valor = static_cast<E>(v);
    return ok;
}

// Saving and loading both choose their section here, so a port's object name must be set before
// its first configuration and stay the same afterwards.
QString secao(const QSerialPort &porta)
{
    return porta.objectName().isEmpty() ? kSecaoPadrao : porta.objectName();
}

// Logs both the plant name and the device path on failure, since the map may have tied the name to
// an unexpected device. The user is not told here; callers decide that.
bool abrePorta(QSerialPort &porta)
{
    if (porta.open(QIODevice::ReadWrite))
        return true;
    qCWarning(lcSerial, "porta %s (%s): não abriu: %s", qUtf8Printable(NomePorta(porta)),
              qUtf8Printable(porta.portName()), qUtf8Printable(porta.errorString()));
    return false;
}

// The stored host comes first because a disconnected socket no longer reports its peer, and
// messages are written just then. Sockets that did not go through ConectaSocket have no such
// property and use the peer's data.
QString hostSocket(const QTcpSocket &socket)
{
    const QVariant host = socket.property(kPropriedadeHost);
    return host.isValid() ? host.toString() : socket.peerName();
}

// Same rule as hostSocket(); peerPort() is 0 when the socket is not connected.
int portaSocket(const QTcpSocket &socket)
{
    const QVariant porta = socket.property(kPropriedadePortaTcp);
    return porta.isValid() ? porta.toInt() : socket.peerPort();
}

} // namespace

// Without a role the general sentence is enough, which suits the "host:port" text of a socket, as
// that is no name for the port map. With a role the text goes on to one of three causes: no device
// mapped, device missing, or device present but not usable.
QString TextoPortaIndisponivel(const QString &nomePorta, const QString &papel)
{
    QString texto = QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(nomePorta);
    if (papel.isEmpty())
        return texto;
    // which device, and which file of this PC its plant name stands for: the cable to look at
    const QString dispositivo = peripherals::resolvePortName(nomePorta);
    // An empty result covers unknown names as well as names containing a slash or backslash, which
    // the map lookup refuses.
    if (dispositivo.isEmpty())
        return texto + QStringLiteral(" %1: a porta não corresponde a nenhum dispositivo no mapa de portas desta estação.").arg(papel);
    return texto + QStringLiteral(" %1: a porta corresponde a %2 nesta estação (%3).")
                       .arg(papel, dispositivo,
                            QFileInfo::exists(dispositivo) ? QStringLiteral("ocupado por outro programa ou sem permissão")
                                                           : QStringLiteral("o dispositivo não existe"));
}

QString TextoFalhaAberturaSocket(const QString &host, int porta, const QString &erro)
{
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + host + QLatin1Char(':')
           + QString::number(porta) + QLatin1Char('\r') + erro;
}

QString TextoDispositivoDesconhecido()
{
    return QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
}

QString TextoBalancaNaoLocalizada()
{
    return QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                          "Estação de Trabalho!!");
}

// Returns the station folder, not the system's temporary one. The call creates the folder on
// demand and gives an empty text when it cannot be used, so callers must test for that.
QString DiretorioTemporario()
{
    return peripherals::stationFolder();
}

// Turns a plant name into the path given to QSerialPort. With a link /dev/balanca pointing to
// /dev/ttyUSB0, the result is /dev/ttyUSB0; an unknown name gives an empty text.
QString DispositivoPorta(const QString &nome)
{
    const QString dispositivo = peripherals::resolvePortName(nome);
    if (dispositivo.isEmpty())
        return dispositivo;
    // QSerialPort locks per path text: following links gives one lock per device
    const QString canonico = QFileInfo(dispositivo).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. Keeping the mapped path then
    // lets the later error name the missing device.
    return canonico.isEmpty() ? dispositivo : canonico;
}

QString NomePorta(const QSerialPort &porta)
{
    const QVariant nome = porta.property(kPropriedadeNomePorta);
    return nome.isValid() ? nome.toString() : porta.portName();
}

// Property and device path must change together: after a bare setPortName(), messages and saved
// settings would still show the earlier plant name.
void DefineNomePorta(QSerialPort &porta, const QString &nome)
{
    porta.setProperty(kPropriedadeNomePorta, nome);
    porta.setPortName(DispositivoPorta(nome));
}

// The caller must close its own QSerialPort on this device first, because the lock it holds would
// make the test fail. An exception counts as unavailable.
bool PortaDisponivel(const QString &nome)
{
    if (nome.trimmed().isEmpty())
        return false;
    try {
        // Opening it is the only sure test: the device must exist and no one may hold its lock.
        QSerialPort teste;
        teste.setPortName(DispositivoPorta(nome));
        if (!teste.open(QIODevice::ReadWrite)) {
            qCInfo(lcSerial, "porta %s (%s) indisponível: %s", qUtf8Printable(nome),
                   qUtf8Printable(teste.portName()), qUtf8Printable(teste.errorString()));
            return false;
        }
        teste.close();
        return true;
    } catch (...) {
        return false;
    }
}

// A speed outside the list for this kind of device leaves the port's current one in place without
// a log line; only a listed speed that Qt refuses is logged.
void AplicaBitsSegundos(QSerialPort &porta, qint32 bitsSegundos, TipoPeriferico tipo)
{
    const bool aceito = tipo == TipoPeriferico::Balanca
                            ? std::find(kBitsSegundosBalanca.begin(), kBitsSegundosBalanca.end(), bitsSegundos)
                                  != kBitsSegundosBalanca.end()
                            : std::find(kBitsSegundosLeitor.begin(), kBitsSegundosLeitor.end(), bitsSegundos)
                                  != kBitsSegundosLeitor.end();
    if (aceito && !porta.setBaudRate(bitsSegundos))
        qCWarning(lcSerial, "porta %s: velocidade %d recusada", qUtf8Printable(NomePorta(porta)), bitsSegundos);
}

// The cast works because Qt's DataBits values equal the number of bits, Data5 = 5 to Data8 = 8.
// Other numbers leave the present setting.
void AplicaBitsDados(QSerialPort &porta, qint32 bitsDados)
{
    if (bitsDados >= 5 && bitsDados <= 8)
        porta.setDataBits(static_cast<QSerialPort::DataBits>(bitsDados));
}

// Exact comparison is sound here, as 1.0 and 1.5 have exact binary forms. Every other value,
// including a record's initial 0, selects two stop bits.
void AplicaBitsParada(QSerialPort &porta, double bitsParada)
{
    if (bitsParada == 1.0)
        porta.setStopBits(QSerialPort::OneStop);
    else if (bitsParada == 1.5)
        porta.setStopBits(QSerialPort::OneAndHalfStop);
    else
        porta.setStopBits(QSerialPort::TwoStop);
}

void AplicaParidade(QSerialPort &porta, TParidadePeriferico paridade)
{
    switch (paridade) {
    case ppNenhum: porta.setParity(QSerialPort::NoParity); break;
    case ppPar: porta.setParity(QSerialPort::EvenParity); break;
    case ppImpar: porta.setParity(QSerialPort::OddParity); break;
    case ppMarca: porta.setParity(QSerialPort::MarkParity); break;
    // Takes ppEspaco and also any value outside the enum.
    default: porta.setParity(QSerialPort::SpaceParity); break;
    }
}

void AplicaControleFluxo(QSerialPort &porta, TControleFluxo controleFluxo)
{
    switch (controleFluxo) {
    case cfHardware: porta.setFlowControl(QSerialPort::HardwareControl); break;
    case cfSoftware: porta.setFlowControl(QSerialPort::SoftwareControl); break;
    // Covers cfNenhum and any value outside the enum.
    default: porta.setFlowControl(QSerialPort::NoFlowControl); break;
    }
}

// Only starts the connection: connectToHost() returns at once and the outcome comes later through
// the socket's signals. The endpoint is stored before the range check, so even a refused one can
// be named in messages. The check must precede the cast, which would turn 65537 into 1.
void ConectaSocket(QTcpSocket &socket, const QString &host, int porta)
{
    socket.setProperty(kPropriedadeHost, host);
    socket.setProperty(kPropriedadePortaTcp, porta);
    if (porta < 1 || porta > 65535)
        throw std::invalid_argument(QStringLiteral("Porta TCP inválida: %1").arg(porta).toStdString());
    qCInfo(lcSerial, "socket %s:%d: conectando", qUtf8Printable(host), porta);
    socket.connectToHost(host, static_cast<quint16>(porta));
}

// True means a serial port is open and ready. The record is taken by value, so events handled
// during the set-up cannot change it through the caller's copy.
bool ConfiguraPortaBalanca(QObject *componente, TParametrizacaoPeriferico registro)
{
    if (auto *porta = qobject_cast<QSerialPort *>(componente)) {
        DiretorioTemporario();
        // Must come before the availability test, since an open port would hold the lock that the
        // test needs. It also saves the old settings before they are replaced.
        FechaPorta(porta);
        if (registro.Parametrizado) {
            DefineNomePorta(*porta, registro.PortaComunicacao);
            AplicaBitsSegundos(*porta, registro.BitsSegundos, TipoPeriferico::Balanca);
            AplicaBitsDados(*porta, registro.BitsDados);
            AplicaBitsParada(*porta, registro.BitsParada);
            AplicaParidade(*porta, registro.Paridade);
            AplicaControleFluxo(*porta, registro.ControleFluxo);
        } else {
            LeConfiguracaoPorta(*porta, QString(), kArquivoConfiguracaoPorta);
        }
        // A record loaded without a station row has no port name, so the port keeps the settings
        // read from the file but stays closed, with no warning.
        if (registro.PortaComunicacao.isEmpty())
            return false;
        try {
            if (!PortaDisponivel(registro.PortaComunicacao)) {
                ExibeAdvertencia(TextoPortaIndisponivel(registro.PortaComunicacao, QStringLiteral("Balança")));
                return false;
            }
            // The test closed the device again, so another program may take it in between and this
            // opening can still fail; that is logged without a message to the user.
            if (!abrePorta(*porta))
                return false;
            // Drops bytes already waiting, so that reading starts with data received after the
            // set-up.
            porta->clear();
            qCInfo(lcSerial, "balança na porta %s (%s) aberta", qUtf8Printable(registro.PortaComunicacao),
                   qUtf8Printable(porta->portName()));
            return true;
        } catch (...) {
            return false;
        }
    }

    if (auto *socket = qobject_cast<QTcpSocket *>(componente)) {
        try {
            socket->abort();
            socket->close();
            QThread::msleep(250); // lets the peer see the old connection end before the new one
            ConectaSocket(*socket, registro.balancaIP, registro.balancaIpPorta);
        } catch (const std::exception &e) {
            // Reached for errors thrown during the call, such as a TCP port out of range. A host
            // that refuses the connection is reported later by the socket, not here.
            ExibeAdvertencia(TextoFalhaAberturaSocket(registro.balancaIP, registro.balancaIpPorta,
                                                      QString::fromStdString(e.what())));
        } catch (...) {
            ExibeAdvertencia(TextoFalhaAberturaSocket(registro.balancaIP, registro.balancaIpPorta, QString()));
        }
        // False does not mean failure for a socket: the connection is still being made, and
        // VerificaConexaoSocket tells how it went.
        return false;
    }

    ExibeAdvertencia(TextoDispositivoDesconhecido());
    return false;
}

// Works like the scale set-up but accepts only serial ports, and also ties an optional framer to
// the port. True means the reader's port is open.
bool ConfiguraPortaLeitor(QObject *componente, peripherals::PacketFramer *framer, TParametrizacaoPeriferico registro)
{
    auto *porta = qobject_cast<QSerialPort *>(componente);
    if (!porta) {
        ExibeAdvertencia(TextoDispositivoDesconhecido());
        return false;
    }
    DiretorioTemporario();
    FechaPorta(porta);

    QString nomeLeitor = registro.PortaComunicacaoLeitor;
    // Without a station row the name comes from the saved file, so that the test, the messages and
    // the framer refer to the port really configured. If nothing was saved, the port's present
    // name is used.
    if (!registro.Parametrizado) {
        LeConfiguracaoPorta(*porta, QString(), kArquivoConfiguracaoPorta);
        nomeLeitor = NomePorta(*porta);
    }
    try {
        // named and set up also when the device is missing now: it may be opened once it appears
        if (registro.Parametrizado) {
            DefineNomePorta(*porta, registro.PortaComunicacaoLeitor);
            AplicaBitsSegundos(*porta, registro.BitsSegundosLeitor, TipoPeriferico::Leitor);
            AplicaBitsDados(*porta, registro.BitsDadosLeitor);
            AplicaBitsParada(*porta, registro.BitsParadaLeitor);
            AplicaParidade(*porta, registro.ParidadeLeitor);
            AplicaControleFluxo(*porta, registro.ControleFluxoLeitor);
        }
        // Attached before the port opens, so the first data already passes through the framer.
        // Without a station row both strings are empty, and each receipt becomes a packet of its
        // own.
        if (framer) {
            framer->setDevice(porta);
            framer->setStartString(registro.StringInicioLeitor);
            framer->setStopString(registro.StringFimLeitor);
            framer->setSourceName(nomeLeitor);
        }
        if (!PortaDisponivel(nomeLeitor)) {
            ExibeAdvertencia(TextoPortaIndisponivel(nomeLeitor, QStringLiteral("Leitor de código de barras")));
            return false;
        }
        if (!abrePorta(*porta))
            return false;
        porta->clear();
        qCInfo(lcSerial, "leitor na porta %s (%s) aberto", qUtf8Printable(nomeLeitor), qUtf8Printable(porta->portName()));
        return true;
    } catch (...) {
        return false;
    }
}

// Closes a serial port, socket or server; null, other types and components already closed are
// ignored. Exceptions raised while closing are logged and go no further.
void FechaPorta(QObject *componente)
{
    if (!componente)
        return;
    // The blocking call makes the component closed by the time this returns, but its thread must
    // be running an event loop or the caller waits forever. On the same thread that kind of call
    // would deadlock, hence the test.
    if (componente->thread() != QThread::currentThread()) {
        // ports and sockets may only be touched on their own thread
        QMetaObject::invokeMethod(componente, [componente] { FechaPorta(componente); }, Qt::BlockingQueuedConnection);
        return;
    }
    try {
        if (auto *porta = qobject_cast<QSerialPort *>(componente)) {
            if (!porta->isOpen())
                return;
            // Only an open port gets this far, so closing twice does not write the settings again.
            GravaConfiguracaoPorta(porta, QString(), kArquivoConfiguracaoPorta);
            porta->clear();
            porta->close();
            qCInfo(lcSerial, "porta %s fechada", qUtf8Printable(NomePorta(*porta)));
            return;
        }
        if (auto *socket = qobject_cast<QTcpSocket *>(componente)) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                return;
            socket->flush();
            socket->disconnectFromHost();
            // disconnectFromHost() may stay in the closing state while data is unsent. The abort
            // ends it at once, dropping whatever flush() could not pass on.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
            socket->close();
            qCInfo(lcSerial, "socket %s:%d fechado", qUtf8Printable(hostSocket(*socket)), portaSocket(*socket));
            return;
        }
        if (auto *servidor = qobject_cast<QTcpServer *>(componente)) {
            if (!servidor->isListening())
                return;
            // Read before close(), after which serverPort() returns 0.
            const quint16 portaServidor = servidor->serverPort();
            servidor->close();
            // Closing the server only stops it listening; connections still queued have to be
            // taken out and deleted.
            while (servidor->hasPendingConnections())
                delete servidor->nextPendingConnection();
            // accepted connections are the server's children until someone takes them over
            for (QTcpSocket *cliente : servidor->findChildren<QTcpSocket *>())
                cliente->abort();
            qCInfo(lcSerial, "servidor na porta %d fechado", portaServidor);
        }
    } catch (...) {
        qCWarning(lcSerial, "falha ignorada ao fechar uma porta");
    }
}

// A blank `pasta` means the station folder. A component that is not a serial port, or a folder
// that cannot be used, ends the call without saving.
void GravaConfiguracaoPorta(QObject *componente, const QString &pasta, const QString &arquivo)
{
    try {
        const QString destino = pasta.trimmed().isEmpty() ? DiretorioTemporario() : pasta;
        auto *porta = qobject_cast<QSerialPort *>(componente);
        if (!porta || destino.isEmpty())
            return;
        const QString caminho = QDir(destino).filePath(arquivo);
        QSettings ini(caminho, QSettings::IniFormat);
        ini.beginGroup(secao(*porta));
        // The plant name is saved rather than the device path, so a later load looks it up again
        // and follows changes in the port map.
        ini.setValue(QStringLiteral("Port"), NomePorta(*porta));
        ini.setValue(QStringLiteral("BaudRate"), porta->baudRate());
        ini.setValue(QStringLiteral("StopBits"), chave(porta->stopBits()));
        ini.setValue(QStringLiteral("DataBits"), chave(porta->dataBits()));
        ini.setValue(QStringLiteral("Parity"), chave(porta->parity()));
        ini.setValue(QStringLiteral("FlowControl"), chave(porta->flowControl()));
        ini.endGroup();
        // Writes now, so that status() below shows whether the file was really written; otherwise
        // the writing would wait until after the check.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            qCWarning(lcSerial, "porta %s: configuração não gravada em %s", qUtf8Printable(NomePorta(*porta)),
                      qUtf8Printable(caminho));
    } catch (...) {
        qCWarning(lcSerial, "falha ignorada ao gravar a configuração de uma porta");
    }
}

// Returns false and leaves the port as it was when the folder, the file or the port's section is
// missing. Otherwise each key acts by itself: a missing or unreadable one keeps the current
// setting.
bool LeConfiguracaoPorta(QSerialPort &porta, const QString &pasta, const QString &arquivo)
{
    const QString destino = pasta.trimmed().isEmpty() ? DiretorioTemporario() : pasta;
    if (destino.isEmpty())
        return false;
    const QString caminho = QDir(destino).filePath(arquivo);
    if (!QFileInfo::exists(caminho))
        return false;
    QSettings ini(caminho, QSettings::IniFormat);
    ini.beginGroup(secao(porta));
    if (ini.childKeys().isEmpty())
        return false;
    const QString nome = ini.value(QStringLiteral("Port")).toString();
    if (!nome.isEmpty())
        DefineNomePorta(porta, nome);
    const int bitsSegundos = ini.value(QStringLiteral("BaudRate")).toInt();
    // toInt() gives 0 for a missing or non-numeric entry. Unlike AplicaBitsSegundos, this accepts
    // any positive speed the port will take.
    if (bitsSegundos > 0)
        porta.setBaudRate(bitsSegundos);
    QSerialPort::StopBits parada;
    if (valorDaChave(ini.value(QStringLiteral("StopBits")).toString(), parada))
        porta.setStopBits(parada);
    QSerialPort::DataBits dados;
    if (valorDaChave(ini.value(QStringLiteral("DataBits")).toString(), dados))
        porta.setDataBits(dados);
    QSerialPort::Parity paridade;
    if (valorDaChave(ini.value(QStringLiteral("Parity")).toString(), paridade))
        porta.setParity(paridade);
    QSerialPort::FlowControl fluxo;
    if (valorDaChave(ini.value(QStringLiteral("FlowControl")).toString(), fluxo))
        porta.setFlowControl(fluxo);
    return true;
}

// Waits only while the socket is between states; a connected or unconnected one is judged at once.
// Other objects' events may be handled before this returns.
bool VerificaConexaoSocket(QTcpSocket *socket)
{
    if (!socket)
        return false;
    if (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState) {
        // 600 ms for the connection to come up or fail, with events running (the screen stays alive)
        QEventLoop espera;
        QTimer prazo;
        prazo.setSingleShot(true);
        QObject::connect(&prazo, &QTimer::timeout, &espera, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::connected, &espera, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &espera, &QEventLoop::quit);
        prazo.start(600);
        espera.exec();
    }
    // Every state but unconnected passes, so an attempt still in progress after 600 ms also
    // returns true and shows no warning.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return true;
    qCWarning(lcSerial, "socket %s:%d sem conexão: %s", qUtf8Printable(hostSocket(*socket)), portaSocket(*socket),
              qUtf8Printable(socket->errorString()));
    ExibeAdvertencia(TextoPortaIndisponivel(hostSocket(*socket) + QLatin1Char(':') + QString::number(portaSocket(*socket))));
    return false;
}

// Returns the first data to arrive, or an empty text. Nothing is sent, so the device must transmit
// by itself. A port that opened stays open under `nome`, which DetectaPortaBalanca relies on when
// a scale answers.
QString TestaPortaSerial(QSerialPort *porta, const QString &nome)
{
    if (!porta)
        return {};
    // A plain close() instead of FechaPorta, so the names tried during a scan do not overwrite the
    // saved settings.
    porta->close();
    DefineNomePorta(*porta, nome);
    // the test reads the port itself: a framer attached to it must not take the data first
    const QSignalBlocker semEventos(porta);
    if (!abrePorta(*porta))
        return {};
    for (int i = 0; i < kLeiturasTeste; ++i) {
        // Returns as soon as data arrives, so a port that answers early ends the loop well before
        // the full wait.
        porta->waitForReadyRead(kIntervaloLeituraTesteMs);
        const QByteArray recebido = porta->read(kMaximoLeituraTeste);
        if (!recebido.isEmpty()) {
            qCDebug(lcSerial, "porta %s respondeu: %s", qUtf8Printable(nome),
                    qUtf8Printable(peripherals::textoParaRegistro(QString::fromLatin1(recebido))));
            return QString::fromLatin1(recebido);
        }
    }
    return {};
}

void DetectaPortaBalanca(const TParametrizacaoPeriferico &registro, QSerialPort *porta)
{
    if (registro.detectar_porta_serial != 1 || !porta)
        return;
    // Kept before the first test, because each test renames the port.
    const QString configurada = NomePorta(*porta);
    // The configured port is tried first; if it answers, it stays open and neither the scan nor
    // the database update takes place.
    if (!TestaPortaSerial(porta, configurada).isEmpty())
        return;

    for (int n = 1; n <= kPortasVarridas; ++n) {
        const QString nome = QStringLiteral("COM%1").arg(n);
        if (TestaPortaSerial(porta, nome).isEmpty())
            continue;
        qCInfo(lcSerial, "balança encontrada na porta %s (configurada: %s)", qUtf8Printable(nome),
               qUtf8Printable(configurada));
        // Case is ignored, so "com3" in the record and "COM3" found cause no update.
        if (nome.compare(registro.PortaComunicacao, Qt::CaseInsensitive) != 0)
            GravaPortaSerialBalanca(registro, nome);
        return;
    }

    // Nothing answered: the port goes back to the configured name rather than holding COM20,
    // which may be another device of the station.
    porta->close();
    DefineNomePorta(*porta, configurada);
    // Tested first so that a device that is missing or in use is not opened; the warning below
    // appears either way.
    if (PortaDisponivel(configurada))
        abrePorta(*porta);
    ExibeAdvertencia(TextoBalancaNaoLocalizada(), kTituloAviso);
}

// Only the database changes: the record is const here, so its PortaComunicacao keeps the old name
// until the parameters are loaded again. Exceptions are not caught and also pass through
// DetectaPortaBalanca.
void GravaPortaSerialBalanca(const TParametrizacaoPeriferico &registro, const QString &nomePorta)
{
    if (nomePorta.trimmed().isEmpty())
        return;
    db::Query q(QStringLiteral("data_base"));
    q.prepare(QStringLiteral(
        "SELECT pkg_parametro_balanca_item.setar_porta_serial_balanca(\n"
        "         CAST(:p_id_parametro_balanca_item AS numeric), CAST(:p_porta AS text))"));
    // The id travels as a double, and the CAST in the statement turns it into the numeric argument
    // the function takes.
    q.bind(QStringLiteral("p_id_parametro_balanca_item"), registro.id_parametro_balanca_item);
    q.bind(QStringLiteral("p_porta"), nomePorta);
    q.exec();
    qCInfo(lcSerial, "porta %s gravada para o item de balança %.0f", qUtf8Printable(nomePorta),
           registro.id_parametro_balanca_item);
}

} // namespace tavro
