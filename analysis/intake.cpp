#include "analysis/intake.hpp"

#include <algorithm>
#include <cstddef>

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

    const std::span<const int16_t> samples = array->elements;
    std::span<float> left = buffers.LeftAnalysis();
    std::span<float> right = buffers.RightAnalysis();
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
        if (mono) {
            left[i] = samples[i];
        } else {
            left[i] = samples[2 * i];
            right[i] = samples[2 * i + 1];
        }
    }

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
