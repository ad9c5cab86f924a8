#pragma once

// The control's properties as GObject properties, made from the property
// catalogue: colours as unsigned 0x00BBGGRR values, enumerations as
// registered GEnum types whose values carry the members' names, booleans as
// booleans, numbers as integers, the scale font as a font description
// ("Face [Bold] [Italic] [Underline] [Strikethrough] SIZE").

#include <glib-object.h>

#include <optional>
#include <string>
#include <string_view>

#include "spectrel2/control.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::gst {

// Installs one GObject property per catalogue row, with ids first, first + 1,
// ... in the catalogue's order.
void InstallProperties(GObjectClass* objectClass, guint first);
// The registered GEnum type of an enumeration.
GType EnumerationType(const Enumeration& enumeration);

// The control's value of `property` into `value` (of the property's type).
void ReadProperty(const Control& control, const PropertyInfo& property, GValue* value);
// Sets `property` from `value`; false when the control does not take it.
bool WriteProperty(Control& control, const PropertyInfo& property, const GValue* value);

std::string FontDescription(const ScaleFontInfo& font);
// The font a description names, on top of `base` (its charset stays); empty
// for a description without a size.
std::optional<ScaleFontInfo> ParseFontDescription(std::string_view description, const ScaleFontInfo& base);

}  // namespace spectrel2::gst
