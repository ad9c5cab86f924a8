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

bool MachineRunsAvx512Kernels() {
    return MachineRunsWideKernels() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}
#endif

const SpectrumKernels& ActiveKernels() {
#if SPECTREL2_HAVE_WIDE_KERNELS
    // Widest first: a machine passing the AVX-512 test also passes the AVX2 one, so the reverse
    // order would never pick kAvx512Kernels. The static runs the checks once, even with concurrent
    // first callers.
    static const SpectrumKernels& active = MachineRunsAvx512Kernels() ? kAvx512Kernels
                                           : MachineRunsWideKernels() ? kWideKernels
                                                                      : kBaselineKernels;
    return active;
#else
    return kBaselineKernels;
#endif
}

}  // namespace spectrel2::analysis
