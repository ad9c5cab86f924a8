#include "spectrel2/analysis.hpp"

#include <bit>
#include <cassert>
#include <cstddef>

#include "analysis/spectrum_kernels.hpp"

namespace spectrel2 {

namespace {

bool IsPowerOfFour(std::size_t n) {
    // A power of two is a power of four when its single bit sits at an even position.
    return n >= 4 && (n & (n - 1)) == 0 && (std::countr_zero(n) % 2) == 0;
}

}  // namespace

void HartleyTransform(std::span<float> buffer) {
    const std::size_t n = buffer.size();
    assert(IsPowerOfFour(n) && "the Hartley transform needs a power of four of at least 4");
    if (!IsPowerOfFour(n)) {
        return;  // release builds leave an unusable buffer untouched
    }
    analysis::ActiveKernels().transform(buffer.data(), n);
}

}  // namespace spectrel2
