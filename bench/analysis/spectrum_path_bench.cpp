// One stereo block of 3N/4 frames through the spectrum path (deinterleave,
// tail ramp, Hanning window, transform, levels of bins 1 to N/2-1), side by
// side with the same work done the way a user of FFTW would do it
// (fftw_pipeline_impl.hpp), and the transform alone against FFTW's r2c and
// its Hartley transform.
//
// What each side does:
// - ours: the control's intake of a block (TakeBlock, which also resets the
//   entries the block does not reach) and the rules, bit for bit: every
//   expression in double, rounded once to single where it is stored; a
//   Hartley transform of N reals; one square root and one logarithm per bin,
//   exact to the last bit; the instruction set chosen at run time.
// - FFTW: a reused FFTW_PATIENT plan of the real (r2c) transform of N reals
//   and glibc's vector logarithm (libmvec), with -200 for a bin of zero power
//   like ours; in single precision throughout, or in double (the precision
//   our rules round in: the fair anchor) with the levels rounded to single
//   at the store; each built for AVX2 and for AVX-512. Its results differ
//   from ours in the last bits.
// Pairs to compare (bench/ratios.py): SpectrumPathOurs with
// SpectrumPathFftwDouble, SpectrumPathFftwDoubleAvx512, SpectrumPathFftw
// (single, AVX2) and SpectrumPathFftwAvx512; TransformOurs with
// TransformFftwR2cDouble, TransformFftwR2cDoubleAvx512, TransformFftwR2c and
// TransformFftwDht; LevelsOurs with LevelsFftwDouble and the others likewise.
// The names without a suffix are single precision on AVX2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/buffer_set.hpp"
#include "analysis/intake.hpp"
#include "bench/analysis/fftw_pipeline.hpp"
#include "spectrel2/analysis.hpp"
#include "spectrel2/constants.hpp"

namespace {

using spectrel2::bench::FftwHartley;
using spectrel2::bench::FftwPipeline;
using spectrel2::bench::Isa;

constexpr int32_t kWindow = spectrel2::fftWindowHanning;

// Three quarters of a block, so that the tail ramp runs too.
int32_t FramesFor(std::size_t n) {
    return static_cast<int32_t>(3 * n / 4);
}

std::vector<int16_t> InterleavedBlock(std::size_t frames) {
    std::mt19937 rng(static_cast<uint32_t>(frames));
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> block(2 * frames);
    for (int16_t& v : block) {
        v = static_cast<int16_t>(sample(rng));
    }
    return block;
}

// Fresh samples for every transform, converted from 16 bits as the intake
// does (a plain memcpy is slow here for some sizes and would blur the ratio).
template <typename Real>
void LoadSamples(const std::vector<int16_t>& source, std::span<Real> buffer) {
    for (std::size_t i = 0; i < source.size(); ++i) {
        buffer[i] = source[i];
    }
}

template <typename Pipeline>
bool Unavailable(benchmark::State& state) {
    if (Pipeline::Available()) {
        return false;
    }
    state.SkipWithError("this FFTW side is built for an instruction set this processor lacks");
    return true;
}

void SpectrumPathOurs(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int32_t frames = FramesFor(n);
    const std::vector<int16_t> block = InterleavedBlock(static_cast<std::size_t>(frames));
    spectrel2::BufferSet buffers;
    if (!spectrel2::AllocateBuffers(buffers, static_cast<int32_t>(n), spectrel2::vtFFTFire)) {
        state.SkipWithError("no memory for the buffers");
        return;
    }
    const spectrel2::IntakeFormat format{spectrel2::vtFFTFire, spectrel2::STEREO, kWindow};
    for (auto _ : state) {
        benchmark::DoNotOptimize(spectrel2::TakeBlock(block, format, buffers));
        benchmark::ClobberMemory();
    }
}

template <typename Real, Isa isa>
void SpectrumPathFftw(benchmark::State& state) {
    using FftwPipeline = FftwPipeline<Real, isa>;
    if (Unavailable<FftwPipeline>(state)) return;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int32_t frames = FramesFor(n);
    const std::vector<int16_t> block = InterleavedBlock(static_cast<std::size_t>(frames));
    FftwPipeline pipeline(n);
    for (auto _ : state) {
        pipeline.AnalyseStereo(block, frames);
        benchmark::DoNotOptimize(pipeline.LeftLevels().data());
        benchmark::DoNotOptimize(pipeline.RightLevels().data());
        benchmark::ClobberMemory();
    }
}

void TransformOurs(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    std::vector<float> buffer(n);
    for (auto _ : state) {
        LoadSamples(source, std::span<float>(buffer));
        spectrel2::HartleyTransform(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

template <typename Real, Isa isa>
void TransformFftwR2c(benchmark::State& state) {
    using FftwPipeline = FftwPipeline<Real, isa>;
    if (Unavailable<FftwPipeline>(state)) return;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    FftwPipeline pipeline(n);
    for (auto _ : state) {
        LoadSamples(source, pipeline.Samples());
        pipeline.TransformOnly();
        benchmark::ClobberMemory();
    }
}

void TransformFftwDht(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    FftwHartley hartley(n);
    for (auto _ : state) {
        LoadSamples(source, hartley.Samples());
        hartley.Transform();
        benchmark::ClobberMemory();
    }
}

// The levels stage alone, one channel: ours from the transform's
// coefficients (the lower half, which the stage overwrites, copied back each
// time), FFTW's from the r2c spectrum.
void LevelsOurs(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    std::vector<float> coefficients(n);
    LoadSamples(source, std::span<float>(coefficients));
    spectrel2::HartleyTransform(coefficients);
    std::vector<float> buffer = coefficients;
    for (auto _ : state) {
        std::copy(coefficients.begin(), coefficients.begin() + n / 2, buffer.begin());
        spectrel2::ComputeLevels(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

template <typename Real, Isa isa>
void LevelsFftw(benchmark::State& state) {
    using FftwPipeline = FftwPipeline<Real, isa>;
    if (Unavailable<FftwPipeline>(state)) return;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    FftwPipeline pipeline(n);
    LoadSamples(source, pipeline.Samples());
    pipeline.TransformOnly();
    for (auto _ : state) {
        pipeline.LevelsOnly();
        benchmark::DoNotOptimize(pipeline.LeftLevels().data());
        benchmark::ClobberMemory();
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {64, 256, 1024, 4096, 16384}) {
        b->Arg(n);
    }
}

}  // namespace

// Each FFTW side under its name: no suffix for single precision on AVX2.
BENCHMARK(SpectrumPathOurs)->Apply(Sizes);
BENCHMARK(SpectrumPathFftw<float, Isa::Avx2>)->Name("SpectrumPathFftw")->Apply(Sizes);
BENCHMARK(SpectrumPathFftw<double, Isa::Avx2>)->Name("SpectrumPathFftwDouble")->Apply(Sizes);
BENCHMARK(SpectrumPathFftw<float, Isa::Avx512>)->Name("SpectrumPathFftwAvx512")->Apply(Sizes);
BENCHMARK(SpectrumPathFftw<double, Isa::Avx512>)->Name("SpectrumPathFftwDoubleAvx512")->Apply(Sizes);
BENCHMARK(TransformOurs)->Apply(Sizes);
BENCHMARK(TransformFftwR2c<float, Isa::Avx2>)->Name("TransformFftwR2c")->Apply(Sizes);
BENCHMARK(TransformFftwR2c<double, Isa::Avx2>)->Name("TransformFftwR2cDouble")->Apply(Sizes);
BENCHMARK(TransformFftwR2c<float, Isa::Avx512>)->Name("TransformFftwR2cAvx512")->Apply(Sizes);
BENCHMARK(TransformFftwR2c<double, Isa::Avx512>)->Name("TransformFftwR2cDoubleAvx512")->Apply(Sizes);
BENCHMARK(TransformFftwDht)->Apply(Sizes);
BENCHMARK(LevelsOurs)->Apply(Sizes);
BENCHMARK(LevelsFftw<float, Isa::Avx2>)->Name("LevelsFftw")->Apply(Sizes);
BENCHMARK(LevelsFftw<double, Isa::Avx2>)->Name("LevelsFftwDouble")->Apply(Sizes);
BENCHMARK(LevelsFftw<float, Isa::Avx512>)->Name("LevelsFftwAvx512")->Apply(Sizes);
BENCHMARK(LevelsFftw<double, Isa::Avx512>)->Name("LevelsFftwDoubleAvx512")->Apply(Sizes);
