#pragma once

// The analysis rules written out plainly, one element at a time, as the
// yardstick for the optimised library code: every result must match these bit
// for bit.

#include <cstdint>
#include <span>

namespace spectrel2::reference {

void ApplyWindow(std::span<float> buffer, int32_t type);
void HartleyTransform(std::span<float> buffer);  // N a power of four, at least 4
void ComputeLevels(std::span<float> buffer);

}  // namespace spectrel2::reference
