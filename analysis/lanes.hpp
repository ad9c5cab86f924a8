#pragma once

// Small fixed-width vectors for the analysis loops (GCC/Clang vector
// extensions: SSE2 or AVX where the target has them, plain scalar code
// elsewhere). Every operation is the IEEE operation of each lane, so a lane
// gives the same bits as the scalar expression it replaces. Internal.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace spectrel2::analysis {

inline constexpr std::size_t kLanes = 4;

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));  // lane masks: -1 true, 0 false
using FloatPair = float __attribute__((vector_size(8)));
using DoublePair = double __attribute__((vector_size(16)));

// Four doubles as two 16-byte halves, so that no 32-byte vector crosses a
// function boundary (its calling convention differs with and without AVX).
struct Doubles {
    DoublePair lo;
    DoublePair hi;
};

[[gnu::always_inline]] inline Doubles operator+(Doubles a, Doubles b) {
    return {a.lo + b.lo, a.hi + b.hi};
}
[[gnu::always_inline]] inline Doubles operator-(Doubles a, Doubles b) {
    return {a.lo - b.lo, a.hi - b.hi};
}
[[gnu::always_inline]] inline Doubles operator*(Doubles a, Doubles b) {
    return {a.lo * b.lo, a.hi * b.hi};
}
[[gnu::always_inline]] inline Doubles operator/(Doubles a, Doubles b) {
    return {a.lo / b.lo, a.hi / b.hi};
}

[[gnu::always_inline]] inline Doubles Broadcast(double v) {
    return {DoublePair{v, v}, DoublePair{v, v}};
}

[[gnu::always_inline]] inline Floats LoadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void StoreFloats(float* p, Floats v) {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline Doubles LoadDoubles(const double* p) {
    Doubles v;
    std::memcpy(&v.lo, p, sizeof v.lo);
    std::memcpy(&v.hi, p + 2, sizeof v.hi);
    return v;
}

// Entries p[0], p[stride], p[2 stride], p[3 stride].
[[gnu::always_inline]] inline Floats GatherFloats(const float* p, std::size_t stride) {
    return Floats{p[0], p[stride], p[2 * stride], p[3 * stride]};
}

[[gnu::always_inline]] inline void ScatterFloats(float* p, std::size_t stride, Floats v) {
    p[0] = v[0];
    p[stride] = v[1];
    p[2 * stride] = v[2];
    p[3 * stride] = v[3];
}

// Lane j of the result is lane 3 - j of v: mirrored indices walk downwards.
[[gnu::always_inline]] inline Floats Reversed(Floats v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline Doubles Widen(Floats v) {
    return {__builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), DoublePair),
            __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), DoublePair)};
}

// Rounds each lane to single precision, to nearest.
[[gnu::always_inline]] inline Floats Narrow(Doubles v) {
    const FloatPair lo = __builtin_convertvector(v.lo, FloatPair);
    const FloatPair hi = __builtin_convertvector(v.hi, FloatPair);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}

}  // namespace spectrel2::analysis
