#pragma once

// Intake of the host's sample blocks into the buffer set: allocation and reset
// of the four buffers, and the copy of one block into the analysis buffers
// followed, in the spectrum types, by ramp, window, transform and levels.

#include <cstdint>
#include <span>

#include "analysis/buffer_set.hpp"

namespace spectrel2 {

// A one-dimensional array of 16-bit samples as an automation host passes it:
// its first index and its elements. Samples of a stereo block are interleaved,
// left first.
struct SampleArray {
    int32_t lowerBound = 0;
    std::span<const int16_t> elements;
};

// What the buffers are reset to: VisType × -200, so 0 (the centre line) for the
// oscilloscope and -200 (silence) to -1000 for the spectrum types.
[[nodiscard]] float ResetFill(int32_t visType);

// Writes the reset fill of `visType` into entries start..N-1 of all four buffers.
void ResetBuffers(BufferSet& buffers, int32_t start, int32_t visType);

// New buffers of n entries, reset from 0. When they cannot be allocated the
// previous buffers keep their size and contents and false is returned.
[[nodiscard]] bool AllocateBuffers(BufferSet& buffers, int32_t n, int32_t visType);

// The properties a block is taken with.
struct IntakeFormat {
    int32_t visType = 0;
    int32_t channels = 2;     // 1 mono; every other value interleaved stereo
    int32_t windowType = 0;   // an FFTWindowEnum value
};

// Which way a block went; the control sets its animation-pending flag and
// redraws accordingly.
enum class BlockPath {
    Refused,       // missing or fewer than 2 frames: buffers reset from 0, redraw, flag unchanged
    Oscilloscope,  // samples copied: redraw, flag cleared
    Spectrum,      // levels computed: flag set, no redraw (the next tick draws)
};

// Takes one block; `array` may be null (no block passed). The element count is
// upper bound + 1, that is lowerBound + elements.size() (the array is taken to
// start at index 0), limited to the elements that exist, so a positive lower
// bound never reads past the end and a negative one reads fewer elements.
// The frame count is the element count, halved (remainder dropped) for every
// channel value but 1: values other than 1 and 2 are taken as stereo, so that
// the de-interleaving never reads beyond the block. Only the first N frames
// are used. Allocates nothing.
BlockPath TakeBlock(const SampleArray* array, const IntakeFormat& format, BufferSet& buffers);

// The same for a native host's block, whose first index is 0.
BlockPath TakeBlock(std::span<const int16_t> samples, const IntakeFormat& format, BufferSet& buffers);

}  // namespace spectrel2
