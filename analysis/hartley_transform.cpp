#include "spectrel2/analysis.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

namespace spectrel2 {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

bool IsPowerOfFour(std::size_t n) {
    if (n < 4 || (n & (n - 1)) != 0) {
        return false;
    }
    // A power of two is a power of four when its single bit sits at an even position.
    std::size_t bit = 1;
    while (bit < n) {
        bit <<= 2;
    }
    return bit == n;
}

// Stores the rounded sum in a and forms the difference from that stored sum.
void SumDifference(float& a, float& b) {
    const float s = static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
    a = s;
    b = static_cast<float>(static_cast<double>(s) - 2.0 * static_cast<double>(b));
}

// (a, b) <- (p*a + r*b, r*a - p*b), both from the old values.
void Rotate(float& a, float& b, float p, float r) {
    const double olda = a;
    const double oldb = b;
    a = static_cast<float>(static_cast<double>(p) * olda + static_cast<double>(r) * oldb);
    b = static_cast<float>(static_cast<double>(r) * olda - static_cast<double>(p) * oldb);
}

void BitReverse(std::span<float> x) {
    const std::size_t n = x.size();
    std::size_t k = 0;
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t bit = n / 2;
        k ^= bit;
        while ((k & bit) == 0 && bit > 1) {
            bit /= 2;
            k ^= bit;
        }
        if (i > k) {
            std::swap(x[i], x[k]);
        }
    }
}

}  // namespace

void HartleyTransform(std::span<float> buffer) {
    const std::size_t n = buffer.size();
    assert(IsPowerOfFour(n) && "the Hartley transform needs a power of four of at least 4");
    if (!IsPowerOfFour(n)) {
        return;  // release builds leave an unusable buffer untouched
    }
    float* x = buffer.data();
    BitReverse(buffer);
    for (std::size_t len = 4; len <= n; len *= 4) {
        const std::size_t q = len / 4;
        const std::size_t h = len / 2;
        const std::size_t t = 3 * len / 4;
        const std::size_t e = len / 8;
        for (std::size_t f = 0; f < n; f += len) {
            SumDifference(x[f], x[f + q]);
            SumDifference(x[f + h], x[f + t]);
            SumDifference(x[f], x[f + h]);
            SumDifference(x[f + q], x[f + t]);
            if (len > 4) {
                const std::size_t g = f + e;
                SumDifference(x[g], x[g + q]);
                x[g + h] = static_cast<float>(static_cast<double>(x[g + h]) * kSqrt2);
                x[g + t] = static_cast<float>(static_cast<double>(x[g + t]) * kSqrt2);
                SumDifference(x[g], x[g + h]);
                SumDifference(x[g + q], x[g + t]);
            }
        }
        for (std::size_t i = 1; i < e; ++i) {
            const std::size_t m = (n * i / 4) / (len / 4);
            const double theta = (static_cast<double>(2 * m) * kPi) / static_cast<double>(n);
            const float c1 = static_cast<float>(std::cos(theta));
            const float s1 = static_cast<float>(std::sin(theta));
            const double dc1 = c1;
            const double ds1 = s1;
            const float c2 = static_cast<float>(dc1 * dc1 - ds1 * ds1);
            const float s2 = static_cast<float>(2.0 * dc1 * ds1);
            for (std::size_t f = i; f < n; f += len) {
                const std::size_t g = f + q - 2 * i;
                Rotate(x[f + q], x[g + q], c2, s2);
                SumDifference(x[f], x[f + q]);
                SumDifference(x[g], x[g + q]);
                Rotate(x[f + t], x[g + t], c2, s2);
                SumDifference(x[f + h], x[f + t]);
                SumDifference(x[g + h], x[g + t]);
                Rotate(x[f + h], x[g + t], c1, s1);
                SumDifference(x[f], x[f + h]);
                SumDifference(x[g + q], x[g + t]);
                Rotate(x[g + h], x[f + t], s1, c1);
                SumDifference(x[f + q], x[f + t]);
                SumDifference(x[g], x[g + h]);
            }
        }
    }
}

}  // namespace spectrel2
