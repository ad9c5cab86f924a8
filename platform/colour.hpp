#pragma once

#include <cstdint>
#include <optional>

namespace spectrel2::platform {

// A colour as the host gives it: 0x00BBGGRR for plain red-green-blue, or
// 0x80000000 + index for a system colour. Stored unchanged everywhere and
// translated only when something is drawn.
using HostColour = uint32_t;

// A colour as a surface draws it, and the layout of one pixel in memory:
// 0x00RRGGBB (blue in the lowest byte, as a 32-bit device-independent image).
struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    constexpr uint32_t Pixel() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
    static constexpr Rgb FromPixel(uint32_t p) {
        return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr HostColour kSystemColourFlag = 0x80000000u;

// System colour indices the control relies on.
enum class SystemColour : uint32_t {
    ButtonFace = 15,
    ButtonShadow = 16,
    GreyText = 17,
    ButtonText = 18,
    ButtonHighlight = 20,
};

constexpr HostColour SystemColourValue(SystemColour c) {
    return kSystemColourFlag | static_cast<uint32_t>(c);
}

// The translation of a host colour value to red-green-blue. Empty for a value
// that names no colour (an unknown system colour index): the caller decides
// what such a value draws. The forms and the system colour table are documented
// in colour.cpp.
[[nodiscard]] std::optional<Rgb> TranslateColour(HostColour colour);

// TranslateColour with a fallback: a value that names no colour draws black.
Rgb ToRgb(HostColour colour);

}  // namespace spectrel2::platform
