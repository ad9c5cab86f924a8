// One stereo block through the spectrum path (tail ramp, window, transform,
// levels), side by side with the same work done by FFTW in single precision,
// and the transform alone against FFTW's own Hartley transform.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "analysis/tail_ramp.hpp"
#include "spectrel2/analysis.hpp"
#include "spectrel2/constants.hpp"

namespace {

constexpr double kTwoPi = 6.283185307179586;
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

void Deinterleave(const std::vector<int16_t>& block, float* left, float* right) {
    const std::size_t frames = block.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = block[2 * i];
        right[i] = block[2 * i + 1];
    }
}

struct FftwDeleter {
    void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwDeleter>;

template <typename T>
FftwArray<T> AllocateFftw(std::size_t n) {
    return FftwArray<T>(static_cast<T*>(fftwf_malloc(n * sizeof(T))));
}

void SpectrumPathOurs(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int32_t frames = FramesFor(n);
    const std::vector<int16_t> block = InterleavedBlock(static_cast<std::size_t>(frames));
    std::vector<float> left(n), right(n);
    for (auto _ : state) {
        Deinterleave(block, left.data(), right.data());
        spectrel2::ApplyTailRamp(left, frames);
        spectrel2::ApplyTailRamp(right, frames);
        spectrel2::ApplyWindow(left, kWindow);
        spectrel2::ApplyWindow(right, kWindow);
        spectrel2::HartleyTransform(left);
        spectrel2::HartleyTransform(right);
        spectrel2::ComputeLevels(left);
        spectrel2::ComputeLevels(right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
}

void SpectrumPathFftw(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const int32_t frames = FramesFor(n);
    const std::vector<int16_t> block = InterleavedBlock(static_cast<std::size_t>(frames));
    FftwArray<float> left = AllocateFftw<float>(n);
    FftwArray<float> right = AllocateFftw<float>(n);
    FftwArray<fftwf_complex> spectrum = AllocateFftw<fftwf_complex>(n / 2 + 1);
    std::vector<float> levelsLeft(n / 2), levelsRight(n / 2);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), left.get(), spectrum.get(), FFTW_PATIENT);
    std::vector<float> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = std::cos(((static_cast<double>(i) - n / 2.0) * kTwoPi) / static_cast<double>(n));
        weights[i] = static_cast<float>(c * 0.5 + 0.5);
    }
    const float scale = 2.0f / static_cast<float>(n) / 32767.0f;
    const auto analyse = [&](float* samples, std::vector<float>& levels) {
        spectrel2::ApplyTailRamp(std::span<float>(samples, n), frames);
        for (std::size_t i = 0; i < n; ++i) {
            samples[i] *= weights[i];
        }
        fftwf_execute_dft_r2c(plan, samples, spectrum.get());
        for (std::size_t k = 1; k < n / 2; ++k) {
            const float re = spectrum[k][0];
            const float im = spectrum[k][1];
            const float magnitude = std::sqrt(re * re + im * im);
            levels[k] = 20.0f * std::log10(magnitude * scale);
        }
    };
    for (auto _ : state) {
        Deinterleave(block, left.get(), right.get());
        analyse(left.get(), levelsLeft);
        analyse(right.get(), levelsRight);
        benchmark::DoNotOptimize(levelsLeft.data());
        benchmark::DoNotOptimize(levelsRight.data());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

// Fresh samples for every transform, converted from 16 bits as the intake
// does (a plain memcpy is slow here for some sizes and would blur the ratio).
void LoadSamples(const std::vector<int16_t>& source, float* buffer) {
    for (std::size_t i = 0; i < source.size(); ++i) {
        buffer[i] = source[i];
    }
}

void TransformOurs(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    std::vector<float> buffer(n);
    for (auto _ : state) {
        LoadSamples(source, buffer.data());
        spectrel2::HartleyTransform(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void TransformFftwDht(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<int16_t> source = InterleavedBlock(n / 2);
    FftwArray<float> buffer = AllocateFftw<float>(n);
    fftwf_plan plan = fftwf_plan_r2r_1d(static_cast<int>(n), buffer.get(), buffer.get(), FFTW_DHT, FFTW_PATIENT);
    for (auto _ : state) {
        LoadSamples(source, buffer.get());
        fftwf_execute(plan);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {64, 256, 1024, 4096, 16384}) {
        b->Arg(n);
    }
}

}  // namespace

BENCHMARK(SpectrumPathOurs)->Apply(Sizes);
BENCHMARK(SpectrumPathFftw)->Apply(Sizes);
BENCHMARK(TransformOurs)->Apply(Sizes);
BENCHMARK(TransformFftwDht)->Apply(Sizes);
