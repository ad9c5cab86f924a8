/*
 * Holds a font description that can be changed and turns it into a drawable font on demand, for
 * the resolution of the surface that asks. Handle converts the description's size to a pixel
 * height through RealisedDescription and keeps the resulting font until the description or the
 * resolution changes. DescriptionOfRealised goes the other way, from a font's pixel height back to
 * a resolution-independent size.
 */
#include "platform/font_object.hpp"

#include <algorithm>
#include <limits>

#include "platform/mul_div.hpp"

namespace spectrel2::platform {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

class OwnFontObject final : public FontObject, public RefCounted {
public:
    explicit OwnFontObject(FontObjectDescription description) : description_(std::move(description)) {}

    // Both bases take part in counting, so the interface's calls are forwarded to the one count in
    // RefCounted.
    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }
    FontObjectDescription Description() const override { return description_; }
    void SetDescription(FontObjectDescription description) override;
    FontHandle Handle(Surface& realiser) override;

private:
    FontObjectDescription description_;
    FontHandle realised_;
    int32_t realisedPixelsPerInch_ = 0;
};

void OwnFontObject::SetDescription(FontObjectDescription description) {
    description_ = std::move(description);
    // Dropping the cached font makes the next Handle call realise the new description. Holders of
    // the old handle keep the old font, since handles share ownership.
    realised_.reset();
}

FontHandle OwnFontObject::Handle(Surface& realiser) {
    const int32_t ppi = realiser.PixelsPerInchY();
    // One font is kept, for one resolution: asking at 96, then 144, then 96 again creates three. A
    // failed creation leaves null here, so the next call tries again.
    if (!realised_ || realisedPixelsPerInch_ != ppi) {
        realised_ = realiser.CreateFont(RealisedDescription(description_, ppi));
        realisedPixelsPerInch_ = ppi;
    }
    return realised_;
}

}  // namespace

RefPtr<FontObject> CreateFontObject(FontObjectDescription description) {
    return RefPtr<FontObject>(MakeRef<OwnFontObject>(std::move(description)));
}

FontDescription RealisedDescription(const FontObjectDescription& description, int32_t pixelsPerInch) {
    // Negative sizes become 0, which asks for the default height, and sizes beyond 32 bits are
    // capped before the narrowing cast.
    const auto size = static_cast<int32_t>(std::clamp<int64_t>(description.size, 0, kInt32Max));
    // MulDiv reports an overflow as -1; such a size has no sensible pixel height,
    // so it asks for the largest one instead.
    int32_t characterHeight = MulDiv(size, pixelsPerInch, kSizeUnitsPerInch);
    if (characterHeight < 0) characterHeight = std::numeric_limits<int32_t>::max();
    FontDescription realised;
    realised.face = description.face;
    // Negative because the size means character height, not cell height. A size of
    // kSizeUnitsPerInch, one inch, at 96 pixels per inch gives -96.
    realised.height = -characterHeight;
    realised.weight = description.weight;
    realised.italic = description.italic;
    realised.underline = description.underline;
    realised.strikeout = description.strikethrough;
    realised.charset = static_cast<uint8_t>(description.charset);
    return realised;
}

// The sign is ignored, so -16 and 16 give the same size. The division drops any fraction, and a
// resolution of zero or less yields 0 instead of dividing by it.
int64_t SizeFromPixelHeight(int32_t height, int32_t pixelsPerInch) {
    if (pixelsPerInch <= 0) return 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const int64_t magnitude = height < 0 ? -int64_t(height) : int64_t(height);
    // Taller than 32-bit arithmetic can express: saturate rather than wrap.
    return std::min(magnitude * kSizeUnitsPerInch / pixelsPerInch, kInt32Max);
}

FontObjectDescription DescriptionOfRealised(const FontDescription& font, int32_t pixelsPerInch) {
    FontObjectDescription description;
    description.face = font.face;
    // Must be given the resolution the font was realised at: -96 at 96 pixels per inch comes back
    // as kSizeUnitsPerInch, but at 192 as half of it.
    description.size = SizeFromPixelHeight(font.height, pixelsPerInch);
    description.weight = static_cast<int16_t>(font.weight);
    description.charset = font.charset;
    description.italic = font.italic;
    description.underline = font.underline;
    description.strikethrough = font.strikeout;
    return description;
}

}  // namespace spectrel2::platform
