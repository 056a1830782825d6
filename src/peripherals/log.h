#pragma once

#include <QLoggingCategory>

namespace tavro::peripherals {

// Everything about the station's serial ports, scale sockets and scale frames.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)

// Text of a frame or packet fit for a log line: control characters as <XX>, long texts cut.
QString textoParaRegistro(const QString &texto, int maximo = 80);

} // namespace tavro::peripherals
