#pragma once

// A font as hosts pass it around: a description in points plus the font it has
// realised for drawing. Plays the role of the platform's standard font object;
// shared by reference count between the host and the controls it is assigned to.

#include <cstdint>
#include <string>

#include "platform/drawing.hpp"
#include "platform/ref_counted.hpp"

namespace spectrel2::platform {

// 1/10000 point per unit: the fixed-point currency form of a font size.
constexpr int64_t kSizeUnitsPerPoint = 10000;
constexpr int32_t kPointsPerInch = 72;
// Size units per inch, the factor between a size and a pixel height.
constexpr int32_t kSizeUnitsPerInch = static_cast<int32_t>(kSizeUnitsPerPoint) * kPointsPerInch;

struct FontObjectDescription {
    std::string face;           // UTF-8; wide text only at the component boundary
    int64_t size = 0;           // 1/10000 point; only the low 32 bits are realised
    int16_t weight = 400;
    int16_t charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontObjectDescription&, const FontObjectDescription&) = default;
};

// The pixel font a description asks for at `pixelsPerInch`: a character height
// of MulDiv(size, ppi, 720000) pixels (rounded to nearest, halves away from 0),
// passed as a negative height. A size beyond 32 bits is clamped first.
[[nodiscard]] FontDescription RealisedDescription(const FontObjectDescription& description, int32_t pixelsPerInch);

// The size of a realised font of `height` pixels (either sign) at
// `pixelsPerInch`: |height| × 720000 / ppi, truncated, saturating at the 32-bit
// range; 0 when the ppi is not positive.
[[nodiscard]] int64_t SizeFromPixelHeight(int32_t height, int32_t pixelsPerInch);

class FontObject final : public RefCounted {
public:
    explicit FontObject(FontObjectDescription description) : description_(std::move(description)) {}

    const FontObjectDescription& Description() const { return description_; }
    // A changed description drops the realised font; handles already handed out
    // stay valid for whoever holds them.
    void SetDescription(FontObjectDescription description);

    // The font realised for `pixelsPerInch` with fonts of `realiser`, made on the
    // first call and kept while the description and ppi stay the same. Empty
    // when the surface cannot make the font.
    [[nodiscard]] FontHandle Handle(Surface& realiser);

private:
    FontObjectDescription description_;
    FontHandle realised_;
    int32_t realisedPixelsPerInch_ = 0;
};

[[nodiscard]] inline RefPtr<FontObject> CreateFontObject(FontObjectDescription description) {
    return MakeRef<FontObject>(std::move(description));
}

}  // namespace spectrel2::platform
