// Ratios from interleaved pairs: the candidate and its baseline run alternately (A B A B
// ...), so that a change in the machine's load meets both sides alike, and each pair gives
// one ratio. The ratios are reported as min/median/max.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace rowfeed::bench {

struct PairRatios {
    double min = 0, median = 0, max = 0;
    double candidate_median_seconds = 0, baseline_median_seconds = 0;
};

inline double seconds_of(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs pairs of (candidate, baseline) and gives candidate/baseline per pair.
inline PairRatios interleaved_ratios(int pairs, const std::function<void()>& candidate,
                                     const std::function<void()>& baseline) {
    std::vector<double> ratios, a, b;
    for (int pair = 0; pair < pairs; ++pair) {
        a.push_back(seconds_of(candidate));
        b.push_back(seconds_of(baseline));
        ratios.push_back(a.back() / b.back());
    }
    PairRatios r;
    r.min = *std::min_element(ratios.begin(), ratios.end());
    r.max = *std::max_element(ratios.begin(), ratios.end());
    r.median = median_of(ratios);
    r.candidate_median_seconds = median_of(a);
    r.baseline_median_seconds = median_of(b);
    return r;
}

inline void print_ratios(const char* what, const PairRatios& r, int pairs) {
    std::printf("%s (%d interleaved pairs): min %.2f  median %.2f  max %.2f"
                "   (median seconds: %.3f vs %.3f)\n",
                what, pairs, r.min, r.median, r.max, r.candidate_median_seconds, r.baseline_median_seconds);
}

}  // namespace rowfeed::bench
