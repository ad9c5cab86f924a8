#pragma once

// The control's spectrum analysis, for reuse by other programs. Each function
// works in place on one channel's buffer of N single-precision values, where N
// is the span's size: a power of four from 64 to 16384 in the control (the
// transform accepts any power of four of at least 4).
//
// Arithmetic: each expression is evaluated in double precision and rounded to
// single precision once, where it is stored, so results are reproducible bit
// for bit (the same on every machine with the same cos, sin and log10).
//
// Threads: each call touches only its buffer, plus per-size tables that the
// first call for a size builds and that stay unchanged afterwards; calls on
// different buffers may run at the same time. No call allocates, except that
// first one per size.

#include <cstdint>
#include <span>

#include "spectrel2/export.hpp"

namespace spectrel2 {

// Weights the buffer with the window `type` (an FFTWindowEnum): Welch 1,
// Bartlett 2, Hanning 3, Hamming 4. Any other value leaves it unchanged.
SPECTREL2_API void ApplyWindow(std::span<float> buffer, int32_t type);

// Replaces the buffer with its discrete Hartley transform, unnormalised:
// entry k becomes H[k] = sum over j of x[j] * (cos(2 pi j k / N) + sin(2 pi j k / N)).
// With X the discrete Fourier transform, H[k] = Re X[k] - Im X[k] and
// H[N-k] = Re X[k] + Im X[k]. A size that is not a power of four of at least 4
// is a programming error: debug builds assert, release builds leave the buffer
// untouched.
SPECTREL2_API void HartleyTransform(std::span<float> buffer);

// Turns the Hartley coefficients into levels: entries 1 to N/2-1 become
// 20 log10(A / 32767) dB, A being the peak amplitude of the component at that
// bin in sample units; exactly -200 marks a bin of zero power. Entry 0 and
// entries N/2 to N-1 keep their coefficients.
SPECTREL2_API void ComputeLevels(std::span<float> buffer);

}  // namespace spectrel2
