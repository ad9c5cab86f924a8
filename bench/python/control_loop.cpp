// The host's loop in C++ that bench/python/loop_bench.py runs beside the same
// loop from Python: send a stereo block, tick, capture an 800 × 400 frame.
//   spectrel2_bench_python_control_loop [ITERATIONS [ROUNDS]]
// Prints each round's seconds per iteration, one a line. Google Benchmark's
// options (as CI passes them) ask for one short round.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 400;
constexpr int32_t kBlockFrames = 1024;
constexpr double kTwoPi = 6.283185307179586;

// The block of iteration `k`: a sweep on the left, a tone on the right.
std::vector<int16_t> Block(int k) {
    std::vector<int16_t> block(2 * kBlockFrames);
    for (int32_t i = 0; i < kBlockFrames; ++i) {
        const double t = static_cast<double>(k * kBlockFrames + i) / kRate;
        block[2 * i] = static_cast<int16_t>(20000.0 * std::sin(kTwoPi * (200.0 + 300.0 * t) * t));
        block[2 * i + 1] = static_cast<int16_t>(12000.0 * std::sin(kTwoPi * 440.0 * t));
    }
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    const bool shortRound = argc > 1 && std::string(argv[1]).rfind("--benchmark", 0) == 0;
    const int iterations = shortRound ? 5 : (argc > 1 ? std::stoi(argv[1]) : 200);
    const int rounds = shortRound ? 1 : (argc > 2 ? std::stoi(argv[2]) : 1);
    std::vector<std::vector<int16_t>> blocks;
    for (int k = 0; k < iterations; ++k) blocks.push_back(Block(k));

    spectrel2::Control control;
    control.NewSettings();
    control.SetVisType(spectrel2::vtFFTFire);
    control.SetFormat(kRate, 2);
    // Untimed: the first capture builds the bar cache.
    (void)control.CaptureFrame(kWidth, kHeight);
    uint64_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& block : blocks) {
            control.Send(block);
            control.Tick();
            const spectrel2::Frame frame = control.CaptureFrame(kWidth, kHeight);
            checksum += frame.rgb[frame.rgb.size() / 2];
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.9f\n", took.count() / iterations);
    }
    std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}
