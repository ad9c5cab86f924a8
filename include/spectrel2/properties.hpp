#pragma once

// The control's properties as data, for hosts that offer them in their own
// idiom (object properties, attributes, options, element attributes): each
// property's automation name, what it holds, whether a host may set it, a new
// control's value, and the named values of its enumeration. A host walks
// Properties() instead of naming every property again, so a new property
// reaches every host with its row. Control::Property and Control::SetProperty
// take the same names; the scale font is read and set through
// Control::ScaleFont and Control::SetScaleFont.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "spectrel2/constants.hpp"
#include "spectrel2/export.hpp"

namespace spectrel2 {

enum class PropertyType : uint8_t {
    Colour,       // host colour value: 0x00BBGGRR, or 0x80000000 + a system colour index
    Enumeration,  // 32-bit signed: any value is stored, the members name those with a meaning
    Integer,      // 32-bit signed
    Boolean,      // automation boolean: 0 off, any other value on
    Font,         // the scale font (Control::ScaleFont)
};

struct EnumerationMember {
    std::string_view name;  // as the type library names it: "vtFFTFire"
    int32_t value;
};

struct Enumeration {
    std::string_view name;  // "VisTypeConstants"
    std::span<const EnumerationMember> members;
};

struct PropertyInfo {
    std::string_view name;  // "BackColor", as in the automation interface
    PropertyType type;
    const Enumeration* enumeration;  // for an Enumeration; null otherwise
    bool writable;                   // false: only the control changes it (SetFormat)
    bool saved;                      // part of the saved settings
    // A new control's value as Control::Property reads it (booleans read 1
    // until a host sets them); 0 for the font.
    int64_t defaultValue;
    // The values Control::SetProperty takes; nothing outside them.
    int64_t minimum;
    int64_t maximum;
};

// Every property, in the automation interface's order.
SPECTREL2_API std::span<const PropertyInfo> Properties();
// The property named `name`; null for a name of no property.
SPECTREL2_API const PropertyInfo* FindPropertyInfo(std::string_view name);
// Every enumeration of the type library, in its order.
SPECTREL2_API std::span<const Enumeration> Enumerations();
// A type's name for hosts that hand the catalogue on as data: "colour",
// "enumeration", "integer", "boolean" or "font".
SPECTREL2_API std::string_view PropertyTypeName(PropertyType type);

}  // namespace spectrel2
