#pragma once

// What the station's benchmarks measure with: this process's processor time, a wait that keeps
// the event loop (and so the station's screen) running, and a percentile of a set of figures.

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include <sys/resource.h>

namespace tavro::bench {

// User and system time of this process so far, in microseconds.
inline qint64 processadorUs()
{
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1000000LL + uso.ru_utime.tv_usec + uso.ru_stime.tv_usec;
}

inline void espera(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    laco.exec();
}

// The value at fraction p (0.5: the median) of the figures; 0 when there are none.
template <typename Figuras>
double percentil(Figuras v, double p)
{
    const auto n = static_cast<long long>(std::size(v));
    if (n == 0)
        return 0;
    std::sort(std::begin(v), std::end(v));
    const long long i = std::min(n - 1, static_cast<long long>(p * double(n)));
    return *std::next(std::begin(v), i);
}

} // namespace tavro::bench
