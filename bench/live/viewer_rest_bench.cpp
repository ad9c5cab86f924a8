// What `spectrel2 view` costs at 800 × 400 under a private Xvfb and sound
// server, next to a bare thread that wakes every 30 ms: the CPU time of the
// viewer's whole process (every thread, from /proc/PID/task/*/schedstat) per
// second of wall time, over a stretch that starts once the viewer is up.
//
// - bare: one thread of this program sleeps 30 ms and wakes, over and over;
// - silence: a file of digital silence, the picture at rest;
// - tone: a steady tone, a picture that settles;
// - music: chords, a moving melody and drum-like bursts.
//
// Each repetition measures every side once, one after the other. Prints min
// and median of each side, of the ratios to the bare thread and of the
// share of a core.
//
//   spectrel2_bench_viewer [REPETITIONS [SECONDS [COMMAND]]]
//
// (default 3 repetitions of 4 s of this build's spectrel2; COMMAND: another
// build's, to compare).

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_servers.hpp"

namespace spectrel2 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr auto kWakePeriod = 30ms;
constexpr int32_t kRate = 44100;
// The viewer's start: the file opened, the window mapped, the first frames.
constexpr auto kStartUp = 1500ms;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
double Min(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// CPU seconds of every thread of `pid` so far.
double ProcessCpuSeconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        uint64_t nanoseconds = 0;
        if (stat >> nanoseconds) total += double(nanoseconds) * 1e-9;
    }
    return total;
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU microseconds per second of a bare thread waking every 30 ms.
double BareThread(std::chrono::duration<double> length) {
    const double before = OwnCpuSeconds();
    const auto start = Clock::now();
    std::atomic<bool> running{true};
    std::thread waker([&running] {
        while (running.load()) std::this_thread::sleep_for(kWakePeriod);
    });
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(length));
    running = false;
    waker.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (OwnCpuSeconds() - before) * 1e6 / wall;
}

// A 16-bit stereo WAV of `samples` (interleaved).
bool WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const auto word = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
    };
    const auto dataBytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    word(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4);
    word(1, 2);  // PCM
    word(2, 2);
    word(kRate, 4);
    word(kRate * 4, 4);
    word(4, 2);
    word(16, 2);
    out.write("data", 4);
    word(dataBytes, 4);
    for (const int16_t s : samples) word(uint16_t(s), 2);
    return bool(out);
}

enum class Sound { Silence, Tone, Music };

std::vector<int16_t> Synthesise(Sound sound, double seconds) {
    const auto frames = std::size_t(seconds * kRate);
    std::vector<int16_t> samples(frames * 2, 0);
    if (sound == Sound::Silence) return samples;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    constexpr double kChords[4][3] = {{220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6},
                                      {164.8, 207.7, 246.9}};
    double burst = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double left = 0, right = 0;
        if (sound == Sound::Tone) {
            left = right = 0.4 * std::sin(2 * std::numbers::pi * 1000.0 * t);
        } else {
            const auto& chord = kChords[std::size_t(t / 2.0) % 4];
            for (const double f : chord) left += 0.12 * std::sin(2 * std::numbers::pi * f * t);
            const double melody = 440.0 * std::pow(2.0, double(std::size_t(t * 4) % 8) / 12.0);
            right = left + 0.15 * std::sin(2 * std::numbers::pi * melody * t);
            if (i % (kRate / 4) == 0) burst = 0.5;
            burst *= 0.9995;
            const double hit = burst * noise(random);
            left += hit;
            right += hit;
        }
        samples[2 * i] = int16_t(std::clamp(left, -1.0, 1.0) * 32000);
        samples[2 * i + 1] = int16_t(std::clamp(right, -1.0, 1.0) * 32000);
    }
    return samples;
}

// CPU microseconds per second of the viewer on `file` over `length`, once it is up.
double Viewer(const std::string& command, const testing::XServer& x, const testing::SoundServer& sound, const std::string& file,
              std::chrono::duration<double> length) {
    std::vector<std::string> environment = sound.Environment();
    environment.push_back("DISPLAY=" + x.Display());
    testing::ChildProcess viewer({command, "view", "--geometry=800x400", file}, environment);
    if (!viewer.Running()) return -1;
    std::this_thread::sleep_for(kStartUp);
    const double before = ProcessCpuSeconds(viewer.Pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(length);
    const double used = ProcessCpuSeconds(viewer.Pid()) - before;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    viewer.Stop();
    return used * 1e6 / wall;
}

int Run(int repetitions, double seconds, const std::string& command) {
    testing::XServer x(1024, 768);
    testing::SoundServer sound;
    if (!x.Running() || !sound.Running()) {
        std::fprintf(stderr, "viewer bench: %s\n", (!x.Running() ? x.Problem() : sound.Problem()).c_str());
        return 1;
    }
    testing::TemporaryFolder folder;
    const double fileSeconds = seconds + 5.0;
    const std::filesystem::path silence = folder.Path() / "silence.wav", tone = folder.Path() / "tone.wav",
                                music = folder.Path() / "music.wav";
    if (!WriteWav(silence, Synthesise(Sound::Silence, fileSeconds)) ||
        !WriteWav(tone, Synthesise(Sound::Tone, fileSeconds)) || !WriteWav(music, Synthesise(Sound::Music, fileSeconds))) {
        std::fprintf(stderr, "viewer bench: the sound files were not written\n");
        return 1;
    }
    const std::chrono::duration<double> length(seconds);
    std::vector<double> bare, silent, steady, playing, silentRatio, toneRatio, musicShare;
    for (int i = 0; i < repetitions; ++i) {
        bare.push_back(BareThread(length));
        silent.push_back(Viewer(command, x, sound, silence.string(), length));
        steady.push_back(Viewer(command, x, sound, tone.string(), length));
        playing.push_back(Viewer(command, x, sound, music.string(), length));
        if (silent.back() < 0 || steady.back() < 0 || playing.back() < 0) {
            std::fprintf(stderr, "viewer bench: the viewer did not start\n");
            return 1;
        }
        silentRatio.push_back(silent.back() / bare.back());
        toneRatio.push_back(steady.back() / bare.back());
        musicShare.push_back(playing.back() / 1e4);
        std::printf("repetition %d: bare %.0f us/s, silence %.0f, tone %.0f, music %.0f\n", i + 1, bare.back(),
                    silent.back(), steady.back(), playing.back());
    }
    std::printf("\n%d repetitions of %.1f s at 800 x 400 %6s %10s %10s\n", repetitions, seconds, "", "min", "median");
    const auto row = [](const char* name, const std::vector<double>& v, const char* format) {
        std::printf("%-40s ", name);
        std::printf(format, Min(v));
        std::printf(" ");
        std::printf(format, Median(v));
        std::printf("\n");
    };
    row("bare 30 ms thread: CPU us/s", bare, "%10.0f");
    row("viewer, silence: CPU us/s", silent, "%10.0f");
    row("viewer, steady tone: CPU us/s", steady, "%10.0f");
    row("viewer, music: CPU us/s", playing, "%10.0f");
    row("ratio silence / bare (goal <= 2)", silentRatio, "%10.2f");
    row("ratio tone / bare (goal <= 2)", toneRatio, "%10.2f");
    row("music: % of a core (goal <= 3)", musicShare, "%10.2f");
    return 0;
}

}  // namespace
}  // namespace spectrel2

int main(int argc, char** argv) {
    // Benchmark options (CI's smoke run passes --benchmark_min_time) ask for
    // one short repetition.
    if (argc > 1 && std::strncmp(argv[1], "--benchmark", 11) == 0) return spectrel2::Run(1, 0.5, SPECTREL2_COMMAND);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double seconds = argc > 2 ? std::max(0.2, std::atof(argv[2])) : 4.0;
    return spectrel2::Run(repetitions, seconds, argc > 3 ? argv[3] : SPECTREL2_COMMAND);
}
