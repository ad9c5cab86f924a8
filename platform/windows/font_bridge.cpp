#include "platform/windows/font_bridge.hpp"

#include <oleauto.h>

#include "platform/windows/com_support.hpp"
#include "platform/windows/text.hpp"

namespace spectrel2::windows {
namespace {

class StandardFont final : public platform::FontObject, public platform::RefCounted {
public:
    explicit StandardFont(IFont& font) : font_(&font) {}

    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }

    platform::FontObjectDescription Description() const override {
        return DescribeStandardFont(*font_.Get()).value_or(platform::FontObjectDescription{});
    }
    void SetDescription(platform::FontObjectDescription description) override {
        std::wstring face = Wide(description.face);
        BSTR name = SysAllocString(face.c_str());
        font_->put_Name(name);
        SysFreeString(name);
        CY size{};
        size.int64 = description.size;
        font_->put_Size(size);
        font_->put_Weight(description.weight);
        font_->put_Charset(description.charset);
        font_->put_Italic(description.italic);
        font_->put_Underline(description.underline);
        font_->put_Strikethrough(description.strikethrough);
        realised_.reset();
    }
    platform::FontHandle Handle(platform::Surface& realiser) override {
        const int32_t ppi = realiser.PixelsPerInchY();
        if (!realised_ || realisedPixelsPerInch_ != ppi) {
            const auto description = DescribeStandardFont(*font_.Get());
            if (!description) return nullptr;
            realised_ = realiser.CreateFont(platform::RealisedDescription(*description, ppi));
            realisedPixelsPerInch_ = ppi;
        }
        return realised_;
    }

private:
    ComPtr<IFont> font_;
    platform::FontHandle realised_;
    int32_t realisedPixelsPerInch_ = 0;
};

}  // namespace

HRESULT CreateStandardFont(const platform::FontObjectDescription& description, IFontDisp** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::wstring face = Wide(description.face);
    FONTDESC font{};
    font.cbSizeofstruct = sizeof font;
    font.lpstrName = face.data();
    font.cySize.int64 = description.size;
    font.sWeight = description.weight;
    font.sCharset = description.charset;
    font.fItalic = description.italic;
    font.fUnderline = description.underline;
    font.fStrikethrough = description.strikethrough;
    return OleCreateFontIndirect(&font, IID_IFontDisp, reinterpret_cast<void**>(out));
}

std::optional<platform::FontObjectDescription> DescribeStandardFont(IFont& font) {
    platform::FontObjectDescription description;
    BSTR name = nullptr;
    CY size{};
    BOOL italic = FALSE, underline = FALSE, strikethrough = FALSE;
    if (FAILED(font.get_Name(&name))) return std::nullopt;
    description.face = Utf8(name ? std::wstring_view(name, SysStringLen(name)) : std::wstring_view());
    SysFreeString(name);
    if (FAILED(font.get_Size(&size)) || FAILED(font.get_Weight(&description.weight)) ||
        FAILED(font.get_Charset(&description.charset)) || FAILED(font.get_Italic(&italic)) ||
        FAILED(font.get_Underline(&underline)) || FAILED(font.get_Strikethrough(&strikethrough))) {
        return std::nullopt;
    }
    description.size = size.int64;
    description.italic = italic;
    description.underline = underline;
    description.strikethrough = strikethrough;
    return description;
}

}  // namespace spectrel2::windows

namespace spectrel2::windows {

platform::RefPtr<platform::FontObject> StandardFontObject(IFont& font) {
    return platform::RefPtr<platform::FontObject>(platform::MakeRef<StandardFont>(font));
}

}  // namespace spectrel2::windows
