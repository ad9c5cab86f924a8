// Built with -O3 -ffast-math -mavx512f -mavx512dq -mprefer-vector-width=512:
// the level loops become calls of glibc's sixteen- and eight-lane
// logarithms, and every other loop runs 512 bits at a time.

#include "bench/analysis/fftw_pipeline_impl.hpp"

namespace spectrel2::bench {

template class FftwPipeline<float, Isa::Avx512>;
template class FftwPipeline<double, Isa::Avx512>;

}  // namespace spectrel2::bench
