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
    using analysis::Broadcast;
    using analysis::Doubles;
    using analysis::kLanes;
    std::size_t i = n;
    // The weights N - i of four entries, counted down exactly (integers).
    const double first = static_cast<double>(size - i);
    Doubles weights = analysis::MakeDoubles(first, first - 1.0, first - 2.0, first - 3.0);
    const Doubles step = Broadcast(static_cast<double>(kLanes));
    const std::size_t spanLength = size - n;
    if ((spanLength & (spanLength - 1)) == 0) {
        // Dividing by a power of two is exact, and commutes with the rounding
        // of the product: ((N - i) v) / span = (N - i) (v / span), v / span exact.
        const Doubles scaled = Broadcast(v / span);
        for (; i + kLanes <= size; i += kLanes, weights = weights - step) {
            analysis::StoreFloats(x + i, analysis::Narrow(weights * scaled));
        }
    } else {
        const Doubles vs = Broadcast(v);
        const Doubles spans = Broadcast(span);
        for (; i + kLanes <= size; i += kLanes, weights = weights - step) {
            analysis::StoreFloats(x + i, analysis::Narrow((weights * vs) / spans));
        }
    }
    for (; i < size; ++i) {
        x[i] = static_cast<float>((static_cast<double>(size - i) * v) / span);
    }
}

}  // namespace spectrel2
