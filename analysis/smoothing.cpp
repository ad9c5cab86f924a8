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
    // Within an ulp or two of the target the step rounds back to where it
    // started, and the value would stop short of the target for good (-12345
    // would show -12344.998 for ever, never truncating alike). A step that
    // moves nothing lands on the target instead.
    if (d == static_cast<double>(display) && (a < d || a > d)) {
        d = a;
    }
    return static_cast<float>(d);
}

}  // namespace spectrel2
