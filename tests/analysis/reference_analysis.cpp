/*
 * Computes window, Hartley transform and levels in place on a single buffer, which is passed
 * through them in that order for a spectrum. Arithmetic runs in double precision and is rounded to
 * float at fixed points through Single. Those points and the grouping of the terms are part of the
 * result: moving one can change the last bit.
 */
#include "tests/analysis/reference_analysis.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace spectrel2::reference {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;

float Single(double v) {
    return static_cast<float>(v);
}

void SumDifference(float* x, std::size_t a, std::size_t b) {
    // The difference is taken from the rounded sum, not from the old x[a]. With 16777216 and 1 the
    // sum rounds to 16777216 and the difference becomes 16777214, where a direct subtraction gives
    // 16777215.
    const float s = Single(static_cast<double>(x[a]) + x[b]);
    x[a] = s;
    x[b] = Single(static_cast<double>(s) - 2.0 * x[b]);
}

void Rotate(float* x, std::size_t a, std::size_t b, float p, float r) {
    // Both old values are saved first, since the second line still needs x[a] after it is
    // overwritten.
    const double olda = x[a];
    const double oldb = x[b];
    x[a] = Single(static_cast<double>(p) * olda + static_cast<double>(r) * oldb);
    x[b] = Single(static_cast<double>(r) * olda - static_cast<double>(p) * oldb);
}

}  // namespace

void ApplyWindow(std::span<float> buffer, int32_t type) {
    const std::size_t size = buffer.size();
    const double n = static_cast<double>(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double di = static_cast<double>(i);
        const double c = std::cos(((di - n / 2.0) * kTwoPi) / n);
        double w = 1.0;
        switch (type) {
        case 1:
            w = 1.0 - ((2.0 * di - n) / n) * ((2.0 * di - n) / n);
            break;
        case 2:
            if (i < size / 2) {
                w = ((di - n / 2.0) * 2.0) / n + 1.0;
            } else if (i > size / 2) {
                w = 1.0 - ((di - n / 2.0) * 2.0) / n;
            } else {
                // The middle sample has weight 1 and is left alone; continue moves on to the next
                // sample, while break goes on to the multiplication. For N = 4 the weights are 0,
                // 0.5, 1, 0.5.
                continue;
            }
            break;
        case 3:
            w = c * 0.5 + 0.5;
            break;
        case 4:
            // The float constants widen to doubles that differ slightly from 0.46 and 0.54 written
            // as doubles.
            w = c * static_cast<double>(0.46f) + static_cast<double>(0.54f);
            break;
        default:
            // An unknown type returns at the first sample, before any write.
            return;
        }
        buffer[i] = Single(w * buffer[i]);
    }
}

void HartleyTransform(std::span<float> buffer) {
    const std::size_t n = buffer.size();
    float* x = buffer.data();
    // k follows i with its bits reversed, by adding one from the top bit down: for N = 16, i = 1,
    // 2, 3 gives k = 8, 4, 12. Swapping only when i > k exchanges each pair once; otherwise a
    // second swap would undo the first.
    std::size_t k = 0;
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t l = n / 2;
        k ^= l;
        while ((k & l) == 0) {
            l /= 2;
            k ^= l;
        }
        if (i > k) {
            std::swap(x[i], x[k]);
        }
    }
    for (std::size_t len = 4; len <= n; len *= 4) {
        const std::size_t q = len / 4, h = len / 2, t = 3 * len / 4, e = len / 8;
        for (std::size_t f = 0; f < n; f += len) {
            SumDifference(x, f, f + q);
            SumDifference(x, f + h, f + t);
            SumDifference(x, f, f + h);
            SumDifference(x, f + q, f + t);
            if (len > 4) {
                // Offset len / 8 is its own mirror in the quarter, so the paired loop below cannot
                // take it. Cosine and sine are equal there, which leaves a plain scaling by the
                // root of 2.
                const std::size_t g = f + e;
                SumDifference(x, g, g + q);
                x[g + h] = Single(x[g + h] * kSqrt2);
                x[g + t] = Single(x[g + t] * kSqrt2);
                SumDifference(x, g, g + h);
                SumDifference(x, g + q, g + t);
            }
        }
        for (std::size_t i = 1; i < e; ++i) {
            const std::size_t m = (n * i / 4) / (len / 4);
            const double theta = (static_cast<double>(2 * m) * kPi) / static_cast<double>(n);
            const float c1 = Single(std::cos(theta));
            const float s1 = Single(std::sin(theta));
            // The double angle comes from the rounded c1 and s1; a fresh cosine and sine could
            // differ in the last bit.
            const float c2 = Single(static_cast<double>(c1) * c1 - static_cast<double>(s1) * s1);
            const float s2 = Single(2.0 * c1 * static_cast<double>(s1));
            for (std::size_t f = i; f < n; f += len) {
                // g mirrors f within the quarter: for len = 16 and i = 1, f = 1 and g = 3. The
                // steps below reuse each other's results, so their order matters.
                const std::size_t g = f + q - 2 * i;
                Rotate(x, f + q, g + q, c2, s2);
                SumDifference(x, f, f + q);
                SumDifference(x, g, g + q);
                Rotate(x, f + t, g + t, c2, s2);
                SumDifference(x, f + h, f + t);
                SumDifference(x, g + h, g + t);
                Rotate(x, f + h, g + t, c1, s1);
                SumDifference(x, f, f + h);
                SumDifference(x, g + q, g + t);
                Rotate(x, g + h, f + t, s1, c1);
                SumDifference(x, f + q, f + t);
                SumDifference(x, g, g + h);
            }
        }
    }
}

void ComputeLevels(std::span<float> buffer) {
    const std::size_t size = buffer.size();
    for (std::size_t k = 1; k < size / 2; ++k) {
        const double p = buffer[k];
        const double q = buffer[size - k];
        // Adding in double keeps 3e38 + 3e38 finite until the division. Writing buffer[k] is
        // harmless to later rounds, which read only higher k and the upper half.
        const float h = Single((p + q) / static_cast<double>(size));
        const float l = Single((p - q) / static_cast<double>(size));
        const float m = Single(static_cast<double>(h) * h + static_cast<double>(l) * l);
        buffer[k] = m == 0.0f ? -200.0f : Single(20.0 * std::log10(std::sqrt(static_cast<double>(m)) / 32767.0));
    }
}

}  // namespace spectrel2::reference
