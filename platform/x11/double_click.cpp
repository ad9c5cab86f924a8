/*
 * Decides whether a left press completes a double click by comparing it with the remembered first
 * press.
 */
#include "platform/x11/double_click.hpp"

#include <cstdlib>

namespace spectrel2::platform::x11 {

PressKind DoubleClickRule::Press(Point at, uint32_t timeMs) {
    // Unsigned subtraction measures the interval across the clock's wrap.
    const bool near = std::abs(int64_t{at.x} - first_.x) <= kMaxDistance &&
                      std::abs(int64_t{at.y} - first_.y) <= kMaxDistance;
    // A first press at 0xFFFFFF00 and a second at 0x64 are 356 ms apart.
    if (armed_ && near && timeMs - firstTimeMs_ <= kMaxIntervalMs) {
        armed_ = false;
        return PressKind::Double;
    }
    armed_ = true;
    first_ = at;
    firstTimeMs_ = timeMs;
    return PressKind::Single;
}

}  // namespace spectrel2::platform::x11
