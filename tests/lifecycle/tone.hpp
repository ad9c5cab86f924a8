#pragma once

// One block of a 1 kHz tone at 44.1 kHz, mono: a spectrum that animates for
// many ticks.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace spectrel2::testing {

constexpr int32_t kToneRate = 44100;

inline std::vector<int16_t> ToneBlock(int32_t frames) {
    constexpr double kFrequency = 1000.0, kAmplitude = 12000.0;
    std::vector<int16_t> block(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * kFrequency * static_cast<double>(i) / kToneRate;
        block[i] = static_cast<int16_t>(std::lround(kAmplitude * std::sin(phase)));
    }
    return block;
}

}  // namespace spectrel2::testing
