#pragma once

// The platform's standard font object behind our font interface: a
// FontObject that is an OLE font (IFont), made from a description or wrapping
// one a host passes. On a surface of the graphics interface its realised font
// is the very font the standard object realised, at the surface's resolution;
// other surfaces get a font of their own from the description.

#include "platform/windows/gdi/windows_api.hpp"

#include <ocidl.h>

#include "platform/font_object.hpp"

namespace spectrel2::platform::gdi {

// A new standard font object with `description`, as the interface `iid`
// (IFont, IFontDisp); the system's status.
HRESULT NewStandardFont(const FontObjectDescription& description, REFIID iid, void** out);
// A new standard font object with `description`; null when the system makes none.
[[nodiscard]] RefPtr<FontObject> CreateStandardFontObject(const FontObjectDescription& description);
// Our interface on a host's standard font object (which it references); null for null.
[[nodiscard]] RefPtr<FontObject> WrapStandardFont(IFont* font);

}  // namespace spectrel2::platform::gdi
