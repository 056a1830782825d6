// libFuzzer target: reader and scale streams through the packet framer. The first bytes choose
// the start and stop strings and the buffer size; the rest arrives in pieces. Checked: no packet
// holds the stop string or is longer than the bound plus the receipt that completed it, and the
// unfinished data kept between receipts never grows past its bound.

#include "peripherals/packet_framer.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("station.serial=false"));
        return true;
    }();
    (void)quiet;
    if (size < 4)
        return 0;
    const QString start = data[0] % 3 == 0 ? QString() : QString(QChar(data[0] % 4 + 1));
    const QString stop = data[1] % 2 == 0 ? QStringLiteral("\r\n") : QString(QChar(data[1] % 4 + 1));
    const int maxSize = data[2] % 64 + 1;
    tavro::peripherals::PacketFramer framer;
    framer.setStartString(start);
    framer.setStopString(stop);
    framer.setMaxBufferSize(maxSize);
    const int piece = data[3] % 7 + 1;
    QObject::connect(&framer, &tavro::peripherals::PacketFramer::packet, [&](const QString &p) {
        if (p.contains(stop) || p.size() > maxSize + piece)
            std::abort();
    });
    const QString rest = QString::fromLatin1(reinterpret_cast<const char *>(data + 4), static_cast<qsizetype>(size - 4));
    for (qsizetype i = 0; i < rest.size(); i += piece) {
        framer.feed(rest.mid(i, piece));
        if (framer.bufferedSize() > std::max<qsizetype>(maxSize, start.size()))
            std::abort();
    }
    return 0;
}
