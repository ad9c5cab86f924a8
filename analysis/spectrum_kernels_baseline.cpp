// The analysis loops for every machine of the target architecture.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "analysis/spectrum_kernels.ipp"

namespace spectrel2::analysis {

#if SPECTREL2_HAVE_WIDE_KERNELS
bool MachineRunsWideKernels() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#endif

const SpectrumKernels& ActiveKernels() {
#if SPECTREL2_HAVE_WIDE_KERNELS
    static const bool wide = MachineRunsWideKernels();
    return wide ? kWideKernels : kBaselineKernels;
#else
    return kBaselineKernels;
#endif
}

}  // namespace spectrel2::analysis
