#pragma once

// Saved property sets the tests of both platforms compare with.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace spectrel2::testing {

using SetBytes = std::vector<uint8_t>;

inline SetBytes JoinBytes(std::initializer_list<SetBytes> parts) {
    SetBytes all;
    for (const SetBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The standard font's class identifier as a stream holds it.
inline const SetBytes kStandardFontClassBytes = {0x03, 0x52, 0xE3, 0x0B, 0x91, 0x8F, 0xCE, 0x11,
                                                 0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51};

// The font of a new control: the default scale font, Small Fonts at 7 pt
// rounded to 9 pixels at 96 pixels per inch, 67500 (0x107AC) units.
inline const SetBytes kNewControlFont = JoinBytes(
    {{0x01, 0x00, 0x00, 0x00, 0x90, 0x01, 0xac, 0x07, 0x01, 0x00, 0x0b},
     {'S', 'm', 'a', 'l', 'l', ' ', 'F', 'o', 'n', 't', 's'}});

// Offsets in the set of a new control, before the font's data.
constexpr size_t kGridVisibleEnd = 64;
constexpr size_t kFontClassAt = 80;

// The set of a new control: 120 bytes around the font's saved data.
inline const SetBytes kNewControlSet = JoinBytes({
    {0x00, 0x07, 0x00, 0x00},                          // version
    {0xd8, 0x13, 0x00, 0x00, 0xd8, 0x13, 0x00, 0x00},  // extent 5080 x 5080
    {0x13, 0x00, 0x00, 0x00, 0x00, 0x00},              // BackColor
    {0x13, 0x00, 0x70, 0x70, 0x70, 0x00},              // GridColor
    {0x13, 0x00, 0x0f, 0x00, 0x00, 0x80},              // ScaleColor
    {0x13, 0x00, 0x12, 0x00, 0x00, 0x80},              // TextColor
    {0x13, 0x00, 0x40, 0xff, 0x40, 0x00},              // LineColorLeft
    {0x13, 0x00, 0xff, 0xff, 0x40, 0x00},              // LineColorRight
    {0x13, 0x00, 0x00, 0x00, 0x00, 0x00},              // BorderColor
    {0x03, 0x00, 0x02, 0x00, 0x00, 0x00},              // VisType
    {0x0b, 0x00, 0x01, 0x00},                          // GridVisible
    {0x0b, 0x00, 0x01, 0x00},                          // ScaleXVisible
    {0x0b, 0x00, 0x01, 0x00},                          // ScaleYVisible
    {0x03, 0x00, 0x00, 0x00, 0x00, 0x00},              // BorderStyle
    {0x09, 0x00},                                      // ScaleFont
    kStandardFontClassBytes,
    kNewControlFont,
    {0x03, 0x00, 0x00, 0x04, 0x00, 0x00},  // WindowArraySize
    {0x03, 0x00, 0x00, 0x00, 0x00, 0x00},  // GridYMin
    {0x03, 0x00, 0x64, 0x00, 0x00, 0x00},  // GridYMax
    {0x03, 0x00, 0x00, 0x00, 0x00, 0x00},  // WindowFFTType
});

}  // namespace spectrel2::testing
