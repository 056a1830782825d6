// Serial ports and sockets on real pseudo-terminals and loopback TCP.

#include "peripherals/packet_framer.h"
#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/portas.h"
#include "peripherals/rotina_balanca.h"
#include "peripherals/vigia_porta.h"
#include "peripherals_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tavro;
using tavro::peripherals::PacketFramer;
using tavro::test::PtyPair;
using tavro::test::Simulator;
using tavro::test::TemporaryStation;
using tavro::test::WarningCapture;

namespace {

// The base record for the tests: scale on COM3 and reader on COM2, both at 9600 baud with 8 data
// bits and 1 stop bit, reader packets ending in a carriage return. It is returned by value, so a
// test can change fields without affecting another. Fields not set here keep the defaults of the
// type.
TParametrizacaoPeriferico estacao()
{
    TParametrizacaoPeriferico r;
    r.Parametrizado = true;
    r.PortaComunicacao = QStringLiteral("COM3");
    r.BitsSegundos = 9600;
    r.BitsDados = 8;
    r.BitsParada = 1;
    r.PortaComunicacaoLeitor = QStringLiteral("COM2");
    r.BitsSegundosLeitor = 9600;
    r.BitsDadosLeitor = 8;
    r.BitsParadaLeitor = 1;
    r.StringFimLeitor = QStringLiteral("\r");
    return r;
}

// gtest builds a new fixture for each test, so the station folder, its port map and the list of
// warnings belong to one test alone. The members are destroyed in reverse order, captured before
// station.
class Portas : public ::testing::Test {
protected:
    TemporaryStation station;
    WarningCapture captured;
};

TEST_F(Portas, AvailabilityOfMissingFreeAndHeldPorts)
{
    PtyPair pty;
    const QString link = station.path() + QStringLiteral("/scale-link");
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    // COM3 leads to the terminal directly and COM12 through the link, so two port names stand for
    // one device.
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}, {QStringLiteral("COM12"), link}});

    EXPECT_TRUE(PortaDisponivel(QStringLiteral("COM3")));
    EXPECT_TRUE(PortaDisponivel(QStringLiteral("COM12"))); // two digits: through the map like any other
    EXPECT_FALSE(PortaDisponivel(pty.slavePath()));        // a path is no port name: only the map names devices
    EXPECT_FALSE(PortaDisponivel(QStringLiteral("COM4")));
    EXPECT_FALSE(PortaDisponivel(QString()));
    EXPECT_FALSE(PortaDisponivel(QStringLiteral("/dev/nao-existe")));

    // An open QSerialPort holds its device exclusively, so a second open fails even within this
    // process. The holder therefore plays the part of another program.
    QSerialPort holder;
    DefineNomePorta(holder, QStringLiteral("COM3"));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    EXPECT_FALSE(PortaDisponivel(QStringLiteral("COM3")));
    EXPECT_FALSE(PortaDisponivel(QStringLiteral("COM12"))); // another name of the same device
    holder.close();
    EXPECT_TRUE(PortaDisponivel(QStringLiteral("COM12")));
}

TEST_F(Portas, ScaleOpensOnTheConfiguredPortWithTheScaleSettings)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}});
    TParametrizacaoPeriferico r = estacao();
    // 115200 differs both from the 9600 of estacao() and from the QSerialPort default, so the
    // check below shows that the rate came from this record.
    r.BitsSegundos = 115200;

    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    EXPECT_TRUE(port.isOpen());
    // NomePorta gives back the station's port name, not the path of the terminal behind it.
    EXPECT_EQ(NomePorta(port), QStringLiteral("COM3"));
    EXPECT_EQ(port.baudRate(), 115200);
    EXPECT_TRUE(captured.warnings.empty());

    // The escape \x02 ends at S because S is no hexadecimal digit. A digit or a letter from A to F
    // straight after it would be taken into the escape.
    pty.write("\x02S001234\r");
    ASSERT_TRUE(port.waitForReadyRead(5000));
    // Only the start is compared, since a serial line may deliver the text in pieces and one
    // readyRead need not bring all of it.
    EXPECT_TRUE(port.readAll().startsWith("\x02S"));
}

TEST_F(Portas, StationSettingsThatAPseudoTerminalRefusesStillOpen)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}});
    // The stop bits are a fractional number because 1.5 is a setting of its own. Each value is
    // tried together with a parity and 7 data bits.
    for (const double stop : {1.0, 1.5, 2.0}) {
        TParametrizacaoPeriferico r = estacao();
        r.BitsParada = stop;
        r.Paridade = ppPar;
        r.BitsDados = 7;
        // A new port for each round, so that no setting is carried over from the round before.
        QSerialPort port;
        EXPECT_TRUE(ConfiguraPortaBalanca(&port, r)) << stop;
        // The device has to be free again before the next round opens it under the same name.
        FechaPorta(&port);
    }
}

TEST_F(Portas, MissingOrBusyScalePortIsReportedAlike)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}});
    // This port keeps the device open for the whole test, so the first attempt below meets a busy
    // port. The second names COM9, which the map does not hold.
    QSerialPort other;
    DefineNomePorta(other, QStringLiteral("COM3"));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));

    QSerialPort port;
    EXPECT_FALSE(ConfiguraPortaBalanca(&port, estacao()));
    TParametrizacaoPeriferico missing = estacao();
    missing.PortaComunicacao = QStringLiteral("COM9");
    EXPECT_FALSE(ConfiguraPortaBalanca(&port, missing));
    EXPECT_FALSE(port.isOpen());
    // the system's sentence, then the device's role and the file the port stands for on this PC
    const QStringList textos = captured.texts();
    // An assertion that ends the test, because the lines below index both texts. Two failed calls
    // must give exactly two warnings, in the order of the calls.
    ASSERT_EQ(textos.size(), 2) << textos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(textos.at(0), QStringLiteral("Porta de Comunicação parametrizada \"COM3\" não existe ou está indisponível. "
                                           "Balança: a porta corresponde a %1 nesta estação (ocupado por outro programa "
                                           "ou sem permissão).").arg(pty.slavePath()));
    // (a port the test's map leaves out stands for a file that does not exist)
    EXPECT_TRUE(textos.at(1).startsWith(QStringLiteral("Porta de Comunicação parametrizada \"COM9\" não existe ou está "
                                                       "indisponível. Balança: a porta corresponde a ")))
        << textos.at(1).toStdString();
    // Only the start and the end of this text are compared. The path between them belongs to the
    // station's map and is not known here.
    EXPECT_TRUE(textos.at(1).endsWith(QStringLiteral(" nesta estação (o dispositivo não existe).")))
        << textos.at(1).toStdString();
    EXPECT_EQ(captured.warnings.front().caption, QStringLiteral(".:: Advertência ::."));
}

TEST_F(Portas, UnknownComponentIsAWarningNotACrash)
{
    // A plain QObject is neither a serial port nor a socket, so there is nothing to configure. The
    // call must return false and warn, without using the object as a port.
    QObject something;
    EXPECT_FALSE(ConfiguraPortaBalanca(&something, estacao()));
    EXPECT_FALSE(ConfiguraPortaLeitor(&something, nullptr, estacao()));
    // A null component is treated like one of an unknown type: false and the same warning.
    EXPECT_FALSE(ConfiguraPortaBalanca(nullptr, estacao()));
    ASSERT_EQ(captured.warnings.size(), 3u);
    for (const auto &w : captured.warnings)
        EXPECT_EQ(w.text, TextoDispositivoDesconhecido());
}

TEST_F(Portas, ReaderFramerDeliversPacketsBetweenStartAndStop)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM2"), pty.slavePath()}});
    TParametrizacaoPeriferico r = estacao();
    r.StringInicioLeitor = QStringLiteral("#");
    r.StringFimLeitor = QStringLiteral("\r\n");
    r.BitsSegundosLeitor = 115200; // not a reader rate: the port keeps its own

    QSerialPort port;
    // 4800 is neither the QSerialPort default nor a rate in the record, so finding it again after
    // the call shows that the rate was left alone.
    port.setBaudRate(4800);
    PacketFramer framer;
    // The spy is connected before the port is configured, so no packet can come before it listens.
    QSignalSpy packets(&framer, &PacketFramer::packet);
    ASSERT_TRUE(ConfiguraPortaLeitor(&port, &framer, r));
    EXPECT_EQ(port.baudRate(), 4800);
    EXPECT_EQ(r.PortaComunicacaoLeitor, QStringLiteral("COM2"));

    // The text before # belongs to no packet and must be dropped. The first packet is split over
    // two writes, and the second write also carries the next packet whole, so the framer has to
    // join pieces as well as separate packets.
    pty.write("noise#000000001100001100001");
    pty.write("001%\r\n#SECOND\r\n");
    // The bytes reach the framer through the port's signals, which need a running event loop, so
    // the test waits for the packets instead of reading them at once.
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() >= 2; }));
    EXPECT_EQ(packets.at(0).at(0).toString(), QStringLiteral("000000001100001100001001%"));
    EXPECT_EQ(packets.at(1).at(0).toString(), QStringLiteral("SECOND"));
}

TEST_F(Portas, ReaderPortMissingOrBusy)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM2"), pty.slavePath()}});
    QSerialPort holder;
    DefineNomePorta(holder, QStringLiteral("COM2"));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    QSerialPort port;
    PacketFramer framer;
    EXPECT_FALSE(ConfiguraPortaLeitor(&port, &framer, estacao()));
    // The whole list is compared, so a second warning for the same failure would break the test
    // too.
    EXPECT_EQ(captured.texts(), QStringList{TextoPortaIndisponivel(QStringLiteral("COM2"))
                                            + QStringLiteral(" Leitor de código de barras: a porta corresponde a %1 nesta "
                                                             "estação (ocupado por outro programa ou sem permissão).")
                                                  .arg(pty.slavePath())});
}

TEST_F(Portas, ClosingWritesPortIniOnce)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}});
    TParametrizacaoPeriferico r = estacao();
    // Rate, parity and flow control differ from the QSerialPort defaults, so an INI holding only
    // defaults would not pass the checks below.
    r.BitsSegundos = 19200;
    r.Paridade = ppImpar;
    r.ControleFluxo = cfSoftware;
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    // Opening must not write the file. Without this check the file found after closing could have
    // come from the open.
    ASSERT_FALSE(QFile::exists(station.portIniPath()));

    FechaPorta(&port);
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(QFile::exists(station.portIniPath()));
    {
        // The settings object lives only in this block, so it is gone before the file is removed
        // below.
        QSettings ini(station.portIniPath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("ComPort"));
        EXPECT_EQ(ini.value(QStringLiteral("Port")).toString(), QStringLiteral("COM3"));
        EXPECT_EQ(ini.value(QStringLiteral("BaudRate")).toInt(), 19200);
        // Parity, flow control, data bits and stop bits are stored by name, while the rate is
        // stored as a number.
        EXPECT_EQ(ini.value(QStringLiteral("Parity")).toString(), QStringLiteral("OddParity"));
        EXPECT_EQ(ini.value(QStringLiteral("FlowControl")).toString(), QStringLiteral("SoftwareControl"));
        EXPECT_EQ(ini.value(QStringLiteral("DataBits")).toString(), QStringLiteral("Data8"));
        EXPECT_EQ(ini.value(QStringLiteral("StopBits")).toString(), QStringLiteral("OneStop"));
    }
    // With the file removed, closing the same port again shows whether a port that is already
    // closed writes it. It must not.
    ASSERT_TRUE(QFile::remove(station.portIniPath()));
    FechaPorta(&port);
    EXPECT_FALSE(QFile::exists(station.portIniPath()));
}

TEST_F(Portas, WithoutParametersThePortsComeFromPortIni)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM7"), pty.slavePath()}});
    {
        QSerialPort saved;
        // This port is never opened. Its name and settings alone are enough for saving.
        DefineNomePorta(saved, QStringLiteral("COM7"));
        saved.setBaudRate(2400);
        saved.setParity(QSerialPort::EvenParity);
        // A folder of nothing but spaces stands for the station's own place, as the check on
        // portIniPath() below shows.
        GravaConfiguracaoPorta(&saved, QStringLiteral("   "), QStringLiteral("PORT.INI"));
    }
    ASSERT_TRUE(QFile::exists(station.portIniPath()));
    const TParametrizacaoPeriferico semLinha; // no station row

    QSerialPort scale;
    EXPECT_FALSE(ConfiguraPortaBalanca(&scale, semLinha)); // configured, but the record names no port
    EXPECT_FALSE(scale.isOpen());
    // Although the call returned false, name, rate and parity were taken from the INI.
    EXPECT_EQ(NomePorta(scale), QStringLiteral("COM7"));
    EXPECT_EQ(scale.baudRate(), 2400);
    EXPECT_EQ(scale.parity(), QSerialPort::EvenParity);

    QSerialPort reader;
    PacketFramer framer;
    // Unlike the scale, the reader opens on the port named in the INI. Both fall back to COM7, so
    // this open depends on the scale having left the device free.
    EXPECT_TRUE(ConfiguraPortaLeitor(&reader, &framer, semLinha));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(NomePorta(reader), QStringLiteral("COM7"));
    EXPECT_TRUE(captured.warnings.empty());
}

TEST_F(Portas, PortIniInAnotherFolder)
{
    QSerialPort port;
    // COM4 has no terminal behind it here. Saving and loading need only the name and the settings,
    // not a device.
    DefineNomePorta(port, QStringLiteral("COM4"));
    port.setBaudRate(38400);
    const QString folder = station.path() + QStringLiteral("/outra");
    QDir().mkpath(folder);
    GravaConfiguracaoPorta(&port, folder, QStringLiteral("SERIAL.INI"));
    QSerialPort back;
    // The folder ends in a slash here and had none when the file was written. Both forms must lead
    // to the same file.
    ASSERT_TRUE(LeConfiguracaoPorta(back, folder + QLatin1Char('/'), QStringLiteral("SERIAL.INI")));
    EXPECT_EQ(NomePorta(back), QStringLiteral("COM4"));
    EXPECT_EQ(back.baudRate(), 38400);
    GravaConfiguracaoPorta(nullptr, folder, QStringLiteral("X.INI")); // not a serial port: nothing
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/X.INI")));
}

TEST_F(Portas, TestaPortaSerialReadsWhatArrivesEvenWithAFramerAttached)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM5"), pty.slavePath()}});
    QSerialPort port;
    PacketFramer framer;
    // The framer is attached before the port opens, so it could take the arriving bytes first.
    // TestaPortaSerial must still return them.
    framer.setDevice(&port);
    framer.setStopString(QStringLiteral("\r"));

    // An empty result has two meanings, told apart by the port's state: a silent device leaves the
    // port open, and a missing one, as with COM6 below, leaves it closed.
    EXPECT_TRUE(TestaPortaSerial(&port, QStringLiteral("COM5")).isEmpty()); // silent
    EXPECT_TRUE(port.isOpen());
    port.close();
    // The bytes are sent while the port is closed, and the call that opens it must still return
    // them, the final \r included.
    pty.write("\x02S000500\r");
    EXPECT_EQ(TestaPortaSerial(&port, QStringLiteral("COM5")), QStringLiteral("\x02S000500\r"));
    EXPECT_TRUE(TestaPortaSerial(&port, QStringLiteral("COM6")).isEmpty()); // no device
    EXPECT_FALSE(port.isOpen());
}

TEST_F(Portas, ClosingSocketsAndServers)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which serverPort() then gives to the client.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The client can count as connected before the server object has noticed it, so the test waits
    // for the server's side as well.
    ASSERT_TRUE(test::waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    // The accepted socket is a child of the server. QTcpServer::close alone only stops listening,
    // so the client's disconnect below shows that FechaPorta ended the accepted connection too.
    ASSERT_EQ(accepted->parent(), &server);

    QSignalSpy dropped(&client, &QTcpSocket::disconnected);
    FechaPorta(&server);
    EXPECT_FALSE(server.isListening());
    // The signal may already have come before wait() starts. In that case wait() sees no further
    // one and returns false, and the count decides.
    EXPECT_TRUE(dropped.wait(5000) || dropped.size() == 1);

    QTcpSocket idle;
    FechaPorta(&idle); // inactive: left alone
    FechaPorta(&client);
    EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
    // Closing sockets and servers leaves no port INI behind, unlike closing a serial port.
    EXPECT_FALSE(QFile::exists(station.portIniPath()));
}

TEST_F(Portas, ClosingFromAnotherThreadRunsOnTheOwnersThread)
{
    PtyPair pty;
    station.mapOnly({{QStringLiteral("COM3"), pty.slavePath()}});
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, estacao()));
    QThread *worker = QThread::create([&] { FechaPorta(&port); });
    worker->start();
    // This thread owns the port, so a close handed over to it needs its event loop. waitUntil
    // keeps that loop going, while worker->wait() would block it.
    ASSERT_TRUE(test::waitUntil([&] { return worker->isFinished(); }));
    // Deleted only once it has finished, because destroying a QThread that still runs aborts the
    // program.
    delete worker;
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(QFile::exists(station.portIniPath()));
}

TEST_F(Portas, ScaleOverTcpConnectsAndIsChecked)
{
    // the record holds a 16-bit port: listen below 32768
    QTcpServer scale;
    // The search starts at a port taken from the process id, so that tests run side by side seldom
    // meet: process 12345 tries 22345, then 22352, and so on. It ends at the first free port or
    // before 32768, the first value the signed field cannot hold.
    for (int p = 20000 + QCoreApplication::applicationPid() % 10000; !scale.isListening() && p < 32768; p += 7)
        scale.listen(QHostAddress::LocalHost, static_cast<quint16>(p));
    ASSERT_TRUE(scale.isListening());
    TParametrizacaoPeriferico r = estacao();
    r.balancaComunicacao = QStringLiteral("I");
    r.balancaIP = QStringLiteral("127.0.0.1");
    r.balancaIpPorta = static_cast<qint16>(scale.serverPort());

    QTcpSocket client;
    EXPECT_FALSE(ConfiguraPortaBalanca(&client, r)); // a socket never reports "opened"
    // The outcome of a socket comes from this second call: the first returns false even when all
    // is well, and here the connection is found to stand.
    EXPECT_TRUE(VerificaConexaoSocket(&client));
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(captured.warnings.empty());

    // With the listener closed, the same address now refuses connections, which gives the failing
    // case without a second port.
    scale.close();
    FechaPorta(&client);
    QTcpSocket refused;
    ConfiguraPortaBalanca(&refused, r);
    EXPECT_FALSE(VerificaConexaoSocket(&refused));
    // The list covers the whole test: no warning from the good connection and a single one for the
    // two calls on the refused socket.
    EXPECT_EQ(captured.texts(),
              QStringList {TextoPortaIndisponivel(QStringLiteral("127.0.0.1:%1").arg(r.balancaIpPorta))});
}

TEST_F(Portas, TcpPortThatDoesNotFitIsReportedNotWrapped)
{
    TParametrizacaoPeriferico r = estacao();
    r.balancaIP = QStringLiteral("127.0.0.1");
    // 40000 is above 32767, so the signed 16-bit field holds 40000 - 65536 = -25536.
    r.balancaIpPorta = static_cast<qint16>(static_cast<quint16>(40000)); // as loaded: -25536
    QTcpSocket client;
    EXPECT_FALSE(ConfiguraPortaBalanca(&client, r));
    EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
    ASSERT_EQ(captured.warnings.size(), 1u);
    // The message shows the number as the record holds it, not turned back into 40000.
    EXPECT_TRUE(captured.warnings.front().text.startsWith(
        QStringLiteral("Não foi possível abrir a porta de comunicação \"127.0.0.1:-25536\r")));
    EXPECT_EQ(captured.warnings.front().caption, QStringLiteral(".:: Advertência ::."));
}

TEST_F(Portas, ReaderSimulatorThroughTheReaderPort)
{
    // The doubled backslashes pass the escapes on as plain text, so the simulator receives the
    // characters \x02 and \r and not the control characters themselves.
    Simulator reader(QStringLiteral(TAVRO_READER_SIM), {QStringLiteral("--start"), QStringLiteral("\\x02"),
                                                        QStringLiteral("--stop"), QStringLiteral("\\r")});
    station.mapOnly({{QStringLiteral("COM2"), reader.announced(QStringLiteral("pty"))}});
    TParametrizacaoPeriferico r = estacao();
    // The start character has to match the simulator's --start. The stop character already
    // matches, since estacao() sets a carriage return.
    r.StringInicioLeitor = QString(QChar(2));
    QSerialPort port;
    PacketFramer framer;
    QSignalSpy packets(&framer, &PacketFramer::packet);
    ASSERT_TRUE(ConfiguraPortaLeitor(&port, &framer, r));
    // This text ends in the stop character but has no start character, so it must give no packet.
    // That the code is the first packet below proves it was dropped.
    EXPECT_EQ(reader.command(QStringLiteral("raw garbage\\r")), QStringLiteral("ok raw"));
    EXPECT_TRUE(reader.command(QStringLiteral("code 000000001100001100001001%")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(test::waitUntil([&] { return !packets.isEmpty(); }));
    EXPECT_EQ(packets.at(0).at(0).toString(), QStringLiteral("000000001100001100001001%"));
}

TEST_F(Portas, ScaleSimulatorOverTcpThroughTheStreamCutter)
{
    Simulator sim(QStringLiteral(TAVRO_SCALE_SIM), {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--interval"),
                                                    QStringLiteral("20"), QStringLiteral("--weight"), QStringLiteral("12.345"),
                                                    QStringLiteral("--settle"), QStringLiteral("0"), QStringLiteral("--garbage"),
                                                    QStringLiteral("0.3")});
    const QString address = sim.announced(QStringLiteral("tcp"));
    QTcpSocket socket;
    // The address is announced as host:port. The part before the first colon is the host and the
    // rest is the port.
    socket.connectToHost(address.section(QLatin1Char(':'), 0, 0), address.section(QLatin1Char(':'), 1).toUShort());
    ASSERT_TRUE(socket.waitForConnected(5000));

    // The stability character takes one place and the weight six, which makes the buffer size of
    // 7. With three decimals, the digits 012345 read as 12.345.
    TBalanca b;
    b.SetPosicaoCaracterEstabilizacao(1);
    b.SetCaracterPesoEstavel(QStringLiteral("S"));
    b.SetPosicaoInicioPeso(2);
    b.SetTamanhoPeso(6);
    b.SetCasasDecimaisPeso(3);
    b.SetUtilizaEstabilizacaoBalanca(1);
    b.SetTamanhoBuffer(7);
    b.SetCaracterInicioString(2);
    int frames = 0;
    // One step of reading: it takes what has arrived, or waits up to 50 ms for more, and hands it
    // to geraStringLeitura. An empty result means that no frame came out of this step, so nothing
    // is processed or counted.
    auto pump = [&] {
        if (socket.bytesAvailable() || socket.waitForReadyRead(50)) {
            // Latin-1 turns each byte into exactly one character, so garbage bytes cannot change
            // the length of the text.
            const QString frame = b.geraStringLeitura(QString::fromLatin1(socket.readAll()));
            if (!frame.isEmpty()) {
                b.processarString(frame);
                ++frames;
            }
        }
        // Checked after every step, with or without a frame, so that garbage cannot make the kept
        // text grow past its limit unnoticed.
        EXPECT_LE(b.StringSerial().size(), TBalanca::kLimiteStringSerial);
    };
    ASSERT_TRUE(test::waitUntil([&] { pump(); return frames >= 3 && b.Peso() == 12.345; }, 10000));
    EXPECT_TRUE(b.PesoEstavel());

    EXPECT_TRUE(sim.command(QStringLiteral("weight 0.8")).startsWith(QStringLiteral("ok")));
    // Frames sent before the command may still be on their way with the old weight, so the test
    // reads on until the new one appears.
    ASSERT_TRUE(test::waitUntil([&] { pump(); return b.Peso() == 0.8; }, 10000));
}

} // namespace

namespace {

// A reader whose device goes away (the other end of its line closed) is closed, reported once,
// and opened again on the same plant name when a device is there again (here a new terminal
// behind the same link); what it sends then is read.
TEST_F(Portas, AGuardedPortIsReopenedWhenItsDeviceComesBack)
{
    // COM2 is mapped to this link and not to the terminal itself, so another terminal can later
    // take its place without a change to the map.
    const QString link = station.path() + QStringLiteral("/leitor");
    // Held by pointer so that the test can close the far end of the line in the middle and put a
    // new one in its place.
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(QFile::link(pty->slavePath(), link));
    station.mapOnly({{QStringLiteral("COM2"), link}});
    QSerialPort port;
    PacketFramer framer;
    framer.setStopString(QStringLiteral("\r"));
    QSignalSpy packets(&framer, &PacketFramer::packet);
    ASSERT_TRUE(ConfiguraPortaLeitor(&port, &framer, estacao()));

    QList<bool> relatos;
    // Each report is added to relatos: false when the device is lost, true when the port is open
    // again.
    auto *vigia = new peripherals::VigiaPorta(&port, [&relatos](bool disponivel, const QString &) { relatos << disponivel; });
    pty->write("A\r");
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() == 1; }));

    pty.reset();
    // the device's name goes with it: the terminal number it had may be handed to another
    // process's terminal meanwhile (tests run side by side), which would look like the device back
    QFile::remove(link);
    ASSERT_TRUE(test::waitUntil([&] { return !relatos.isEmpty(); }));
    EXPECT_EQ(relatos, QList<bool>{false});
    EXPECT_FALSE(port.isOpen()) << "a dead line is not polled";
    // The condition is never met, so this only runs the event loop for 1.5 seconds and gives the
    // guard time for attempts that fail.
    test::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(relatos.size(), 1) << "reported once, however many attempts fail";
    EXPECT_GE(vigia->Tentativas(), 1);
    EXPECT_LE(vigia->Tentativas(), 3) << "at most one attempt a second";

    pty = std::make_unique<PtyPair>();
    // QFile::link does not replace an existing name, so the place must be empty before the new
    // link is made.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(pty->slavePath(), link));
    ASSERT_TRUE(test::waitUntil([&] { return relatos.size() == 2; }, 5000));
    EXPECT_TRUE(relatos.last());
    EXPECT_TRUE(port.isOpen());
    // The framer was not set up again, so this packet also shows that it still serves the reopened
    // port.
    pty->write("B\r");
    ASSERT_TRUE(test::waitUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets.last().at(0).toString(), QStringLiteral("B"));

    // closed on purpose: no more reopening
    vigia->Para();
    FechaPorta(&port);
    pty.reset();
    test::waitUntil([] { return false; }, 1300);
    EXPECT_FALSE(port.isOpen());
}

} // namespace
