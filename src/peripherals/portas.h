#pragma once

// Serial ports and scale sockets of the station: availability, opening with the station's
// settings, the reader's packet framer, closing (which keeps the last serial settings in
// PORT.INI), the wait for a client socket, and the search for the port a scale sends on.
//
// Port names are the plant's ("COM3"); the station's port map (peripherals/port_map.h) says
// which device of this machine each one is. A serial port object remembers the plant name it
// was given (NomePorta) while QSerialPort::portName() holds the device.
//
// Threads: call these on the thread that owns the port or socket (the UI thread, where their
// events arrive). FechaPorta may be called from another thread: it then runs on the owner's
// thread and waits for it, so that thread must not be waiting for the caller.
// Expected failures (missing or busy port, refused connection) never raise: they return false
// or the empty text, with the operator warnings of ExibeAdvertencia where the station gives one.

#include "peripherals/parametrizacao_periferico.h"

#include <QString>

class QObject;
class QSerialPort;
class QTcpSocket;

namespace tavro {

namespace peripherals {
class PacketFramer;
}

inline const QString kArquivoConfiguracaoPorta = QStringLiteral("PORT.INI");

// The station folder (the station's own, never the shared temporary folder), created when
// missing, with its trailing separator; empty when it is not safe to use (nothing is then kept).
QString DiretorioTemporario();

// The plant name of a serial port (as given to DefineNomePorta), else its device name.
QString NomePorta(const QSerialPort &porta);
// Names the port and points it at the device the port map gives for that name. A symbolic
// link is followed, so two names of one device share one lock.
void DefineNomePorta(QSerialPort &porta, const QString &nome);
// The device a plant port name designates on this machine.
QString DispositivoPorta(const QString &nome);

// The named port exists and nobody holds it: it can be opened for reading and writing now.
bool PortaDisponivel(const QString &nome);

// The settings tables: what the station rows ask for and what the port gets. A value outside a
// table leaves the port's setting as it was.
enum class TipoPeriferico { Balanca, Leitor };
void AplicaBitsSegundos(QSerialPort &porta, qint32 bitsSegundos, TipoPeriferico tipo);
void AplicaBitsDados(QSerialPort &porta, qint32 bitsDados);
void AplicaBitsParada(QSerialPort &porta, double bitsParada);
void AplicaParidade(QSerialPort &porta, TParidadePeriferico paridade);
void AplicaControleFluxo(QSerialPort &porta, TControleFluxo controleFluxo);

// Opens the scale: a serial port (true when it was opened) or a TCP client (connection started;
// the result is then false, VerificaConexaoSocket says whether it is up).
bool ConfiguraPortaBalanca(QObject *componente, TParametrizacaoPeriferico registro);
// Opens the reader's serial port with its packet framer; true when the port was opened.
bool ConfiguraPortaLeitor(QObject *componente, peripherals::PacketFramer *framer,
                          TParametrizacaoPeriferico registro);

// Starts a client socket's connection to host:port, remembering both for the warnings.
// Raises std::invalid_argument for a port outside 1..65535.
void ConectaSocket(QTcpSocket &socket, const QString &host, int porta);

// Closes a serial port (saving its settings to PORT.INI first), a TCP client or a TCP server
// (dropping its clients). Closed ones and other objects are left alone.
void FechaPorta(QObject *componente);

// Saves a serial port's settings into pasta + arquivo (blank folder: the station temporary
// folder). Failures are logged only.
void GravaConfiguracaoPorta(QObject *componente, const QString &pasta, const QString &arquivo);
// Loads name and settings saved by GravaConfiguracaoPorta; false when there is nothing to load.
bool LeConfiguracaoPorta(QSerialPort &porta, const QString &pasta, const QString &arquivo);

// Gives a client socket 600 ms to connect (events keep running meanwhile); true when it is
// connecting or connected, else the port-unavailable warning with host:port.
bool VerificaConexaoSocket(QTcpSocket *socket);

// Opens the port on `nome` and returns what arrives within about 124 ms (31 reads, 4 ms apart),
// or the empty text. The port stays open on that name when it could be opened.
QString TestaPortaSerial(QSerialPort *porta, const QString &nome);

// With detectar_porta_serial = 1: when the scale is silent on the port's current name, tries
// COM1 to COM20 and keeps the port open on the first that sends; a port found that differs from
// the record's is stored for the scale item. Database errors raise.
void DetectaPortaBalanca(const TParametrizacaoPeriferico &registro, QSerialPort *porta);

// Stores the port found for the record's scale item (alias "data_base"). Database errors raise.
void GravaPortaSerialBalanca(const TParametrizacaoPeriferico &registro, const QString &nomePorta);

// The warning texts. A port's warning names, after the system's own sentence, the device's role
// ("Balança", "Leitor de código de barras") and the device file the port stands for here.
QString TextoPortaIndisponivel(const QString &nomePorta, const QString &papel = QString());
QString TextoFalhaAberturaSocket(const QString &host, int porta, const QString &erro);
QString TextoDispositivoDesconhecido();
QString TextoBalancaNaoLocalizada();

} // namespace tavro
