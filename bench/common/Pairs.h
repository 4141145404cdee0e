// Ratios from interleaved pairs: the candidate and its baseline run alternately (A B A B
// ...), so that a change in the machine's load meets both sides alike, and each pair gives
// one ratio. The ratios are reported as min/median/max, never as a ratio of two minima.
//
// Every figure is also printed as one line of the common format that `./dev bench` gathers
// into its table (see bench/README.md):
//   #figure<TAB>program<TAB>figure<TAB>min<TAB>median<TAB>max<TAB>unit
#pragma once

#include <errno.h>  // program_invocation_short_name
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rowfeed::bench {

// What one run cost: wall time and CPU time, in seconds. Which CPU is counted is the
// benchmark's choice (the calling thread, a server's threads).
struct Sample {
    double wall = 0, cpu = 0;
};

struct Spread {
    double min = 0, median = 0, max = 0;
};

struct PairRatios {
    double min = 0, median = 0, max = 0;
    double candidate_median_seconds = 0, baseline_median_seconds = 0;
};

// Wall and CPU ratios of the same pairs.
struct PairFigures {
    Spread wall, cpu;
    double candidate_wall = 0, baseline_wall = 0;  // medians, seconds
    double candidate_cpu = 0, baseline_cpu = 0;    // medians, seconds
};

inline double seconds_of(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of the calling thread only: in a process that also runs a server's threads, the
// client's share.
inline double thread_cpu_seconds() { return cpu_seconds(RUSAGE_THREAD); }
inline double process_cpu_seconds() { return cpu_seconds(RUSAGE_SELF); }

// Wall time and the calling thread's CPU of one run.
inline Sample measure(const std::function<void()>& run) {
    const double cpu = thread_cpu_seconds();
    const double wall = seconds_of(run);
    return {wall, thread_cpu_seconds() - cpu};
}

inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline Spread spread_of(const std::vector<double>& values) {
    return {*std::min_element(values.begin(), values.end()), median_of(values),
            *std::max_element(values.begin(), values.end())};
}

// Runs pairs of (candidate, baseline), each reporting its own sample, so that a run may
// time only its part (from the sent statement, say, not from the login).
inline PairFigures interleaved_samples(int pairs, const std::function<Sample()>& candidate,
                                       const std::function<Sample()>& baseline) {
    std::vector<double> wall, cpu, a_wall, b_wall, a_cpu, b_cpu;
    for (int pair = 0; pair < pairs; ++pair) {
        const Sample a = candidate();
        const Sample b = baseline();
        a_wall.push_back(a.wall);
        b_wall.push_back(b.wall);
        a_cpu.push_back(a.cpu);
        b_cpu.push_back(b.cpu);
        wall.push_back(a.wall / b.wall);
        cpu.push_back(b.cpu > 0 ? a.cpu / b.cpu : 0);
    }
    return {spread_of(wall), spread_of(cpu), median_of(a_wall), median_of(b_wall), median_of(a_cpu),
            median_of(b_cpu)};
}

// Runs pairs of (candidate, baseline) and gives candidate/baseline per pair.
inline PairRatios interleaved_ratios(int pairs, const std::function<void()>& candidate,
                                     const std::function<void()>& baseline) {
    const PairFigures f = interleaved_samples(
        pairs, [&] { return Sample{seconds_of(candidate), 0}; }, [&] { return Sample{seconds_of(baseline), 0}; });
    return {f.wall.min, f.wall.median, f.wall.max, f.candidate_wall, f.baseline_wall};
}

// One line of the common format.
// The benchmark's name is its program's.
inline void print_figure(const std::string& figure, const Spread& s, const char* unit = "x") {
    std::printf("#figure\t%s\t%s\t%.3f\t%.3f\t%.3f\t%s\n", program_invocation_short_name, figure.c_str(), s.min,
                s.median, s.max, unit);
    std::fflush(stdout);
}

inline void print_ratios(const char* what, const PairRatios& r, int pairs) {
    std::printf("%s (%d interleaved pairs): min %.2f  median %.2f  max %.2f"
                "   (median seconds: %.3f vs %.3f)\n",
                what, pairs, r.min, r.median, r.max, r.candidate_median_seconds, r.baseline_median_seconds);
    print_figure(what, {r.min, r.median, r.max});
}

// The wall and CPU ratios of one comparison, as readable lines and as two figures.
inline void print_pair_figures(const std::string& figure, const PairFigures& f, int pairs, bool with_cpu = true) {
    std::printf("%s (%d interleaved pairs): wall min %.2f  median %.2f  max %.2f   (median seconds: %.4f vs %.4f)\n",
                figure.c_str(), pairs, f.wall.min, f.wall.median, f.wall.max, f.candidate_wall, f.baseline_wall);
    if (with_cpu)
        std::printf("%s (%d interleaved pairs): CPU  min %.2f  median %.2f  max %.2f   (median seconds: %.4f vs %.4f)\n",
                    figure.c_str(), pairs, f.cpu.min, f.cpu.median, f.cpu.max, f.candidate_cpu, f.baseline_cpu);
    print_figure(figure + " wall", f.wall);
    if (with_cpu)
        print_figure(figure + " CPU", f.cpu);
}

}  // namespace rowfeed::bench
