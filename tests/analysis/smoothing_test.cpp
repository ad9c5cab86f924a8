#include "analysis/smoothing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace spectrel2 {
namespace {

// The refresh tick's notion of a settled entry: both truncate to the same integer.
bool Settled(float display, float target) {
    return std::trunc(display) == std::trunc(target);
}

struct Settling {
    float start;
    float target;
    std::vector<float> firstValues;  // the display after ticks 1, 2, ...
    int ticks;                       // the tick after which the entry counts as settled
    float final;                     // its value then
};

TEST(SmoothDisplay, SettlesAfterTheExpectedNumberOfTicks) {
    const Settling cases[] = {
        {-400.0f, -20.5f, {-210.25f, -115.375f, -67.9375f, -44.21875f, -32.359375f}, 10, -20.870605f},
        {-20.5f, -80.5f, {-35.5f, -46.75f, -55.1875f, -61.515625f}, 17, -80.04899f},
        {-400.0f, 1'000'000.0f, {499800.0f}, 25, 0.0f},
    };
    for (const Settling& c : cases) {
        float d = c.start;
        int ticks = 0;
        while (!Settled(d, c.target) && ticks < 1000) {
            d = SmoothDisplay(d, c.target);
            ++ticks;
            if (static_cast<std::size_t>(ticks) <= c.firstValues.size()) {
                EXPECT_EQ(d, c.firstValues[ticks - 1]) << c.start << " -> " << c.target << " tick " << ticks;
            }
        }
        EXPECT_EQ(ticks, c.ticks) << c.start << " -> " << c.target;
        if (c.final != 0.0f) {
            EXPECT_EQ(d, c.final) << c.start << " -> " << c.target;
        }
    }
}

// Near a whole-number target a quarter (or half) of the gap is less than half
// an ulp, so a plain step would round back to the display value and stop an
// ulp or two short: trunc would never agree for negative targets (and large
// rises stop a few units below). Every target is reached, and soon.
TEST(SmoothDisplay, ReachesEveryTargetInBoundedTicks) {
    const float starts[] = {-400.0f, -1000.0f, -200.0f, 0.0f, 1e6f, 5e8f};
    const float targets[] = {-12345.0f, -723427.0f, -3686063.0f, 35556748.0f, -200.0f, -20.5f, 0.0f, -1e-30f};
    // A fall keeps three quarters of the gap per tick: from 5e8 to below one
    // ulp takes well under 150 ticks.
    constexpr int kTickLimit = 150;
    for (const float start : starts) {
        for (const float target : targets) {
            float d = start;
            int ticks = 0;
            while (!Settled(d, target) && ticks < kTickLimit) {
                d = SmoothDisplay(d, target);
                ++ticks;
            }
            EXPECT_TRUE(Settled(d, target)) << start << " -> " << target << ": " << d << " after " << ticks;
        }
    }
}

TEST(SmoothDisplay, AStepThatWouldNotMoveLandsOnTheTarget) {
    for (const float target : {-12345.0f, -723427.0f, -3686063.0f, 35556748.0f, -200.0f}) {
        const float above = std::nextafter(target, std::numeric_limits<float>::infinity());
        const float twoAbove = std::nextafter(above, std::numeric_limits<float>::infinity());
        const float below = std::nextafter(target, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(SmoothDisplay(above, target), target) << target;
        EXPECT_EQ(SmoothDisplay(SmoothDisplay(twoAbove, target), target), target) << target;
        EXPECT_EQ(SmoothDisplay(below, target), target) << target;
    }
}

TEST(SmoothDisplay, MovesAtMostOneWayPerTick) {
    struct Step {
        float display;
        float target;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {
        {-30.0f, -30.0f, -30.0f},  // equal: unchanged
        {-30.0f, -10.0f, -20.0f},  // rise by half
        {-10.0f, -30.0f, -15.0f},  // fall by a quarter
        {-200.0f, -200.0f, -200.0f},
        {nan, -10.0f, nan},
        {-10.0f, nan, -10.0f},
    };
    for (const Step& s : steps) {
        const float d = SmoothDisplay(s.display, s.target);
        if (std::isnan(s.expected)) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_EQ(d, s.expected) << s.display << " -> " << s.target;
        }
    }
}

}  // namespace
}  // namespace spectrel2
