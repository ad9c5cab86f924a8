// Links against the installed component library and runs one transform whose
// result is known by hand.
#include <spectrel2/analysis.hpp>
#include <spectrel2/constants.hpp>

#include <array>
#include <cmath>
#include <cstdio>

int main()
{
    std::array<float, 4> buffer { 1.0f, 2.0f, 3.0f, 4.0f };
    constexpr std::array<float, 4> expected { 10.0f, -4.0f, -2.0f, 0.0f };
    constexpr float tolerance = 1e-4f;

    spectrel2::HartleyTransform(buffer);

    bool ok = true;
    for (size_t k = 0; k < buffer.size(); ++k) {
        std::printf("H[%zu] = %g (expected %g)\n", k, static_cast<double>(buffer[k]), static_cast<double>(expected[k]));
        ok = ok && std::fabs(buffer[k] - expected[k]) <= tolerance;
    }
    static_assert(spectrel2::vtFFTNormal == 2);
    std::puts(ok ? "consumer: ok" : "consumer: WRONG RESULT");
    return ok ? 0 : 1;
}
