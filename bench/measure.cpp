#include "measure.h"

#include <QElapsedTimer>

#include <algorithm>

Timing measure(const std::function<void()>& fn, int runs, int warmup,
               const std::function<void()>& setup, const std::function<double()>& reported)
{
    for (int i = 0; i < warmup; ++i) {
        if (setup)
            setup();
        fn();
    }
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        timer.start();
        fn();
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        times.push_back(reported ? reported() : wall);
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) {
        return times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))];
    };
    return {at(0.5), at(0.1), at(0.9)};
}
