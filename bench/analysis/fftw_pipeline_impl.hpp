/*
 * Turns a block of interleaved 16-bit stereo into two arrays of decibel levels through FFTW.
 * AnalyseStereo splits the channels and runs State::Analyse on each in turn: tail ramp, window,
 * transform, levels. Both channels share one plan and one spectrum buffer, so the left levels are
 * taken before the right transform overwrites the bins. TransformOnly and LevelsOnly run single
 * stages on the left channel, and LevelsOnly needs a transform to have run first.
 */
#pragma once

// The FFTW side's code, compiled once for each instruction set by the file
// that instantiates it (fftw_pipeline_avx2.cpp, fftw_pipeline_avx512.cpp):
// the compiler vectorises the loops and turns the level loop's logarithm into
// calls of glibc's vector log10f or log10 of that width. Plans and buffers
// are made once.

#include <fftw3.h>

#include <cmath>
#include <vector>

#include "bench/analysis/fftw_pipeline.hpp"

namespace spectrel2::bench {

namespace detail {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSilenceLevel = -200.0f;

// FFTW's interface in each precision.
template <typename Real>
struct Fftw;

// The fftwf_ and fftw_ families must not be mixed: memory and plans go back to the family that
// made them.
template <>
struct Fftw<float> {
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static void* Malloc(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void Free(void* p) { fftwf_free(p); }
    static Plan PlanR2c(int n, float* in, Complex* out) { return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_PATIENT); }
    static void ExecuteR2c(Plan plan, float* in, Complex* out) { fftwf_execute_dft_r2c(plan, in, out); }
    static void Destroy(Plan plan) { fftwf_destroy_plan(plan); }
    static float Log10(float x) { return log10f(x); }
};

template <>
struct Fftw<double> {
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static void* Malloc(std::size_t bytes) { return fftw_malloc(bytes); }
    static void Free(void* p) { fftw_free(p); }
    static Plan PlanR2c(int n, double* in, Complex* out) { return fftw_plan_dft_r2c_1d(n, in, out, FFTW_PATIENT); }
    static void ExecuteR2c(Plan plan, double* in, Complex* out) { fftw_execute_dft_r2c(plan, in, out); }
    static void Destroy(Plan plan) { fftw_destroy_plan(plan); }
    static double Log10(double x) { return log10(x); }
};

template <typename Real>
struct FftwFree {
    void operator()(void* p) const { Fftw<Real>::Free(p); }
};
template <typename Real, typename T>
using FftwArray = std::unique_ptr<T[], FftwFree<Real>>;

template <typename Real, typename T>
FftwArray<Real, T> Allocate(std::size_t n) {
    // n counts elements, not bytes, and the memory starts uninitialised.
    return FftwArray<Real, T>(static_cast<T*>(Fftw<Real>::Malloc(n * sizeof(T))));
}

}  // namespace detail

// Isa is part of the type, so the same precision built for two instruction sets gives separate
// symbols in one program.
template <typename Real, Isa isa>
struct FftwPipeline<Real, isa>::State {
    using Api = detail::Fftw<Real>;
    using Complex = typename Api::Complex;

    // Declared first because the initialisers below read it; the plan likewise has to follow the
    // buffers it is given.
    std::size_t n;
    detail::FftwArray<Real, Real> left = detail::Allocate<Real, Real>(n);
    detail::FftwArray<Real, Real> right = detail::Allocate<Real, Real>(n);
    detail::FftwArray<Real, Complex> spectrum = detail::Allocate<Real, Complex>(n / 2 + 1);
    std::vector<Real> weights = std::vector<Real>(n);
    std::vector<float> levelsLeft = std::vector<float>(n / 2);
    std::vector<float> levelsRight = std::vector<float>(n / 2);
    // Planning with FFTW_PATIENT overwrites both buffers, so samples may be loaded only after
    // construction.
    typename Api::Plan plan = Api::PlanR2c(static_cast<int>(n), left.get(), spectrum.get());
    // 20 log10(2 |X| / N / 32767) = 10 log10(|X|^2) + offset.
    Real offset = static_cast<Real>(20.0 * std::log10(2.0 / static_cast<double>(n) / 32767.0));

    explicit State(std::size_t size) : n(size) {
        for (std::size_t i = 0; i < n; ++i) {
            // The weight is 0 at i = 0, 0.5 at n/4 and 1 at n/2.
            const double c = std::cos(((static_cast<double>(i) - n / 2.0) * detail::kTwoPi) / static_cast<double>(n));
            weights[i] = static_cast<Real>(c * 0.5 + 0.5);
        }
    }
    ~State() { Api::Destroy(plan); }

    // Works in place on x and needs frames from 1 to n. With frames == n the ramp loop does not
    // run, so the zero span is never divided by.
    void Analyse(Real* x, int32_t frames, std::vector<float>& levels) {
        // Tail ramp from the last sample toward 0, then the window.
        const Real v = x[frames - 1];
        const Real span = static_cast<Real>(n - static_cast<std::size_t>(frames));
        for (std::size_t i = static_cast<std::size_t>(frames); i < n; ++i) {
            // With n = 8, frames = 6 and v = 100, x[6] becomes 100 and x[7] 50; zero would fall at
            // index n.
            x[i] = static_cast<Real>(n - i) * v / span;
        }
        for (std::size_t i = 0; i < n; ++i) {
            x[i] *= weights[i];
        }
        // The plan was made for left but also runs on right, which FFTW permits because both come
        // from its own allocator and so share alignment.
        Api::ExecuteR2c(plan, x, spectrum.get());
        Levels(levels);
    }

    void Levels(std::vector<float>& levels) {
        const Complex* s = spectrum.get();
        float* out = levels.data();
        // Bin 0 is skipped, so levels[0] keeps its initial 0.
        for (std::size_t k = 1; k < n / 2; ++k) {
            // Squared magnitude spares a square root; the factor 10 in place of 20 makes up for
            // it.
            const Real power = s[k][0] * s[k][0] + s[k][1] * s[k][1];
            // For n = 1024 the offset is about -144.49, and a magnitude of 32767 * n / 2 gives
            // level 0.
            const Real level = Real{10} * Api::Log10(power) + offset;
            // Rounded to single where it is stored, as the control's levels are.
            out[k] = power == Real{0} ? detail::kSilenceLevel : static_cast<float>(level);
        }
    }
};

template <typename Real, Isa isa>
FftwPipeline<Real, isa>::FftwPipeline(std::size_t n) : state_(std::make_unique<State>(n)) {}
template <typename Real, Isa isa>
FftwPipeline<Real, isa>::~FftwPipeline() = default;

template <typename Real, Isa isa>
bool FftwPipeline<Real, isa>::Available() {
    if constexpr (isa == Isa::Avx512) {
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    } else {
        return __builtin_cpu_supports("avx2");
    }
}

template <typename Real, Isa isa>
void FftwPipeline<Real, isa>::AnalyseStereo(std::span<const int16_t> interleaved, int32_t frames) {
    Real* left = state_->left.get();
    Real* right = state_->right.get();
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
        // Samples keep their 16-bit scale; the division by 32767 is folded into offset.
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    state_->Analyse(left, frames, state_->levelsLeft);
    state_->Analyse(right, frames, state_->levelsRight);
}

template <typename Real, Isa isa>
void FftwPipeline<Real, isa>::TransformOnly() {
    // No ramp or window is applied, so the caller fills all n samples first.
    State::Api::ExecuteR2c(state_->plan, state_->left.get(), state_->spectrum.get());
}
template <typename Real, Isa isa>
void FftwPipeline<Real, isa>::LevelsOnly() {
    // Reads the spectrum without changing it, so it can be repeated after one transform.
    state_->Levels(state_->levelsLeft);
}

template <typename Real, Isa isa>
std::span<Real> FftwPipeline<Real, isa>::Samples() {
    return {state_->left.get(), state_->n};
}
template <typename Real, Isa isa>
std::span<const float> FftwPipeline<Real, isa>::LeftLevels() const {
    return state_->levelsLeft;
}
template <typename Real, Isa isa>
std::span<const float> FftwPipeline<Real, isa>::RightLevels() const {
    return state_->levelsRight;
}

}  // namespace spectrel2::bench
