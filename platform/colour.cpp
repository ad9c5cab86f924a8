#include "platform/colour.hpp"

#include <array>

namespace spectrel2::platform {

namespace {

// The classic default colour scheme, by system colour index. Index 25 has no
// colour of its own on the classic system and draws black here.
constexpr std::array<Rgb, 31> kSystemColours = {{
    {192, 192, 192},  // 0 scroll bar
    {0, 128, 128},    // 1 desktop
    {0, 0, 128},      // 2 active caption
    {128, 128, 128},  // 3 inactive caption
    {192, 192, 192},  // 4 menu
    {255, 255, 255},  // 5 window
    {0, 0, 0},        // 6 window frame
    {0, 0, 0},        // 7 menu text
    {0, 0, 0},        // 8 window text
    {255, 255, 255},  // 9 caption text
    {192, 192, 192},  // 10 active border
    {192, 192, 192},  // 11 inactive border
    {128, 128, 128},  // 12 application workspace
    {0, 0, 128},      // 13 highlight
    {255, 255, 255},  // 14 highlight text
    {192, 192, 192},  // 15 button face
    {128, 128, 128},  // 16 button shadow
    {128, 128, 128},  // 17 grey text
    {0, 0, 0},        // 18 button text
    {192, 192, 192},  // 19 inactive caption text
    {255, 255, 255},  // 20 button highlight
    {0, 0, 0},        // 21 3-D dark shadow
    {223, 223, 223},  // 22 3-D light
    {0, 0, 0},        // 23 tooltip text
    {255, 255, 225},  // 24 tooltip background
    {0, 0, 0},        // 25 (unused)
    {0, 0, 255},      // 26 hot-tracked item
    {16, 132, 208},   // 27 active caption gradient
    {181, 181, 181},  // 28 inactive caption gradient
    {0, 0, 128},      // 29 menu highlight
    {192, 192, 192},  // 30 menu bar
}};

}  // namespace

// Forms by top byte:
//   0x00  plain 0x00BBGGRR;
//   0x02  palette-relative red-green-blue: there is no palette, so the low
//         24 bits are taken as 0x00BBGGRR;
//   0x80  system colour, index in the low 24 bits, 0 to 30 (table above);
//   anything else (palette indices 0x01 among them) names no colour.
std::optional<Rgb> TranslateColour(HostColour colour) {
    const uint32_t form = colour >> 24;
    const uint32_t low = colour & 0x00FFFFFFu;
    switch (form) {
        case 0x00:
        case 0x02:
            return Rgb{uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16)};
        case 0x80:
            if (low < kSystemColours.size()) return kSystemColours[low];
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

Rgb ToRgb(HostColour colour) { return TranslateColour(colour).value_or(Rgb{0, 0, 0}); }

}  // namespace spectrel2::platform
