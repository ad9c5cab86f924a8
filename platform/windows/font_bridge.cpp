/*
 * Carries font descriptions between the portable form and the system's font objects, in both
 * directions. Creating and wrapping pass straight to the gdi layer, while describing asks the
 * object for one property after another and gives up at the first refusal, so a caller gets a full
 * description or none.
 */
#include "platform/windows/gdi/windows_api.hpp"

#include "platform/windows/font_bridge.hpp"

#include <oleauto.h>

#include "platform/windows/gdi/standard_font.hpp"
#include "platform/windows/gdi/wide_text.hpp"

namespace spectrel2::windows {

HRESULT CreateStandardFont(const platform::FontObjectDescription& description, IFontDisp** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return platform::gdi::NewStandardFont(description, IID_IFontDisp, reinterpret_cast<void**>(out));
}

std::optional<platform::FontObjectDescription> DescribeStandardFont(IFont& font) {
    platform::FontObjectDescription description;
    BSTR name = nullptr;
    CY size{};
    BOOL italic = FALSE, underline = FALSE, strikethrough = FALSE;
    if (FAILED(font.get_Name(&name))) return std::nullopt;
    // A null BSTR is a valid empty string. The name is freed before the next queries, so their
    // early return leaks nothing.
    description.face = platform::gdi::Narrowed(name ? std::wstring_view(name, SysStringLen(name)) : std::wstring_view());
    SysFreeString(name);
    if (FAILED(font.get_Size(&size)) || FAILED(font.get_Weight(&description.weight)) ||
        FAILED(font.get_Charset(&description.charset)) || FAILED(font.get_Italic(&italic)) ||
        FAILED(font.get_Underline(&underline)) || FAILED(font.get_Strikethrough(&strikethrough))) {
        return std::nullopt;
    }
    // CY counts ten-thousandths: 8.25 points arrive as 82500.
    description.size = size.int64;
    description.italic = italic;
    description.underline = underline;
    description.strikethrough = strikethrough;
    return description;
}

platform::RefPtr<platform::FontObject> StandardFontObject(IFont& font) {
    return platform::gdi::WrapStandardFont(&font);
}

}  // namespace spectrel2::windows
