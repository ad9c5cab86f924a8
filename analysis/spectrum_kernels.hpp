#pragma once

// The analysis loops behind ApplyWindow, HartleyTransform and ComputeLevels,
// in one variant per instruction set, chosen once for the running machine.
// All variants give the same bits. Internal.

#include <cstddef>
#include <cstdint>

// Variants for AVX2 machines with fused multiply-add and for AVX-512
// machines: x86-64 GCC (its per-file target
// pragma), not on Windows, whose 64-bit stack alignment does not cover
// spilled AVX registers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(_WIN32)
#define SPECTREL2_HAVE_WIDE_KERNELS 1
#else
#define SPECTREL2_HAVE_WIDE_KERNELS 0
#endif

namespace spectrel2::analysis {

struct SpectrumKernels {
    void (*window)(float* x, std::size_t n, int32_t type);  // type 1 to 4
    void (*transform)(float* x, std::size_t n);             // n a power of four, at least 4
    void (*levels)(float* x, std::size_t n);
};

extern const SpectrumKernels kBaselineKernels;
#if SPECTREL2_HAVE_WIDE_KERNELS
extern const SpectrumKernels kWideKernels;
// Whether this processor runs kWideKernels.
bool MachineRunsWideKernels();
// The same for AVX-512 machines.
extern const SpectrumKernels kAvx512Kernels;
bool MachineRunsAvx512Kernels();
#endif

// The fastest variant the machine runs.
const SpectrumKernels& ActiveKernels();

}  // namespace spectrel2::analysis
