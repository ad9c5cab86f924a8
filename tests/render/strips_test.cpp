/*
 * Compares the pixels from GradientStripPixels with control points kept here as text. Parse turns
 * each text into pairs of row and colour; one test checks the points themselves, a second the
 * straight lines between them, and a third the rounding of exact halves, which the second leaves
 * open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "resources/gradient_strips.hpp"

namespace spectrel2::resources {
namespace {

// The control points as the colour tables write them, "row: RRGGBB, ...".
struct Strip {
    GradientStrip id;
    const char* points;
};
// The literals of a strip join into one text, so each line but the last ends in a blank inside the
// quotes to keep the words apart. Rows must rise strictly, since the interpolation divides by
// their distance.
const Strip kStrips[] = {
    {GradientStrip::Fire,
     "0: E3554E, 1: DB2A1F, 16: E15937, 44: EE9B6A, 91: F6C151, 109: FACF36, 118: FBD91C, 121: FCDC0A, "
     "122: FCDD00, 149: FFF600, 152: FFF600, 153: FFF70C, 155: FFF72C, 159: FFF74F, 162: FFF864, 183: FFFCBB, "
     "184: FFFED5"},
    {GradientStrip::Glass,
     "0: A7A0C7, 1: 8D85B8, 24: 6B8AC0, 44: 438FC9, 49: 3590CB, 56: 1591CE, 58: 0291CF, 96: 0095DE, "
     "123: 00ACE8, 124: 05ADE8, 125: 13AEE9, 129: 2CB1EA, 138: 53BAED, 144: 65C0EF, 153: 84CAF2, 158: 92D0F4, "
     "167: B5DEF8, 170: BDE2F9, 183: F4FAFE, 184: FFFFFF"},
    {GradientStrip::Kryptonite,
     "0: 38AA6A, 1: 00933F, 13: 00A63A, 14: 07A739, 15: 1DA839, 17: 35AC36, 26: 6FBB2C, 30: 84C326, "
     "49: 9FCE16, 56: AED402, 75: D1E300, 95: FCF400, 107: FFF600, 109: FFF602, 110: FFF70C, 111: FFF720, "
     "115: FFF73A, 125: FFF85E, 160: FFFBAC, 174: FFFDD7, 183: FFFFF6, 184: FFFFFF"},
};

std::vector<std::pair<int, uint32_t>> Parse(const char* text) {
    std::vector<std::pair<int, uint32_t>> points;
    std::istringstream in(text);
    std::string row, colour;
    while (in >> row >> colour) {
        // The words still carry their punctuation, as in "16:" and "E15937,"; stoi stops at the
        // colon and stoul at the comma.
        points.emplace_back(std::stoi(row), static_cast<uint32_t>(std::stoul(colour, nullptr, 16)));
    }
    return points;
}

// Shifts 16, 8 and 0 select red, green and blue. The int result matters: differences of falling
// channels must be able to go negative.
int Channel(uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

TEST(GradientStrips, ControlPointsHoldTheirColours) {
    for (const Strip& strip : kStrips) {
        const auto pixels = GradientStripPixels(strip.id);
        for (const auto& [row, colour] : Parse(strip.points)) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(row)], colour) << static_cast<int>(strip.id) << " row " << row;
        }
    }
}

TEST(GradientStrips, RowsBetweenPointsInterpolateLinearly) {
    for (const Strip& strip : kStrips) {
        const auto pixels = GradientStripPixels(strip.id);
        const auto points = Parse(strip.points);
        for (std::size_t p = 0; p + 1 < points.size(); ++p) {
            const auto [r0, c0] = points[p];
            const auto [r1, c1] = points[p + 1];
            // Both ends are included, so an inner control point is checked from either side.
            for (int row = r0; row <= r1; ++row) {
                for (int shift : {0, 8, 16}) {
                    const double exact =
                        Channel(c0, shift) + (Channel(c1, shift) - Channel(c0, shift)) * double(row - r0) / (r1 - r0);
                    // A correctly rounded channel is at most half a level from the exact value. A
                    // half passes whether it went up or down.
                    EXPECT_NEAR(Channel(pixels[static_cast<std::size_t>(row)], shift), exact, 0.5)
                        << static_cast<int>(strip.id) << " row " << row;
                }
            }
        }
    }
}

TEST(GradientStrips, HalvesRoundUp) {
    // Glass row 57 lies halfway between 1591CE and 0291CF.
    EXPECT_EQ(GradientStripPixels(GradientStrip::Glass)[57], 0x0C91CFu);
    // Fire row 8: 7/15 of the way from DB2A1F to E15937.
    EXPECT_EQ(GradientStripPixels(GradientStrip::Fire)[8], 0xDE402Au);
}

}  // namespace
}  // namespace spectrel2::resources
