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
    const analysis::Doubles spans = analysis::Broadcast(span);
    for (; i + kLanes <= size; i += kLanes) {
        const double remaining = static_cast<double>(size - i);
        const analysis::Doubles weights =
            analysis::MakeDoubles(remaining, remaining - 1.0, remaining - 2.0, remaining - 3.0);
        analysis::StoreFloats(x + i, analysis::Narrow((weights * vs) / spans));
    }
    for (; i < size; ++i) {
        x[i] = static_cast<float>((static_cast<double>(size - i) * v) / span);
    }
}

}  // namespace spectrel2
