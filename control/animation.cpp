#include "control/animation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "analysis/smoothing.hpp"

namespace spectrel2 {

namespace {

// Whole-number truncation compared without converting to an integer, so that no
// value, however large, can overflow a conversion.
bool SameWholePart(float a, float b) { return std::trunc(double(a)) == std::trunc(double(b)); }

}  // namespace

bool StepDisplay(std::span<float> display, std::span<const float> target) {
    bool settled = true;
    const std::size_t half = std::min(display.size(), target.size()) / 2;
    for (std::size_t i = 0; i < half; ++i) {
        display[i] = SmoothDisplay(display[i], target[i]);
        settled = settled && SameWholePart(display[i], target[i]);
    }
    return settled;
}

}  // namespace spectrel2
