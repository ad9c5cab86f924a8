#include "analysis/tail_ramp.hpp"

#include <cstddef>

#include "analysis/lanes.hpp"

namespace spectrel2 {

void ApplyTailRamp(std::span<float> buffer, int32_t frames) {
    const std::size_t size = buffer.size();
    if (frames < 1 || static_cast<std::size_t>(frames) >= size) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(frames);
    float* x = buffer.data();
    // v is a 16-bit sample, so (N - i) * v is exact in double.
    const double v = x[n - 1];
    const double span = static_cast<double>(size - n);
    using analysis::kLanes;
    std::size_t i = n;
    const analysis::Doubles vs = analysis::Broadcast(v);
    const auto ramp = [&](auto scaled) {
        for (; i + kLanes <= size; i += kLanes) {
            const double remaining = static_cast<double>(size - i);
            const analysis::Doubles weights =
                analysis::MakeDoubles(remaining, remaining - 1.0, remaining - 2.0, remaining - 3.0);
            analysis::StoreFloats(x + i, analysis::Narrow(scaled(weights * vs)));
        }
    };
    const std::size_t spanLength = size - n;
    if ((spanLength & (spanLength - 1)) == 0) {
        // Dividing by a power of two is exact, and so is multiplying by its
        // reciprocal (the products are integers far inside the range).
        const analysis::Doubles reciprocal = analysis::Broadcast(1.0 / span);
        ramp([reciprocal](analysis::Doubles a) { return a * reciprocal; });
    } else {
        const analysis::Doubles spans = analysis::Broadcast(span);
        ramp([spans](analysis::Doubles a) { return a / spans; });
    }
    for (; i < size; ++i) {
        x[i] = static_cast<float>((static_cast<double>(size - i) * v) / span);
    }
}

}  // namespace spectrel2
