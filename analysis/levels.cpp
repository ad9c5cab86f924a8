#include "spectrel2/analysis.hpp"

#include <cmath>
#include <cstddef>

namespace spectrel2 {

namespace {

// Full scale of a 16-bit sample: 0 dB.
constexpr double kFullScale = 32767.0;
// The level of a bin whose power is exactly zero.
constexpr float kSilenceLevel = -200.0f;

}  // namespace

void ComputeLevels(std::span<float> buffer) {
    const std::size_t size = buffer.size();
    const double n = static_cast<double>(size);
    for (std::size_t k = 1; k < size / 2; ++k) {
        const double p = buffer[k];
        const double q = buffer[size - k];
        const double h = static_cast<float>((p + q) / n);
        const double l = static_cast<float>((p - q) / n);
        const float power = static_cast<float>(h * h + l * l);
        buffer[k] = power == 0.0f
                        ? kSilenceLevel
                        : static_cast<float>(20.0 * std::log10(std::sqrt(static_cast<double>(power)) / kFullScale));
    }
}

}  // namespace spectrel2
