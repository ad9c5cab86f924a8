#pragma once

// Small fixed-width vectors for the analysis loops (GCC/Clang vector
// extensions: SSE2; AVX2 in a file that defines SPECTREL2_WIDE_LANES to 1,
// AVX-512 in one that defines it to 2, each compiled for it; plain scalar
// code on other machines). Every
// operation is the IEEE operation of each lane, so a lane gives the same bits
// as the scalar expression it replaces. Internal.

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef SPECTREL2_WIDE_LANES
#define SPECTREL2_WIDE_LANES 0
#endif

#if SPECTREL2_WIDE_LANES
#include <immintrin.h>  // conversions, fused multiply-add
#endif

namespace spectrel2::analysis {

// The helpers take their instruction set from the file that includes them, so
// each variant lives in a namespace of its own and no linker merges them.
#if SPECTREL2_WIDE_LANES == 2
inline namespace avx512 {
#elif SPECTREL2_WIDE_LANES
inline namespace wide {
#else
inline namespace baseline {
#endif

inline constexpr std::size_t kLanes = 4;

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));  // lane masks: -1 true, 0 false
using FloatPair = float __attribute__((vector_size(8)));
using DoublePair = double __attribute__((vector_size(16)));
using IntPair = int32_t __attribute__((vector_size(8)));

// A vector of doubles as two halves, lane by lane the IEEE operations of its
// halves.
template <typename Half>
struct Halves {
    Half lo;
    Half hi;
};

template <typename Half>
[[gnu::always_inline]] inline Halves<Half> operator+(Halves<Half> a, Halves<Half> b) {
    return {a.lo + b.lo, a.hi + b.hi};
}
template <typename Half>
[[gnu::always_inline]] inline Halves<Half> operator-(Halves<Half> a, Halves<Half> b) {
    return {a.lo - b.lo, a.hi - b.hi};
}
template <typename Half>
[[gnu::always_inline]] inline Halves<Half> operator*(Halves<Half> a, Halves<Half> b) {
    return {a.lo * b.lo, a.hi * b.hi};
}
template <typename Half>
[[gnu::always_inline]] inline Halves<Half> operator/(Halves<Half> a, Halves<Half> b) {
    return {a.lo / b.lo, a.hi / b.hi};
}

#if SPECTREL2_WIDE_LANES
// Compiled for AVX: four doubles in one register.
using Doubles = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Doubles Broadcast(double v) {
    return Doubles{v, v, v, v};
}

[[gnu::always_inline]] inline Doubles MakeDoubles(double a, double b, double c, double d) {
    return Doubles{a, b, c, d};
}

[[gnu::always_inline]] inline Doubles LoadDoubles(const double* p) {
    Doubles v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline Doubles Join(DoublePair lo, DoublePair hi) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}

// One instruction each (the generic conversion takes two halves and a join).
[[gnu::always_inline]] inline Doubles Widen(Floats v) {
    return _mm256_cvtps_pd(reinterpret_cast<__m128>(v));
}

[[gnu::always_inline]] inline Doubles Widen(Ints v) {
    return _mm256_cvtepi32_pd(reinterpret_cast<__m128i>(v));
}

// Rounds each lane to single precision, to nearest.
[[gnu::always_inline]] inline Floats Narrow(Doubles v) {
    return reinterpret_cast<Floats>(_mm256_cvtpd_ps(v));
}

// a b + c, rounded once (where a b is exact, the same bits as a * b + c).
[[gnu::always_inline]] inline Doubles MulAdd(Doubles a, Doubles b, Doubles c) {
    return _mm256_fmadd_pd(a, b, c);
}

// a b - c, rounded once (where a b is exact, the same bits as a * b - c).
[[gnu::always_inline]] inline Doubles MulSub(Doubles a, Doubles b, Doubles c) {
    return _mm256_fmsub_pd(a, b, c);
}
#else
// Four doubles as two 16-byte halves, so that no 32-byte vector crosses a
// function boundary (its calling convention differs with and without AVX).
using Doubles = Halves<DoublePair>;

[[gnu::always_inline]] inline Doubles Broadcast(double v) {
    return {DoublePair{v, v}, DoublePair{v, v}};
}

[[gnu::always_inline]] inline Doubles MakeDoubles(double a, double b, double c, double d) {
    return {DoublePair{a, b}, DoublePair{c, d}};
}

[[gnu::always_inline]] inline Doubles Join(DoublePair lo, DoublePair hi) {
    return {lo, hi};
}

[[gnu::always_inline]] inline Doubles LoadDoubles(const double* p) {
    Doubles v;
    std::memcpy(&v.lo, p, sizeof v.lo);
    std::memcpy(&v.hi, p + 2, sizeof v.hi);
    return v;
}

[[gnu::always_inline]] inline Doubles Widen(Floats v) {
    return {__builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), DoublePair),
            __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), DoublePair)};
}

[[gnu::always_inline]] inline Doubles Widen(Ints v) {
    return {__builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), DoublePair),
            __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), DoublePair)};
}

// a b + c and a b - c with the product rounded first: the bits of a fused
// multiply-add where a b is exact, and otherwise at most one rounding more.
[[gnu::always_inline]] inline Doubles MulAdd(Doubles a, Doubles b, Doubles c) {
    return a * b + c;
}
[[gnu::always_inline]] inline Doubles MulSub(Doubles a, Doubles b, Doubles c) {
    return a * b - c;
}

// Rounds each lane to single precision, to nearest.
[[gnu::always_inline]] inline Floats Narrow(Doubles v) {
    const FloatPair lo = __builtin_convertvector(v.lo, FloatPair);
    const FloatPair hi = __builtin_convertvector(v.hi, FloatPair);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}
#endif

// The widest float vector of the variant, for loops whose work is pure
// float or lane by lane: sixteen floats (one 64-byte register) with AVX-512,
// eight (one 32-byte register) with AVX2, else the four of Floats.
// WideDoubles holds the same lanes in double.
#if SPECTREL2_WIDE_LANES == 2
inline constexpr std::size_t kWideLanes = 16;

using WideFloats = float __attribute__((vector_size(64)));
using WideInts = int32_t __attribute__((vector_size(64)));
using Doubles8 = double __attribute__((vector_size(64)));
using Floats8 = float __attribute__((vector_size(32)));

using WideDoubles = Halves<Doubles8>;  // lanes 0 to 7, then 8 to 15

[[gnu::always_inline]] inline WideDoubles BroadcastWide(double v) {
    const Doubles8 all = {v, v, v, v, v, v, v, v};
    return {all, all};
}

[[gnu::always_inline]] inline Doubles8 Join(Doubles lo, Doubles hi) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The conversions as generic vector operations, which GCC turns into single
// instructions (its AVX-512 conversion intrinsics warn of an uninitialised
// pass-through operand).
using Ints8 = int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Doubles8 Widen(Floats8 v) {
    return __builtin_convertvector(v, Doubles8);
}

[[gnu::always_inline]] inline Floats8 Narrow(Doubles8 v) {
    return __builtin_convertvector(v, Floats8);
}

[[gnu::always_inline]] inline WideDoubles Widen(WideFloats v) {
    return {Widen(Floats8{__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7)}),
            Widen(Floats8{__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)})};
}

[[gnu::always_inline]] inline WideDoubles Widen(WideInts v) {
    return {__builtin_convertvector(Ints8{__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7)}, Doubles8),
            __builtin_convertvector(Ints8{__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)}, Doubles8)};
}

[[gnu::always_inline]] inline WideFloats Narrow(WideDoubles v) {
    const Floats8 lo = Narrow(v.lo);
    const Floats8 hi = Narrow(v.hi);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline Doubles8 MulAdd(Doubles8 a, Doubles8 b, Doubles8 c) {
    return _mm512_fmadd_pd(a, b, c);
}

[[gnu::always_inline]] inline Doubles8 MulSub(Doubles8 a, Doubles8 b, Doubles8 c) {
    return _mm512_fmsub_pd(a, b, c);
}

[[gnu::always_inline]] inline void StoreFloats(float* p, Floats8 v) {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline WideFloats Reversed(WideFloats v) {
    return __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline Floats8 Reversed(Floats8 v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline bool AllLanes(WideInts mask) {
    return _mm512_cmpneq_epi32_mask(reinterpret_cast<__m512i>(mask), _mm512_setzero_si512()) == 0xFFFF;
}

// Transposes a 16 x 16 matrix held as rows: afterwards v[c] holds column c.
// Pairs of rows interleave, then pairs of pairs (within each 128-bit block);
// then the 4 x 4 matrix of blocks transposes. Generic shuffles, which GCC
// turns into the unpack and block-shuffle instructions (its intrinsics for
// these warn of an uninitialised pass-through operand).
[[gnu::always_inline]] inline void Transpose(WideFloats v[16]) {
    WideFloats t[16];
    for (int i = 0; i < 16; i += 2) {
        t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
        t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    }
    // u[k + m]: block j holds column 4j + m of rows k to k + 3.
    WideFloats u[16];
    for (int k = 0; k < 16; k += 4) {
        u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
        u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
        u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
        u[k + 3] =
            __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    }
    for (int m = 0; m < 4; ++m) {
        // Blocks 0 and 1, or 2 and 3, of two rows of blocks.
        const WideFloats x0 = __builtin_shufflevector(u[m], u[4 + m], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        const WideFloats x1 =
            __builtin_shufflevector(u[m], u[4 + m], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
        const WideFloats x2 =
            __builtin_shufflevector(u[8 + m], u[12 + m], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
        const WideFloats x3 =
            __builtin_shufflevector(u[8 + m], u[12 + m], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
        // The even blocks, then the odd ones.
        v[m] = __builtin_shufflevector(x0, x2, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
        v[4 + m] = __builtin_shufflevector(x0, x2, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
        v[8 + m] = __builtin_shufflevector(x1, x3, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
        v[12 + m] = __builtin_shufflevector(x1, x3, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
    }
}
#elif SPECTREL2_WIDE_LANES
inline constexpr std::size_t kWideLanes = 8;

using WideFloats = float __attribute__((vector_size(32)));
using WideInts = int32_t __attribute__((vector_size(32)));

using WideDoubles = Halves<Doubles>;  // lanes 0 to 3, then 4 to 7

[[gnu::always_inline]] inline WideDoubles BroadcastWide(double v) {
    return {Broadcast(v), Broadcast(v)};
}

[[gnu::always_inline]] inline WideDoubles Widen(WideFloats v) {
    const __m256 all = reinterpret_cast<__m256>(v);
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(all)), _mm256_cvtps_pd(_mm256_extractf128_ps(all, 1))};
}

[[gnu::always_inline]] inline WideDoubles Widen(WideInts v) {
    const __m256i all = reinterpret_cast<__m256i>(v);
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(all)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(all, 1))};
}

[[gnu::always_inline]] inline WideFloats Narrow(WideDoubles v) {
    return reinterpret_cast<WideFloats>(_mm256_set_m128(_mm256_cvtpd_ps(v.hi), _mm256_cvtpd_ps(v.lo)));
}

[[gnu::always_inline]] inline WideFloats Reversed(WideFloats v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// Whether every lane of the mask is true.
[[gnu::always_inline]] inline bool AllLanes(WideInts mask) {
    return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xFF;
}
#endif

#if !SPECTREL2_WIDE_LANES
inline constexpr std::size_t kWideLanes = kLanes;
using WideFloats = Floats;
using WideInts = Ints;
using WideDoubles = Doubles;

[[gnu::always_inline]] inline WideDoubles BroadcastWide(double v) {
    return Broadcast(v);
}
#endif

#if SPECTREL2_WIDE_LANES
// Both wide variants hold WideDoubles as two halves.
[[gnu::always_inline]] inline WideDoubles MulAdd(WideDoubles a, WideDoubles b, WideDoubles c) {
    return {MulAdd(a.lo, b.lo, c.lo), MulAdd(a.hi, b.hi, c.hi)};
}

[[gnu::always_inline]] inline WideDoubles MulSub(WideDoubles a, WideDoubles b, WideDoubles c) {
    return {MulSub(a.lo, b.lo, c.lo), MulSub(a.hi, b.hi, c.hi)};
}

[[gnu::always_inline]] inline void StoreFloats(float* p, WideFloats v) {
    std::memcpy(p, &v, sizeof v);
}
#endif

template <typename V>
inline constexpr std::size_t LanesOf = sizeof(V) / sizeof(float);

// A vector of any of the types here from memory (vectors of doubles in
// halves included: their halves lie side by side).
template <typename V, typename T>
[[gnu::always_inline]] inline V Load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline WideFloats LoadWideFloats(const float* p) {
    return Load<WideFloats>(p);
}

[[gnu::always_inline]] inline Floats LoadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void StoreFloats(float* p, Floats v) {
    std::memcpy(p, &v, sizeof v);
}

// Lane j of the result is lane 3 - j of v: mirrored indices walk downwards.
[[gnu::always_inline]] inline Floats Reversed(Floats v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

[[gnu::always_inline]] inline bool AllLanes(Ints mask) {
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
}

// Eight floats where the variant has them, for the transform's loops between
// the widest vectors and Floats.
#if SPECTREL2_WIDE_LANES == 2
using MidFloats = Floats8;
#elif SPECTREL2_WIDE_LANES
using MidFloats = WideFloats;
#else
using MidFloats = Floats;
#endif

}  // inline namespace
}  // namespace spectrel2::analysis
