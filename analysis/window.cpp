#include "spectrel2/analysis.hpp"

#include <cmath>
#include <cstddef>

#include "spectrel2/constants.hpp"

namespace spectrel2 {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The Hamming weights use these single-precision constants widened to double.
constexpr double kHammingScale = static_cast<double>(0.46f);
constexpr double kHammingOffset = static_cast<double>(0.54f);

// The weight applied at every index, or none when the window leaves the index
// unchanged (the Bartlett centre).
double CentredCosine(std::size_t i, double n) {
    return std::cos(((static_cast<double>(i) - n / 2.0) * kTwoPi) / n);
}

}  // namespace

void ApplyWindow(std::span<float> buffer, int32_t type) {
    const std::size_t size = buffer.size();
    const double n = static_cast<double>(size);
    const auto weigh = [&buffer](std::size_t i, double w) {
        buffer[i] = static_cast<float>(w * static_cast<double>(buffer[i]));
    };
    switch (type) {
    case fftWindowWelch:
        for (std::size_t i = 0; i < size; ++i) {
            const double r = (2.0 * static_cast<double>(i) - n) / n;
            weigh(i, 1.0 - r * r);
        }
        break;
    case fftWindowBartlett:
        // The centre element keeps its value: the two ramps meet there at 1.
        for (std::size_t i = 0; i < size / 2; ++i) {
            weigh(i, ((static_cast<double>(i) - n / 2.0) * 2.0) / n + 1.0);
        }
        for (std::size_t i = size / 2 + 1; i < size; ++i) {
            weigh(i, 1.0 - ((static_cast<double>(i) - n / 2.0) * 2.0) / n);
        }
        break;
    case fftWindowHanning:
        for (std::size_t i = 0; i < size; ++i) {
            weigh(i, CentredCosine(i, n) * 0.5 + 0.5);
        }
        break;
    case fftWindowHamming:
        for (std::size_t i = 0; i < size; ++i) {
            weigh(i, CentredCosine(i, n) * kHammingScale + kHammingOffset);
        }
        break;
    default:
        break;
    }
}

}  // namespace spectrel2
