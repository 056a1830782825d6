#include "peripherals/port_map.h"

#include "db/private_folder.h"
#include "peripherals/log.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace tavro::peripherals {

namespace {

// A fault that every port opening would meet is logged once, not once per opening.
void warnOnce(const QString &text)
{
    static QMutex mutex; // guards `said`
    static QSet<QString> said;
    QMutexLocker lock(&mutex);
    if (said.contains(text))
        return;
    said.insert(text);
    qCWarning(lcSerial, "%s", qUtf8Printable(text));
}

} // namespace

QString stationFolder()
{
    try {
        return db::privateFolder(QStringLiteral("ORVALINE"));
    } catch (const std::exception &e) {
        warnOnce(QString::fromUtf8(e.what()));
        return QString();
    }
}

QString portMapFile()
{
    // Only named here, never created: every port opening reads it.
    const QString explicitFile = qEnvironmentVariable("TAVRO_PORT_MAP");
    if (!explicitFile.isEmpty())
        return explicitFile;
    if (QFileInfo::exists(kPlantPortMap))
        return kPlantPortMap;
    const QString folder = stationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("PORTAS.INI");
}

QString resolvePortName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Devices and addresses belong to this PC's map: a path or URL stored in the shared
    // database would let whoever edits a port make every station write where it pleases.
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\'))) {
        warnOnce(QStringLiteral("Porta \"%1\" recusada: caminhos e endereços só valem no mapa de portas").arg(trimmed));
        return QString();
    }

    const QString file = portMapFile();
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // a map another account could have written may point a port at anything: not read
        const QString unsafe = db::unsafeFileReason(file);
        if (!unsafe.isEmpty()) {
            warnOnce(QStringLiteral("Mapa de portas %1 ignorado: %2").arg(file, unsafe));
        } else {
            QSettings map(file, QSettings::IniFormat);
            map.beginGroup(QStringLiteral("ports"));
            for (const QString &key : map.childKeys()) {
                if (key.compare(trimmed, Qt::CaseInsensitive) == 0)
                    return map.value(key).toString().trimmed();
            }
            map.endGroup();
        }
    }

    static const QRegularExpression numbered(QStringLiteral(R"(\A(COM|LPT)(\d+)\z)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto match = numbered.match(trimmed);
    if (match.hasMatch()) {
        const int n = match.captured(2).toInt();
        if (n >= 1) {
            const bool serial = match.captured(1).compare(QStringLiteral("COM"), Qt::CaseInsensitive) == 0;
            return (serial ? QStringLiteral("/dev/ttyS%1") : QStringLiteral("/dev/lp%1")).arg(n - 1);
        }
    }
    return QString(); // a name this station does not know
}

} // namespace tavro::peripherals
