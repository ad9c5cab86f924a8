// Built with -O3 -ffast-math -mavx2: the level loops become calls of
// _ZGVdN8v_log10f and _ZGVdN4v_log10, glibc's four- and eight-lane
// logarithms, and every other loop runs 256 bits at a time.

#include "bench/analysis/fftw_pipeline_impl.hpp"

namespace spectrel2::bench {

template class FftwPipeline<float, Isa::Avx2>;
template class FftwPipeline<double, Isa::Avx2>;

struct FftwHartley::State {
    std::size_t n;
    detail::FftwArray<float, float> buffer = detail::Allocate<float, float>(n);
    fftwf_plan plan = fftwf_plan_r2r_1d(static_cast<int>(n), buffer.get(), buffer.get(), FFTW_DHT, FFTW_PATIENT);

    explicit State(std::size_t size) : n(size) {}
    ~State() { fftwf_destroy_plan(plan); }
};

FftwHartley::FftwHartley(std::size_t n) : state_(std::make_unique<State>(n)) {}
FftwHartley::~FftwHartley() = default;

std::span<float> FftwHartley::Samples() { return {state_->buffer.get(), state_->n}; }
void FftwHartley::Transform() { fftwf_execute(state_->plan); }

}  // namespace spectrel2::bench
