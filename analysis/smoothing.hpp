#pragma once

// How a displayed spectrum level follows its target from one refresh tick to
// the next: quickly up, slowly down.

namespace spectrel2 {

// One tick for one entry: a display value below its target rises by half the
// gap, one above it falls by a quarter of the gap; a step too small to change
// the value lands on the target. Equal values (and NaN) stay.
// Levels in dB as stored in the analysis and display buffers.
float SmoothDisplay(float display, float target);

}  // namespace spectrel2
