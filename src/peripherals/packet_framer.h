#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QIODevice>

namespace tavro::peripherals {

// Cuts the characters arriving on a port into packets between a start string and a stop string
// and emits each packet's text without them (bytes are read as Latin-1).
//
//   start and stop set   text after the start up to the stop; a second start before the stop
//                        restarts the packet (a frame cut short by noise is dropped, not glued
//                        to the next one)
//   no start string      a packet begins right after the previous one (or with the first data)
//   no stop string       every receipt after the start is a packet by itself
//
// Unfinished data is bounded (maxBufferSize characters); past that it is dropped and the fault
// is logged once until the next good packet.
//
// Threads: lives on the thread of its device (the UI thread); packet() is emitted there.
class PacketFramer : public QObject {
    Q_OBJECT
public:
    explicit PacketFramer(QObject *parent = nullptr);

    // Reads from `device` from now on (nullptr detaches); unfinished data is dropped.
    void setDevice(QIODevice *device);
    QIODevice *device() const { return FDevice; }

    QString startString() const { return FStart; }
    void setStartString(const QString &start);
    QString stopString() const { return FStop; }
    void setStopString(const QString &stop);
    int maxBufferSize() const { return FMaxBufferSize; }
    void setMaxBufferSize(int size) { FMaxBufferSize = qMax(1, size); }
    // The name put in log lines (the port's plant name).
    void setSourceName(const QString &name) { FSourceName = name; }

    // Characters received, as the device delivers them; also the way tests drive the framer.
    void feed(const QString &text);
    // Drops unfinished data.
    void reset();

    int bufferedSize() const { return static_cast<int>(FBuffer.size()); }

signals:
    void packet(const QString &text);

private:
    void readDevice();
    void overflow();

    QPointer<QIODevice> FDevice;
    QMetaObject::Connection FReadConnection;
    QString FStart;
    QString FStop;
    QString FBuffer;
    bool FInPacket = false;
    int FMaxBufferSize = 1024;
    QString FSourceName;
    bool FOverflowReported = false;
};

} // namespace tavro::peripherals
