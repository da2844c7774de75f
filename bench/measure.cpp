#include "measure.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace {

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

Timing measure(const std::function<void()>& fn, int runs, int warmup,
               const std::function<void()>& setup, const std::function<double()>& reported)
{
    for (int i = 0; i < warmup; ++i) {
        if (setup)
            setup();
        fn();
    }
    std::vector<double> times;
    std::vector<double> cpu;
    times.reserve(static_cast<size_t>(runs));
    cpu.reserve(static_cast<size_t>(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        const double cpu_before = thread_cpu_ms();
        timer.start();
        fn();
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        cpu.push_back(thread_cpu_ms() - cpu_before);
        times.push_back(reported ? reported() : wall);
    }
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [&](double q) {
        return times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))];
    };
    return {at(0.5), at(0.1), at(0.9), cpu[cpu.size() / 2]};
}
