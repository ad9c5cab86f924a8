// The native library's side of the web package's tests and benchmark: frames
// and saved sets written by the native control, for the WebAssembly module to
// match byte for byte, and the native timings the benchmark page is held to.
//
//   spectrel2-web-reference frames DIR
//       DIR/cases.txt has one case a line:
//         NAME WIDTH HEIGHT RATE CHANNELS TICKS [Property=value]...
//       with its samples in DIR/NAME.raw (16-bit little-endian, interleaved).
//       The properties are set in the order given, then the format; then, as
//       the render command does, each tick k sends the block of
//       WindowArraySize frames from k × 30 ms on (silence past the end),
//       ticks and captures. Writes DIR/NAME.rgb (every tick's frame, RGB)
//       and DIR/NAME.settings (the saved set after the last tick).
//   spectrel2-web-reference resave IN OUT WIDTH HEIGHT
//       Loads the saved set IN into a new control, saves it to OUT and writes
//       OUT.rgb, the frame it then draws at WIDTH × HEIGHT.
//   spectrel2-web-reference bench
//       Prints the native timings as JSON: composing an 800 × 400 frame and
//       the spectrum path (Send) of one 1024-frame stereo block, in microseconds.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"

namespace {

using spectrel2::Control;

constexpr int64_t kTickMs = 30;
constexpr int64_t kMsPerSecond = 1000;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

// The block of tick `tick`: WindowArraySize frames from tick × 30 ms on.
std::vector<int16_t> BlockAt(std::span<const int16_t> samples, int64_t tick, int32_t rate, int32_t channels,
                             int32_t frames) {
    std::vector<int16_t> block(static_cast<std::size_t>(frames) * channels, 0);
    const int64_t start = tick * rate * kTickMs / kMsPerSecond * channels;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const int64_t at = start + static_cast<int64_t>(i);
        if (at < static_cast<int64_t>(samples.size())) block[i] = samples[static_cast<std::size_t>(at)];
    }
    return block;
}

bool ApplyProperty(Control& control, const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) return false;
    return control.SetProperty(assignment.substr(0, equals), std::stoll(assignment.substr(equals + 1)));
}

int Frames(const std::string& dir) {
    std::ifstream cases(dir + "/cases.txt");
    std::string line;
    while (std::getline(cases, line)) {
        std::istringstream fields(line);
        std::string name;
        int32_t width = 0, height = 0, rate = 0, channels = 0;
        int64_t ticks = 0;
        if (!(fields >> name >> width >> height >> rate >> channels >> ticks)) continue;
        Control control;
        control.NewSettings();
        for (std::string assignment; fields >> assignment;) {
            if (!ApplyProperty(control, assignment)) {
                std::cerr << name << ": cannot set " << assignment << "\n";
                return 1;
            }
        }
        control.SetFormat(rate, channels);
        const std::vector<int16_t> samples = ReadSamples(dir + "/" + name + ".raw");
        std::vector<uint8_t> frames;
        for (int64_t tick = 0; tick < ticks; ++tick) {
            control.Send(BlockAt(samples, tick, rate, channels, control.WindowArraySize()));
            control.Tick();
            const spectrel2::Frame frame = control.CaptureFrame(width, height);
            frames.insert(frames.end(), frame.rgb.begin(), frame.rgb.end());
        }
        std::vector<uint8_t> settings;
        if (control.SaveSettings(settings) != spectrel2::SettingsStatus::Ok ||
            !WriteFile(dir + "/" + name + ".rgb", frames) || !WriteFile(dir + "/" + name + ".settings", settings)) {
            std::cerr << name << ": cannot write its results\n";
            return 1;
        }
    }
    return 0;
}

int Resave(const std::string& in, const std::string& out, int32_t width, int32_t height) {
    Control control;
    const std::vector<uint8_t> bytes = ReadFile(in);
    if (control.LoadSettings(bytes) != spectrel2::SettingsStatus::Ok) {
        std::cerr << in << ": not loaded\n";
        return 1;
    }
    std::vector<uint8_t> saved;
    if (control.SaveSettings(saved) != spectrel2::SettingsStatus::Ok) return 1;
    const spectrel2::Frame frame = control.CaptureFrame(width, height);
    return WriteFile(out, saved) && WriteFile(out + ".rgb", frame.rgb) ? 0 : 1;
}

struct Timing {
    double minimum;
    double median;
};

// Microseconds a call: the minimum and median over the rounds.
template <typename Work>
Timing Measure(int rounds, int calls, Work&& work) {
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (int j = 0; j < calls; ++j) work(j);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                         calls);
    }
    std::sort(micros.begin(), micros.end());
    return {micros.front(), micros[micros.size() / 2]};
}

// The benchmark's control and signal; web/demo/bench.js sets up the same.
constexpr int32_t kBenchWidth = 800;
constexpr int32_t kBenchHeight = 400;
constexpr int32_t kBenchRate = 44100;
constexpr int32_t kBenchFrames = 1024;
// Rounds of several calls each, as the browser's coarse clock needs them.
constexpr int kComposeRounds = 30;
constexpr int kComposeCalls = 4;
constexpr int kSpectrumRounds = 40;
constexpr int kSpectrumCalls = 50;

// Stereo: a 1 kHz tone left, 5 kHz right, at half scale, from frame `from` on.
std::vector<int16_t> BenchBlock(int64_t from) {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> block(2 * kBenchFrames);
    for (int32_t i = 0; i < kBenchFrames; ++i) {
        const double t = static_cast<double>(from + i) / kBenchRate;
        block[2 * i] = static_cast<int16_t>(std::lround(16384 * std::sin(kTwoPi * 1000 * t)));
        block[2 * i + 1] = static_cast<int16_t>(std::lround(16384 * std::sin(kTwoPi * 5000 * t)));
    }
    return block;
}

void SetUpBench(Control& control) {
    control.NewSettings();
    control.SetProperty("VisType", spectrel2::vtFFTFire);
    control.SetProperty("WindowFFTType", spectrel2::fftWindowHanning);
    control.SetProperty("BorderStyle", spectrel2::bRaised);
    control.SetFormat(kBenchRate, 2);
}

int Bench() {
    Control compose;
    SetUpBench(compose);
    for (int tick = 0; tick < 8; ++tick) {
        compose.Send(BenchBlock(tick * kBenchRate * kTickMs / kMsPerSecond));
        compose.Tick();
    }
    const Timing frame = Measure(kComposeRounds, kComposeCalls, [&](int) { (void)compose.CaptureFrame(kBenchWidth, kBenchHeight); });

    Control spectrum;
    SetUpBench(spectrum);
    const std::vector<int16_t> blocks[] = {BenchBlock(0), BenchBlock(kBenchFrames)};
    const Timing block = Measure(kSpectrumRounds, kSpectrumCalls, [&](int i) { spectrum.Send(blocks[i % 2]); });
    std::printf("{\"compose\":{\"min\":%.2f,\"median\":%.2f},\"spectrum\":{\"min\":%.2f,\"median\":%.2f}}\n",
                frame.minimum, frame.median, block.minimum, block.median);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "frames") return Frames(args[1]);
    if (args.size() == 5 && args[0] == "resave") return Resave(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
    if (args.size() == 1 && args[0] == "bench") return Bench();
    std::cerr << "usage: spectrel2-web-reference frames DIR | resave IN OUT WIDTH HEIGHT | bench\n";
    return 2;
}
