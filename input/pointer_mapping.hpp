#pragma once

// The signal under the pointer: a pixel of the control's window read off the
// same axes the frame and its scale labels use.

#include <cstdint>

#include "platform/geometry.hpp"
#include "render/frame_properties.hpp"

namespace spectrel2::input {

// In the spectrum types the frequency in Hz and the level in dB; in the
// oscilloscope the sample index and the amplitude in dB relative to full scale.
struct SignalValue {
    int32_t xValue = 0;
    int32_t yValue = 0;
    friend bool operator==(const SignalValue&, const SignalValue&) = default;
};

// The value at client pixel `at` of a control of `control` pixels, laid out as
// its frames are (`labelCell`: "-00" measured in a window surface's default
// font, see render::MeasureLabelCell). The axes end at column W and row H: the
// plot's last column (row) when a scale strip takes that edge, else the whole
// width (height). Nothing is clamped: beyond W or H the formulas continue. A
// value that is not a finite number is 0; one beyond 32 bits saturates; with
// W = 0 the sample index and the linear frequency are 0.
SignalValue MapPointer(const PropertySet& properties, platform::Size control, platform::Size labelCell,
                       platform::Point at);

}  // namespace spectrel2::input
