#include "analysis/tail_ramp.hpp"

#include <cstddef>

namespace spectrel2 {

void ApplyTailRamp(std::span<float> buffer, int32_t frames) {
    const std::size_t size = buffer.size();
    if (frames < 1 || static_cast<std::size_t>(frames) >= size) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(frames);
    // v is a 16-bit sample, so (N - i) * v is exact in double.
    const double v = buffer[n - 1];
    const double span = static_cast<double>(size - n);
    for (std::size_t i = n; i < size; ++i) {
        buffer[i] = static_cast<float>((static_cast<double>(size - i) * v) / span);
    }
}

}  // namespace spectrel2
