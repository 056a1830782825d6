#include "peripherals/port_map.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

namespace tavro::peripherals {

namespace {

QString stationFolderPath()
{
    return QDir::tempPath() + QStringLiteral("/ORVALINE/");
}

} // namespace

QString stationFolder()
{
    const QString folder = stationFolderPath();
    QDir().mkpath(folder);
    return folder;
}

QString portMapFile()
{
    // Only named here, never created: every port opening reads it.
    const QString explicitFile = qEnvironmentVariable("TAVRO_PORT_MAP");
    return explicitFile.isEmpty() ? stationFolderPath() + QStringLiteral("PORTAS.INI") : explicitFile;
}

QString resolvePortName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.contains(QLatin1Char('/')))
        return trimmed; // a device path or a URL: used as it stands

    QSettings map(portMapFile(), QSettings::IniFormat);
    map.beginGroup(QStringLiteral("ports"));
    for (const QString &key : map.childKeys()) {
        if (key.compare(trimmed, Qt::CaseInsensitive) == 0)
            return map.value(key).toString().trimmed();
    }
    map.endGroup();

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
    return trimmed;
}

} // namespace tavro::peripherals
