/*
 * Hands the buffer to the active kernel set's window function; types outside Welch through Hamming
 * leave it untouched.
 */
#include "spectrel2/analysis.hpp"

#include "analysis/spectrum_kernels.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {

void ApplyWindow(std::span<float> buffer, int32_t type) {
    if (type < fftWindowWelch || type > fftWindowHamming) {
        return;
    }
    analysis::ActiveKernels().window(buffer.data(), buffer.size(), type);
}

}  // namespace spectrel2
