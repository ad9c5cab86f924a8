// Built with the flags a user of FFTW would give a program like this one
// (-O3 -ffast-math -mavx2): the level loop below becomes calls of
// _ZGVdN8v_log10f, glibc's eight-lane log10f, and every other loop runs
// eight floats at a time. Both the plan and the buffers are made once.

#include "bench/analysis/fftw_pipeline.hpp"

#include <fftw3.h>

#include <cmath>
#include <vector>

namespace spectrel2::bench {

namespace {

// Turns interleaved 16-bit stereo into decibel levels per channel, and offers the transform and
// level stages separately for timing. Samples go into a channel buffer, are ramped and windowed in
// place, then transformed into one spectrum that both channels share, so the levels must be taken
// before the next transform. A second class runs an in-place Hartley transform on its own buffer.
constexpr double kTwoPi = 6.283185307179586;
constexpr float kSilenceLevel = -200.0f;

// Memory from fftwf_malloc has to go back through fftwf_free, not delete[].
struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwArray<T> Allocate(std::size_t n) {
    return FftwArray<T>(static_cast<T*>(fftwf_malloc(n * sizeof(T))));
}

}  // namespace

struct FftwPipeline::State {
    // Declared first because the initialisers below size the buffers and the plan from it.
    std::size_t n;
    FftwArray<float> left = Allocate<float>(n);
    FftwArray<float> right = Allocate<float>(n);
    FftwArray<fftwf_complex> spectrum = Allocate<fftwf_complex>(n / 2 + 1);
    std::vector<float> weights = std::vector<float>(n);
    std::vector<float> levelsLeft = std::vector<float>(n / 2);
    std::vector<float> levelsRight = std::vector<float>(n / 2);
    // Planning with FFTW_PATIENT overwrites both arrays, so samples may only be loaded after
    // construction.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), left.get(), spectrum.get(), FFTW_PATIENT);
    // 20 log10(2 |X| / N / 32767) = 10 log10(|X|^2) + offset.
    float offset = static_cast<float>(20.0 * std::log10(2.0 / static_cast<double>(n) / 32767.0));

    explicit State(std::size_t size) : n(size) {
        for (std::size_t i = 0; i < n; ++i) {
            // The window is 0 at i = 0 and peaks at 1 in the middle: for n = 8, i = 2 gives
            // cos(-pi/2) = 0 and a weight of 0.5.
            const double c = std::cos(((static_cast<double>(i) - n / 2.0) * kTwoPi) / static_cast<double>(n));
            weights[i] = static_cast<float>(c * 0.5 + 0.5);
        }
    }
    ~State() { fftwf_destroy_plan(plan); }

    void Analyse(float* x, int32_t frames, std::vector<float>& levels) {
        // Tail ramp from the last sample toward 0, then the window.
        const float v = x[frames - 1];
        // Needs 1 <= frames <= n. With n = 8, frames = 6 and v = 80, the tail becomes 80, 40; with
        // frames = n the span is 0 but the loop never divides by it.
        const float span = static_cast<float>(n - static_cast<std::size_t>(frames));
        for (std::size_t i = static_cast<std::size_t>(frames); i < n; ++i) {
            x[i] = static_cast<float>(n - i) * v / span;
        }
        for (std::size_t i = 0; i < n; ++i) {
            x[i] *= weights[i];
        }
        // The plan was made for the left buffer; running it on the right one relies on both having
        // fftwf_malloc's alignment.
        fftwf_execute_dft_r2c(plan, x, spectrum.get());
        Levels(levels);
    }

    void Levels(std::vector<float>& levels) {
        const fftwf_complex* s = spectrum.get();
        float* out = levels.data();
        // Entry 0 is never written and keeps its initial 0.
        for (std::size_t k = 1; k < n / 2; ++k) {
            const float power = s[k][0] * s[k][0] + s[k][1] * s[k][1];
            // For n = 1024 the offset is about -144.49, so |X| = 512 * 32767 comes out at 0 dB.
            const float level = 10.0f * log10f(power) + offset;
            out[k] = power == 0.0f ? kSilenceLevel : level;
        }
    }
};

FftwPipeline::FftwPipeline(std::size_t n) : state_(std::make_unique<State>(n)) {}
FftwPipeline::~FftwPipeline() = default;

bool FftwPipeline::Available() { return __builtin_cpu_supports("avx2"); }

void FftwPipeline::AnalyseStereo(std::span<const int16_t> interleaved, int32_t frames) {
    float* left = state_->left.get();
    float* right = state_->right.get();
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    state_->Analyse(left, frames, state_->levelsLeft);
    state_->Analyse(right, frames, state_->levelsRight);
}

void FftwPipeline::TransformOnly() { fftwf_execute_dft_r2c(state_->plan, state_->left.get(), state_->spectrum.get()); }
// After AnalyseStereo the spectrum is the right channel's, since that is transformed last.
void FftwPipeline::LevelsOnly() { state_->Levels(state_->levelsLeft); }

std::span<float> FftwPipeline::Samples() { return {state_->left.get(), state_->n}; }
std::span<const float> FftwPipeline::LeftLevels() const { return state_->levelsLeft; }
std::span<const float> FftwPipeline::RightLevels() const { return state_->levelsRight; }

struct FftwHartley::State {
    std::size_t n;
    FftwArray<float> buffer = Allocate<float>(n);
    fftwf_plan plan = fftwf_plan_r2r_1d(static_cast<int>(n), buffer.get(), buffer.get(), FFTW_DHT, FFTW_PATIENT);

    explicit State(std::size_t size) : n(size) {}
    ~State() { fftwf_destroy_plan(plan); }
};

FftwHartley::FftwHartley(std::size_t n) : state_(std::make_unique<State>(n)) {}
FftwHartley::~FftwHartley() = default;

std::span<float> FftwHartley::Samples() { return {state_->buffer.get(), state_->n}; }
// The result replaces the samples, so the buffer needs refilling before each new input.
void FftwHartley::Transform() { fftwf_execute(state_->plan); }

}  // namespace spectrel2::bench
