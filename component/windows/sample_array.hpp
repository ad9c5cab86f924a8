#pragma once

// A host's safe array as the control's block of samples.

#include <windows.h>
#include <oaidl.h>

#include <optional>

#include "analysis/intake.hpp"

namespace spectrel2::windows {

// The block a safe array holds: only a one-dimensional array of 16-bit signed
// integers (VT_I2) with its data is one. Anything else, other 2-byte elements
// among them, is no block. The block points into the array.
std::optional<SampleArray> SamplesOf(SAFEARRAY* array);

}  // namespace spectrel2::windows
