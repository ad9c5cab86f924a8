#pragma once

// The spectrum path as a user of FFTW would write it: one reused r2c plan and
// a decibel loop that the compiler turns into calls of glibc's vectorised
// logarithm (fftw_pipeline.cpp is built with -O3 -ffast-math and an AVX2 or
// AVX-512 target, as such a program would be). In single precision
// throughout, or in double (the precision our rules round in) with the
// levels rounded to single where they are stored. Every call needs a
// processor with the instruction set the pipeline was built for: check
// Available() first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace spectrel2::bench {

// The vector instructions an FFTW side is built for.
enum class Isa : uint8_t { Avx2, Avx512 };

template <typename Real, Isa isa>
class FftwPipeline {
public:
    explicit FftwPipeline(std::size_t n);
    ~FftwPipeline();
    FftwPipeline(const FftwPipeline&) = delete;
    FftwPipeline& operator=(const FftwPipeline&) = delete;

    static bool Available();

    // The stereo block's first `frames` frames through tail ramp, Hanning
    // window, r2c and levels 1 to N/2-1 of each channel (the same outputs as
    // the control's path: 10 log10(|X|^2 (2/N)^2 / 32767^2), -200 for zero power).
    void AnalyseStereo(std::span<const int16_t> interleaved, int32_t frames);
    // The transform alone, on a buffer the caller has filled.
    void TransformOnly();
    // The levels alone, into LeftLevels(), from the last transform's spectrum.
    void LevelsOnly();

    std::span<Real> Samples();
    std::span<const float> LeftLevels() const;
    std::span<const float> RightLevels() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// FFTW's own discrete Hartley transform, single precision, in place, on a
// reused plan.
class FftwHartley {
public:
    explicit FftwHartley(std::size_t n);
    ~FftwHartley();
    FftwHartley(const FftwHartley&) = delete;
    FftwHartley& operator=(const FftwHartley&) = delete;

    std::span<float> Samples();
    void Transform();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace spectrel2::bench
