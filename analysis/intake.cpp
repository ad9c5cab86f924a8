#include "analysis/intake.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "analysis/lanes.hpp"
#include "analysis/tail_ramp.hpp"
#include "spectrel2/analysis.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {

namespace {

constexpr double kResetFillPerType = -200.0;
// Fewer frames than this are refused: nothing to draw or analyse.
constexpr int64_t kMinimumFrames = 2;

bool IsSpectrumType(int32_t visType) { return visType >= vtFFTLinear && visType <= vtFFTKryptonite; }

// Elements the block is taken to have: upper bound + 1 with the array taken to
// start at index 0, but never more than exist. 64-bit, so no bound overflows.
int64_t UsableElements(const SampleArray& array) {
    const auto existing = static_cast<int64_t>(array.elements.size());
    const int64_t claimed = int64_t(array.lowerBound) + existing;
    return std::clamp<int64_t>(claimed, 0, existing);
}

// The first `frames` frames into the analysis buffers, left first; every
// 16-bit sample is exact in single precision. Eight samples per step, read as
// four 32-bit lanes (little-endian: sample 2j in the low half of lane j, 2j+1
// in the high half), sign-extended by shifts.
void CopyFrames(std::span<const int16_t> samples, std::size_t frames, bool mono, float* left, float* right) {
    using analysis::Floats;
    using analysis::Ints;
    constexpr std::size_t kStep = 2 * analysis::kLanes;  // samples
    const int16_t* in = samples.data();
    const auto halves = [](const int16_t* at, Floats& even, Floats& odd) {
        Ints lanes;
        std::memcpy(&lanes, at, sizeof lanes);
        even = __builtin_convertvector((lanes << 16) >> 16, Floats);
        odd = __builtin_convertvector(lanes >> 16, Floats);
    };
    std::size_t i = 0;
    if (mono) {
        for (; i + kStep <= frames; i += kStep) {
            Floats even, odd;
            halves(in + i, even, odd);
            analysis::StoreFloats(left + i, __builtin_shufflevector(even, odd, 0, 4, 1, 5));
            analysis::StoreFloats(left + i + analysis::kLanes, __builtin_shufflevector(even, odd, 2, 6, 3, 7));
        }
        for (; i < frames; ++i) left[i] = in[i];
        return;
    }
    for (; i + analysis::kLanes <= frames; i += analysis::kLanes) {
        Floats even, odd;
        halves(in + 2 * i, even, odd);
        analysis::StoreFloats(left + i, even);
        analysis::StoreFloats(right + i, odd);
    }
    for (; i < frames; ++i) {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
}

}  // namespace

float ResetFill(int32_t visType) { return static_cast<float>(double(visType) * kResetFillPerType); }

void ResetBuffers(BufferSet& buffers, int32_t start, int32_t visType) {
    buffers.Reset(start, ResetFill(visType));
}

bool AllocateBuffers(BufferSet& buffers, int32_t n, int32_t visType) {
    if (!buffers.Allocate(n)) return false;
    ResetBuffers(buffers, 0, visType);
    return true;
}

BlockPath TakeBlock(const SampleArray* array, const IntakeFormat& format, BufferSet& buffers) {
    const bool mono = format.channels == MONO;
    const int64_t elements = array ? UsableElements(*array) : 0;
    const int64_t frameCount = mono ? elements : elements / 2;
    const int32_t size = buffers.Size();
    if (!array || frameCount < kMinimumFrames || size < kMinimumFrames) {
        ResetBuffers(buffers, 0, format.visType);
        return BlockPath::Refused;
    }

    // Only the first N frames are used; a block of N or more clears nothing.
    const auto frames = static_cast<int32_t>(std::min<int64_t>(frameCount, size));
    ResetBuffers(buffers, frames, format.visType);

    const std::span<float> left = buffers.LeftAnalysis();
    const std::span<float> right = buffers.RightAnalysis();
    CopyFrames(array->elements, static_cast<std::size_t>(frames), mono, left.data(), right.data());

    if (!IsSpectrumType(format.visType)) return BlockPath::Oscilloscope;

    ApplyTailRamp(left, frames);
    ApplyWindow(left, format.windowType);
    if (!mono) {
        ApplyTailRamp(right, frames);
        ApplyWindow(right, format.windowType);
    }
    HartleyTransform(left);
    if (!mono) HartleyTransform(right);
    ComputeLevels(left);
    if (!mono) ComputeLevels(right);
    return BlockPath::Spectrum;
}

BlockPath TakeBlock(std::span<const int16_t> samples, const IntakeFormat& format, BufferSet& buffers) {
    const SampleArray array{0, samples};
    return TakeBlock(&array, format, buffers);
}

}  // namespace spectrel2
