#pragma once

#include <QString>

namespace tavro::peripherals {

// The station's port map: the parameter records name ports as the plant's workstations did
// ("COM3", "LPT1"); this file says which device of this machine each one is:
//
//   [ports]
//   COM3=/dev/ttyUSB0
//   LPT1=tcp://192.168.0.50:9100
//
// The file is $TAVRO_PORT_MAP, else the plant's /etc/tavro/portas.ini when it exists (the place a
// plant's IT manages), else PORTAS.INI in the station folder (stationFolder()). A map that another
// account owns or can write is not read (and the fault logged): it could send a port anywhere.
// Unmapped names fall back to COMn -> /dev/ttyS(n-1) and LPTn -> /dev/lp(n-1). The ports the
// database names are names only: a path or an address there ("/dev/pts/3", "tcp://host:9100",
// "\\SERVER\ZEBRA") is refused like an unknown name, with an empty result, since whoever edits a
// port in the shared database must not choose what every station writes to. Devices and
// addresses go in the map, which only this PC's accounts can change. Names are matched without
// regard to case. The file is read on every call, so a technician's edit takes effect at the
// next port opening.
QString resolvePortName(const QString &name);

// The path of the port map file in use (it may not exist).
QString portMapFile();

// The plant-wide port map.
inline const QString kPlantPortMap = QStringLiteral("/etc/tavro/portas.ini");

// The station folder "ORVALINE/" among the station's own folders (db/private_folder.h), created on
// demand; empty (and the reason logged) when that folder is not safe to use.
QString stationFolder();

} // namespace tavro::peripherals
