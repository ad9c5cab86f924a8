#pragma once

// X reports single presses only; a window class that wants double clicks gets
// them from this rule: a second left press soon after the first and near it is
// a double click, as the classic window system defines one (500 ms, a 4 × 4
// pixel box centred on the first press). A third press starts over.

#include <cstdint>

#include "platform/geometry.hpp"

namespace spectrel2::platform::x11 {

enum class PressKind : uint8_t { Single, Double };

class DoubleClickRule {
public:
    static constexpr uint32_t kMaxIntervalMs = 500;
    static constexpr int32_t kMaxDistance = 2;  // pixels either way, in x and in y

    // A left press at `at` (window pixels) at server time `timeMs` (which
    // wraps around after 2^32 ms).
    PressKind Press(Point at, uint32_t timeMs);
    // Anything that breaks a double click in between (another button).
    void Reset() { armed_ = false; }

private:
    bool armed_ = false;
    Point first_;
    uint32_t firstTimeMs_ = 0;
};

}  // namespace spectrel2::platform::x11
