// The benchmarks' timing: the median of several runs of one job, so that a
// run the machine slowed counts for nothing.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <typename F>
double median_ms(int runs, F&& work) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace bench
