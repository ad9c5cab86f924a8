#pragma once

// Extends a short block to the whole analysis buffer before windowing.

#include <cstdint>
#include <span>

namespace spectrel2 {

// With n = frames and v = buffer[n-1] (the last copied sample), entries n to
// N-1 become ((N - i) * v) / (N - n): v repeated at n, then falling linearly
// toward 0 without reaching it (the last entry is v / (N - n)). Nothing when
// frames < 1 or frames >= N, the span's size.
void ApplyTailRamp(std::span<float> buffer, int32_t frames);

}  // namespace spectrel2
