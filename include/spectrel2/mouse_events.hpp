#pragma once

// The five mouse events a control raises to its hosts, numbered as the
// automation interface's event members are (their dispatch identifiers).

#include <cstdint>

namespace spectrel2 {

enum class MouseEventKind : int32_t {
    Move = 1,         // the pointer moved, with or without a button held
    Up = 2,           // the left button was released over the control
    Down = 3,         // the left button was pressed over the control
    Click = 4,        // follows every Up, at the same position
    DoubleClick = 5,  // the second press of a double click, in place of a Down
};

// One event as it reaches a sink. x and y are client pixels of the control's
// window (origin top left, y down). xValue and yValue are the signal under
// the pointer: in the spectrum types the frequency in Hz and the level in dB
// (0 at full scale), in the oscilloscope the sample index and the amplitude in
// dB. A Click carries only x and y, a DoubleClick nothing (the others are 0).
struct MouseEvent {
    MouseEventKind kind = MouseEventKind::Move;
    int32_t x = 0;
    int32_t y = 0;
    int32_t xValue = 0;
    int32_t yValue = 0;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// The signal under a pointer, as the events that carry values report it.
struct PointerValue {
    int32_t xValue = 0;
    int32_t yValue = 0;
    friend bool operator==(const PointerValue&, const PointerValue&) = default;
};

// How many of x, y, xValue, yValue (in that order) an event of `kind` carries.
constexpr int32_t ArgumentCount(MouseEventKind kind) {
    switch (kind) {
        case MouseEventKind::Click: return 2;
        case MouseEventKind::DoubleClick: return 0;
        default: return 4;
    }
}

}  // namespace spectrel2
