#pragma once

// The platform's standard font object and the portable font description: the
// scale font leaves the control as a new standard font object and arrives as
// one that a host assigns.

#include <ocidl.h>
#include <olectl.h>

#include <optional>

#include "platform/font_object.hpp"
#include "platform/ref_counted.hpp"

namespace spectrel2::windows {

// A new standard font object with the description's face, size (1/10000
// point), weight, character set and styles.
HRESULT CreateStandardFont(const platform::FontObjectDescription& description, IFontDisp** out);

// What a standard font object describes; empty when it does not answer.
std::optional<platform::FontObjectDescription> DescribeStandardFont(IFont& font);

// A host's standard font object behind the control's font interface: it
// keeps a reference to the object and describes what the object describes;
// on the graphics interface's surfaces its font is the one the object
// realised, on others one realised from the description.
platform::RefPtr<platform::FontObject> StandardFontObject(IFont& font);

}  // namespace spectrel2::windows
