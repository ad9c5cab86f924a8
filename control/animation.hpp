#pragma once

// One refresh tick of the displayed levels of one channel.

#include <span>

namespace spectrel2 {

// Moves display entries 0..N/2-1 (index 0 included, though never drawn) one
// smoothing step toward the same entries of `target`; N is the smaller size.
// True when every moved entry now truncates to the same whole number as its
// target.
bool StepDisplay(std::span<float> display, std::span<const float> target);

}  // namespace spectrel2
