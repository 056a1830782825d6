/*
 * Cuts a device's character stream into packets bounded by optional start and stop strings. Each
 * readyRead drains the device into feed, which adds to a buffer kept between reads and emits the
 * packets it completes. Changing the device or either string discards the partial packet.
 */
#include "peripherals/packet_framer.h"

#include "peripherals/log.h"

#include <QIODevice>

namespace tavro::peripherals {

PacketFramer::PacketFramer(QObject *parent)
    : QObject(parent)
{
}

void PacketFramer::setDevice(QIODevice *device)
{
    if (FReadConnection)
        disconnect(FReadConnection);
    FDevice = device;
    reset();
    if (device)
        FReadConnection = connect(device, &QIODevice::readyRead, this, &PacketFramer::readDevice);
}

void PacketFramer::setStartString(const QString &start)
{
    FStart = start;
    reset();
}

void PacketFramer::setStopString(const QString &stop)
{
    FStop = stop;
    reset();
}

void PacketFramer::reset()
{
    FBuffer.clear();
    FInPacket = false;
}

void PacketFramer::readDevice()
{
    if (!FDevice)
        return;
    const QByteArray data = FDevice->readAll();
    if (!data.isEmpty())
        feed(QString::fromLatin1(data));
}

void PacketFramer::overflow()
{
    // One warning per run of overflows: reset leaves this flag set, and only a packet ended by its
    // stop string clears it.
    if (!FOverflowReported) {
        FOverflowReported = true;
        qCWarning(lcSerial, "porta %s: %lld caracteres sem fim de pacote descartados",
                  qUtf8Printable(FSourceName), static_cast<long long>(FBuffer.size()));
    }
    reset();
}

void PacketFramer::feed(const QString &text)
{
    FBuffer += text;
    for (;;) {
        if (!FInPacket) {
            if (!FStart.isEmpty()) {
                const qsizetype at = FBuffer.indexOf(FStart);
                if (at < 0) {
                    // keep what may be the beginning of a start string split across receipts
                    FBuffer = FBuffer.right(FStart.size() - 1);
                    return;
                }
                FBuffer.remove(0, at + FStart.size());
            }
            FInPacket = true;
        }

        // Without a stop string, whatever is buffered after the start goes out as one packet, so
        // receipt boundaries decide its end.
        if (FStop.isEmpty()) {
            const QString text = FBuffer;
            reset();
            if (!text.isEmpty())
                emit packet(text);
            return;
        }

        const qsizetype end = FBuffer.indexOf(FStop);
        if (!FStart.isEmpty()) {
            const qsizetype restart = FBuffer.indexOf(FStart);
            // With start "<" and stop ">", "<12<34>" emits only "34". If both strings are equal,
            // the positions tie and the match counts as a stop.
            if (restart >= 0 && (end < 0 || restart < end)) {
                FBuffer.remove(0, restart + FStart.size());
                continue; // a new start before the stop: the unfinished packet is dropped
            }
        }
        if (end < 0) {
            if (FBuffer.size() > FMaxBufferSize)
                overflow();
            return;
        }
        const QString text = FBuffer.left(end);
        // Buffer and flags are settled before the signal, so a directly connected slot may call
        // reset or change the strings.
        FBuffer.remove(0, end + FStop.size());
        FInPacket = false;
        FOverflowReported = false;
        emit packet(text);
    }
}

} // namespace tavro::peripherals
