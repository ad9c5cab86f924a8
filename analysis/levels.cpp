/*
 * Runs the level computation in place through the kernels ActiveKernels() selects.
 */
#include "spectrel2/analysis.hpp"

#include "analysis/spectrum_kernels.hpp"

namespace spectrel2 {

void ComputeLevels(std::span<float> buffer) {
    analysis::ActiveKernels().levels(buffer.data(), buffer.size());
}

}  // namespace spectrel2
