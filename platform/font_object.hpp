#pragma once

// A font as hosts pass it around: a description in points plus the font it has
// realised for drawing. FontObject is the interface the control takes and
// gives; the platform's standard font object can stand behind it, and
// CreateFontObject makes our own. Shared by reference count between the host
// and the controls it is assigned to.

#include <cstdint>
#include <string>

#include "platform/drawing.hpp"
#include "platform/ref_counted.hpp"
#include "spectrel2/font.hpp"

namespace spectrel2::platform {

// 1/10000 point per unit: the fixed-point currency form of a font size.
constexpr int64_t kSizeUnitsPerPoint = 10000;
constexpr int32_t kPointsPerInch = 72;
// Size units per inch, the factor between a size and a pixel height.
constexpr int32_t kSizeUnitsPerInch = static_cast<int32_t>(kSizeUnitsPerPoint) * kPointsPerInch;

// The description in points. The face is UTF-8 (wide text only at the
// component boundary); only the low 32 bits of the size are realised.
using FontObjectDescription = ScaleFontInfo;

// The pixel font a description asks for at `pixelsPerInch`: a character height
// of MulDiv(size, ppi, 720000) pixels (rounded to nearest, halves away from 0),
// passed as a negative height. A size beyond 32 bits is clamped first.
[[nodiscard]] FontDescription RealisedDescription(const FontObjectDescription& description, int32_t pixelsPerInch);

// The size of a realised font of `height` pixels (either sign) at
// `pixelsPerInch`: |height| × 720000 / ppi, truncated, saturating at the 32-bit
// range; 0 when the ppi is not positive.
[[nodiscard]] int64_t SizeFromPixelHeight(int32_t height, int32_t pixelsPerInch);

// The description in points of a realised font of `font.height` pixels at
// `pixelsPerInch`: the inverse of RealisedDescription, the size truncated.
[[nodiscard]] FontObjectDescription DescriptionOfRealised(const FontDescription& font, int32_t pixelsPerInch);

class FontObject {
public:
    virtual uint32_t AddRef() const = 0;
    virtual uint32_t Release() const = 0;

    virtual FontObjectDescription Description() const = 0;
    // A changed description drops the realised font; handles already handed out
    // stay valid for whoever holds them.
    virtual void SetDescription(FontObjectDescription description) = 0;
    // The font realised at the ppi of `realiser` with its fonts, made on the
    // first call and kept while the description and ppi stay the same. Empty
    // when the surface cannot make the font.
    [[nodiscard]] virtual FontHandle Handle(Surface& realiser) = 0;

protected:
    ~FontObject() = default;
};

// Our own font object.
[[nodiscard]] RefPtr<FontObject> CreateFontObject(FontObjectDescription description);

}  // namespace spectrel2::platform
