// What an active control with nothing to animate costs, next to a bare thread
// that wakes every 30 ms: the CPU time of the whole process (every thread, user
// and system, from getrusage) per second of wall time, and the context
// switches of the process per 30 ms of wall time.
//
// - bare: one thread sleeps 30 ms and wakes, over and over, while the main
//   thread sleeps until the stretch is over;
// - control: an active control's refresh thread ticks every 30 ms and has the
//   control's thread (the main one, dispatching until the stretch is over)
//   carry out each tick, which finds nothing to animate.
//
// Each repetition measures the bare thread for one stretch and then the
// control for one, so both sides see the same machine; the ratio of each
// repetition is control / bare. Prints min and median of both sides and of
// the ratio.
//
//   spectrel2_bench_idle [REPETITIONS [SECONDS]]   (default 5 repetitions of 3 s)

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "spectrel2/control.hpp"

namespace spectrel2 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWakePeriod = std::chrono::milliseconds(30);

struct Usage {
    double cpuSeconds = 0;  // user + system, every thread of the process
    long contextSwitches = 0;  // voluntary + involuntary
};

Usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

struct Sample {
    double cpuMicrosPerSecond = 0;
    double switchesPerPeriod = 0;
};

// Runs `stretch` until `length` has passed and measures what it cost.
template <typename Stretch>
Sample Measure(std::chrono::duration<double> length, Stretch stretch) {
    const Usage before = ProcessUsage();
    const auto start = Clock::now();
    stretch(start + std::chrono::duration_cast<Clock::duration>(length));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = ProcessUsage();
    const double periods = wall / std::chrono::duration<double>(kWakePeriod).count();
    return {(after.cpuSeconds - before.cpuSeconds) * 1e6 / wall,
            double(after.contextSwitches - before.contextSwitches) / periods};
}

Sample BareThread(std::chrono::duration<double> length) {
    return Measure(length, [](Clock::time_point end) {
        std::atomic<bool> running{true};
        std::thread waker([&running] {
            while (running.load()) std::this_thread::sleep_for(kWakePeriod);
        });
        std::this_thread::sleep_until(end);
        running = false;
        waker.join();
    });
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

int Run(int repetitions, double seconds) {
    Control control;
    control.SetFormat(44100, 2);
    if (!control.ActivateHeadless(320, 200, TickSource::RefreshThread)) {
        std::fprintf(stderr, "idle bench: the control did not activate\n");
        return 1;
    }
    control.DispatchMessagesUntil(Clock::now() + std::chrono::milliseconds(100));  // the first paint and ticks
    if (control.AnimationPending()) {
        std::fprintf(stderr, "idle bench: the control has something to animate\n");
        return 1;
    }
    // The control's thread only dispatches, so its refresh thread keeps on
    // ticking while the bare thread is measured: each stretch of the bare
    // thread runs with the control deactivated.
    control.Deactivate();

    const std::chrono::duration<double> length(seconds);
    std::vector<double> bareCpu, controlCpu, ratio, bareSwitches, controlSwitches;
    for (int i = 0; i < repetitions; ++i) {
        const Sample bare = BareThread(length);
        if (!control.ActivateHeadless(320, 200, TickSource::RefreshThread)) {
            std::fprintf(stderr, "idle bench: the control did not activate again\n");
            return 1;
        }
        const Sample active = Measure(length, [&control](Clock::time_point end) { control.DispatchMessagesUntil(end); });
        control.Deactivate();
        bareCpu.push_back(bare.cpuMicrosPerSecond);
        controlCpu.push_back(active.cpuMicrosPerSecond);
        ratio.push_back(active.cpuMicrosPerSecond / bare.cpuMicrosPerSecond);
        bareSwitches.push_back(bare.switchesPerPeriod);
        controlSwitches.push_back(active.switchesPerPeriod);
        std::printf("repetition %d: bare %.0f us/s, control %.0f us/s, ratio %.2f\n", i + 1, bare.cpuMicrosPerSecond,
                    active.cpuMicrosPerSecond, ratio.back());
    }

    std::printf("\n%d repetitions of %.1f s %14s %10s %10s\n", repetitions, seconds, "", "min", "median");
    std::printf("%-34s %10.0f %10.0f\n", "bare thread: CPU us", Min(bareCpu), Median(bareCpu));
    std::printf("%-34s %10.0f %10.0f\n", "active control: CPU us", Min(controlCpu), Median(controlCpu));
    std::printf("%-34s %10.2f %10.2f\n", "ratio control / bare", Min(ratio), Median(ratio));
    std::printf("%-34s %10.2f %10.2f\n", "bare: context switches per 30 ms", Min(bareSwitches), Median(bareSwitches));
    std::printf("%-34s %10.2f %10.2f\n", "control: switches per 30 ms", Min(controlSwitches), Median(controlSwitches));
    return 0;
}

}  // namespace
}  // namespace spectrel2

int main(int argc, char** argv) {
    // Benchmark options (CI's smoke run passes --benchmark_min_time) ask for
    // one short repetition.
    if (argc > 1 && std::strncmp(argv[1], "--benchmark", 11) == 0) return spectrel2::Run(1, 0.3);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 3.0;
    return spectrel2::Run(repetitions, seconds);
}
