#include "analysis/smoothing.hpp"

namespace spectrel2 {

float SmoothDisplay(float display, float target) {
    const double a = target;
    double d = display;
    if (a > d) {
        d = static_cast<float>((a - d) / 2.0 + d);
    }
    // A rise never passes its target, so this fall only follows a value that
    // started above the target.
    if (a < d) {
        d = static_cast<float>(d - (d - a) / 4.0);
    }
    return static_cast<float>(d);
}

}  // namespace spectrel2
