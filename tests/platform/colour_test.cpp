/*
 * Checks how a 32-bit host colour becomes RGB. Plain values hold red in the low byte, so
 * 0x00123456 gives red 0x56; values such as 0x8000000F look up a system colour by index. Forms
 * that cannot be resolved give no value.
 */
#include "platform/colour.hpp"

#include <gtest/gtest.h>

namespace spectrel2::platform {
namespace {

struct ColourCase {
    HostColour value;
    std::optional<Rgb> expected;
};

TEST(TranslateColour, FormsAndSystemColours) {
    const ColourCase cases[] = {
        {0x00000000, Rgb{0, 0, 0}},
        {0x0040FF40, Rgb{64, 255, 64}},
        {0x00123456, Rgb{0x56, 0x34, 0x12}},
        {0x02123456, Rgb{0x56, 0x34, 0x12}},
        {0x8000000F, Rgb{192, 192, 192}},  // button face
        {0x80000010, Rgb{128, 128, 128}},  // button shadow
        {0x80000012, Rgb{0, 0, 0}},        // button text
        {0x80000014, Rgb{255, 255, 255}},  // button highlight
        {0x8000001F, std::nullopt},        // past the table
        {0x01000003, std::nullopt},        // palette index: no palette
        {0xFF000000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateColour(c.value), c.expected) << std::hex << c.value;
    }
    // ToRgb turns the same unresolvable value into black instead of an empty result.
    EXPECT_EQ(ToRgb(0x8000001F), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace spectrel2::platform
