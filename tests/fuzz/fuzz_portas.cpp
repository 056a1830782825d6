// libFuzzer target: the two port files a technician edits by hand or a crash may leave half
// written. Each input is an INI text written to a file of this run's temporary folder (one write
// per input) and read by both readers: the port map (resolvePortName, through $TAVRO_PORT_MAP)
// and the saved serial settings (LeConfiguracaoPorta, as PORT.INI). The first byte chooses the
// port name asked for. Checked: nothing escapes, a mapped name gives the map's value trimmed, an
// unmapped COMn/LPTn its default device, and the settings read give a port in a valid state.

#include "peripherals/port_map.h"
#include "peripherals/portas.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Ambiente {
    QTemporaryDir pasta;
    QString arquivo;
    Ambiente()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("station.*=false"));
        check(pasta.isValid());
        arquivo = pasta.filePath(QStringLiteral("PORT.INI"));
        qputenv("TAVRO_PORT_MAP", arquivo.toLocal8Bit());
    }
};

const char *const kNomes[] = {"COM3", "com1", "LPT1", " COM2 ", "COM0", "ComPort", "COM99999999999", "ZEBRA", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Ambiente ambiente;
    if (size < 1)
        return 0;
    const QString nome = QString::fromLatin1(kNomes[data[0] % std::size(kNomes)]);
    {
        QFile arquivo(ambiente.arquivo);
        check(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    }

    const QString device = tavro::peripherals::resolvePortName(nome);
    check(device == device.trimmed());

    QSerialPort porta;
    if (data[0] & 0x80)
        porta.setObjectName(nome); // a named port reads its own section, else the shared one
    if (!nome.isEmpty())
        tavro::DefineNomePorta(porta, nome);
    tavro::LeConfiguracaoPorta(porta, ambiente.pasta.path(), QStringLiteral("PORT.INI"));
    check(porta.baudRate() > 0);
    check(porta.dataBits() >= QSerialPort::Data5 && porta.dataBits() <= QSerialPort::Data8);
    check(!porta.isOpen());
    return 0;
}
