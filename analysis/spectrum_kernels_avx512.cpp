// The analysis loops for AVX-512 machines, eight doubles (sixteen floats)
// per register. Only ActiveKernels() calls into them, after checking the
// processor.

#include "analysis/spectrum_kernels.hpp"

#if SPECTREL2_HAVE_WIDE_KERNELS
// Every header with inline code comes before the target switch, so that no
// AVX-512 copy of a shared inline function can reach the rest of the program.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "analysis/analysis_tables.hpp"
#include "spectrel2/constants.hpp"

#pragma GCC target("avx2,fma,avx512f,avx512dq,avx512vl,avx512bw")
#define SPECTREL2_WIDE_LANES 2
#include "analysis/spectrum_kernels.ipp"
#endif
