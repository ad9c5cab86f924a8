/*
 * Adapts the system's IFont objects to the portable font object. Descriptions are read from and
 * written to the wrapped object directly, with no copy kept here, while one realised font is kept
 * for the last resolution asked for. Setting a description drops that font, so the next request
 * realises it afresh. New objects are filled from a FONTDESC and then wrapped in the same way as a
 * host's.
 */
#include "platform/windows/gdi/standard_font.hpp"

#include <olectl.h>

#include <memory>
#include <utility>

#include "platform/control_framework.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "platform/windows/gdi/wide_text.hpp"

namespace spectrel2::platform::gdi {

namespace {

// A string the system allocates, freed with the object.
class SystemString {
public:
    explicit SystemString(std::string_view text) {
        const std::wstring wide = Widened(text);
        // The system copies the characters, so `wide` may go at the end of the constructor.
        string_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    SystemString() = default;
    SystemString(const SystemString&) = delete;
    SystemString& operator=(const SystemString&) = delete;
    ~SystemString() { SysFreeString(string_); }
    // For a getter to fill, while the object is still empty. A second fill would overwrite the
    // pointer and leak the first string.
    BSTR* Out() { return &string_; }
    BSTR Get() const { return string_; }
    std::string Text() const { return string_ ? Narrowed({string_, SysStringLen(string_)}) : std::string(); }

private:
    BSTR string_ = nullptr;
};

class StandardFontObject final : public FontObject, public RefCounted {
public:
    explicit StandardFontObject(RefPtr<IFont> font) : font_(std::move(font)) {}

    // Counting calls through the font object's interface are passed to the count that RefCounted
    // keeps.
    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }

    // Asks for each property separately. One that fails leaves its default and the rest are still
    // read, unlike DescribeStandardFont, which then returns nothing.
    FontObjectDescription Description() const override {
        FontObjectDescription description;
        SystemString name;
        if (SUCCEEDED(font_->get_Name(name.Out()))) description.face = name.Text();
        CY size{};
        if (SUCCEEDED(font_->get_Size(&size))) description.size = size.int64;
        SHORT weight = 0, charset = 0;
        if (SUCCEEDED(font_->get_Weight(&weight))) description.weight = weight;
        if (SUCCEEDED(font_->get_Charset(&charset))) description.charset = charset;
        BOOL flag = FALSE;
        // The flag is looked at only after a successful call, so a failed one gives false and not
        // the value left by the property before.
        description.italic = SUCCEEDED(font_->get_Italic(&flag)) && flag;
        description.underline = SUCCEEDED(font_->get_Underline(&flag)) && flag;
        description.strikethrough = SUCCEEDED(font_->get_Strikethrough(&flag)) && flag;
        return description;
    }

    // Writes the properties one at a time and ignores refusals, so a property the object rejects
    // keeps its old value.
    void SetDescription(FontObjectDescription description) override {
        const SystemString name(description.face);
        font_->put_Name(name.Get());
        CY size{};
        size.int64 = description.size;
        font_->put_Size(size);
        font_->put_Weight(description.weight);
        font_->put_Charset(description.charset);
        font_->put_Italic(description.italic);
        font_->put_Underline(description.underline);
        font_->put_Strikethrough(description.strikethrough);
        // Drops our share only. A caller still holding the earlier handle can go on using it.
        realised_.reset();
    }

    FontHandle Handle(Surface& realiser) override {
        const int32_t ppi = realiser.PixelsPerInchY();
        // One resolution is remembered: requests at 96, 120 and 96 again realise three times. A
        // failed realisation leaves null, which does not match here, so the next call tries again.
        if (realised_ && realisedPixelsPerInch_ == ppi) return realised_;
        realised_ = dynamic_cast<GdiSurface*>(&realiser) ? Realise(ppi)
                                                         : realiser.CreateFont(RealisedDescription(Description(), ppi));
        realisedPixelsPerInch_ = ppi;
        return realised_;
    }

private:
    // The standard object's own realisation, on a copy of it scaled to `ppi`
    // (pixels per 2540 hundredths of a millimetre), so that later changes of
    // the object leave the handle we hand out valid: the copy lives as long as
    // the handle.
    FontHandle Realise(int32_t ppi) const {
        IFont* copy = nullptr;
        if (FAILED(font_->Clone(&copy)) || !copy) return nullptr;
        // Clone returns a reference that is already ours. The shared pointer takes it without
        // adding another and releases it on each path out.
        std::shared_ptr<IFont> owner(copy, [](IFont* font) { font->Release(); });
        // Set before the handle is asked for, because the ratio decides the pixel size. At 96
        // pixels per inch a 9 point font comes out 12 pixels high.
        owner->SetRatio(ppi, kHimetricPerInch);
        HFONT handle = nullptr;
        if (FAILED(owner->get_hFont(&handle))) return nullptr;
        // The handle belongs to the copy, so the copy is passed along as its owner.
        return GdiFont::Borrowed(handle, std::move(owner));
    }

    RefPtr<IFont> font_;
    FontHandle realised_;
    int32_t realisedPixelsPerInch_ = 0;
};

}  // namespace

HRESULT NewStandardFont(const FontObjectDescription& description, REFIID iid, void** out) {
    std::wstring face = Widened(description.face);
    FONTDESC font{};
    font.cbSizeofstruct = sizeof font;
    // FONTDESC wants a writable, terminated string and only points to it, so `face` must last
    // until the creating call returns.
    font.lpstrName = face.data();
    font.cySize.int64 = description.size;
    font.sWeight = description.weight;
    font.sCharset = description.charset;
    font.fItalic = description.italic;
    font.fUnderline = description.underline;
    font.fStrikethrough = description.strikethrough;
    return OleCreateFontIndirect(&font, iid, out);
}

RefPtr<FontObject> CreateStandardFontObject(const FontObjectDescription& description) {
    IFont* created = nullptr;
    if (FAILED(NewStandardFont(description, IID_IFont, reinterpret_cast<void**>(&created))) || !created) {
        return nullptr;
    }
    // The creating call already counted a reference for us. Adopting it avoids a second count that
    // would keep the font alive for ever.
    RefPtr<IFont> adopted(RefPtr<IFont>::Adopt::Reference, created);
    return RefPtr<FontObject>(MakeRef<StandardFontObject>(std::move(adopted)));
}

RefPtr<FontObject> WrapStandardFont(IFont* font) {
    if (!font) return nullptr;
    // Here the caller keeps its own reference, so the wrapper takes one more instead of adopting.
    return RefPtr<FontObject>(MakeRef<StandardFontObject>(RefPtr<IFont>(font)));
}

}  // namespace spectrel2::platform::gdi
