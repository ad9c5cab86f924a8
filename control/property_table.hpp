#pragma once

// The control's properties, described once as data: for each property of the
// automation interface, in the interface's order, its name, dispatch
// identifier, kind, access, how and where it is saved, its default and what its
// setter does. Dispatch, persistence, property pages, the native facade and the
// tests walk this table instead of naming every property again.
//
// Values travel as a PropertyValue and are read and written through the
// control's own named accessors (get_BackColor, put_BackColor, ...), so that a
// generic access has exactly the effect of the named one, side effects
// included.
//
// Adding a property: a row here, its field in PropertySet (when frames read
// it), its accessors in Spectrel2 and their binding in property_table.cpp; a
// side effect beyond storing and redrawing is a named SetterHook implemented
// in its setter.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "platform/control_framework.hpp"
#include "platform/font_object.hpp"
#include "platform/ref_counted.hpp"
#include "render/frame_properties.hpp"

namespace spectrel2 {

class Spectrel2;

using DispatchId = int32_t;

// The dispatch identifiers of the automation interface's members.
namespace dispid {
inline constexpr DispatchId OnTimer = 1;
inline constexpr DispatchId SetFormatArray = 2;
inline constexpr DispatchId SendArray = 3;
inline constexpr DispatchId BackColor = 10;
inline constexpr DispatchId GridColor = 11;
inline constexpr DispatchId ScaleColor = 12;
inline constexpr DispatchId TextColor = 13;
inline constexpr DispatchId LineColorLeft = 14;
inline constexpr DispatchId LineColorRight = 15;
inline constexpr DispatchId BorderColor = 16;
inline constexpr DispatchId VisType = 17;
inline constexpr DispatchId GridVisible = 18;
inline constexpr DispatchId ScaleXVisible = 19;
inline constexpr DispatchId ScaleYVisible = 20;
inline constexpr DispatchId BorderStyle = 21;
inline constexpr DispatchId ScaleFont = 22;
inline constexpr DispatchId ArrayFrequency = 23;
inline constexpr DispatchId WindowArraySize = 24;
inline constexpr DispatchId GridYMin = 25;
inline constexpr DispatchId GridYMax = 26;
inline constexpr DispatchId ArrayChannels = 27;
inline constexpr DispatchId WindowFFTType = 28;
}  // namespace dispid

// What a property holds, and so which PropertyValue alternative carries it.
enum class PropertyKind : uint8_t {
    Colour,       // host colour value: uint32_t
    Enumeration,  // 32-bit signed, any value stored: int32_t
    Long,         // 32-bit signed: int32_t
    Boolean,      // automation boolean, 16 bits: int16_t (VariantBool)
    Font,         // font object: RefPtr<FontObject>
};

enum class PropertyAccess : uint8_t {
    GetPut,     // get and put
    GetPutRef,  // get and assignment by reference (putref)
    ReadOnly,   // get only
};

// How the saved property set writes a property: the record's type code, as
// OLE Automation numbers its types; NotSaved for properties left out of it.
enum class SavedAs : uint16_t {
    NotSaved = 0,
    Int32 = 3,    // value record, 4 bytes (also every enumeration)
    Object = 9,   // object record: class identifier, then the object's own data
    Boolean = 11, // value record, 2 bytes, as the getter returns it
    UInt32 = 19,  // value record, 4 bytes (host colour value)
};

// The property page a designer shows for the property.
enum class PropertyPage : uint8_t { None, StockColour, StockFont };

enum class SetterPolicy : uint8_t {
    Redraw,     // stores (through its hook, if any), then redraws
    StoreOnly,  // stores; nothing redraws
    None,       // read-only
};

// A setter's named side effect beyond storing the value.
enum class SetterHook : uint8_t {
    None,
    ResetBuffersOnTypeCrossing,  // VisType: crossing between 0 and a positive type resets the buffers
    SettleAndReallocate,         // WindowArraySize: settles to a power of four, reallocates the buffers
    TakeFont,                    // ScaleFont: takes the object's font; null is ignored without a redraw
};

struct PropertyRow {
    std::string_view name;  // as in the automation interface
    DispatchId id;
    PropertyKind kind;
    PropertyAccess access;
    SavedAs savedAs;
    // Entry number in the saved property list (1 and 2 are the extent); 0
    // while not saved.
    int32_t savedEntry;
    PropertyPage page;
    // A new control's value (the raw 32 bits; a boolean's low 16 bits are
    // what its getter returns). Fonts have none: the renderer's default scale
    // font stands in until one is assigned.
    std::optional<int64_t> defaultValue;
    SetterPolicy setter;
    SetterHook hook;

    constexpr bool IsSaved() const { return savedAs != SavedAs::NotSaved; }
    constexpr bool IsWritable() const { return access != PropertyAccess::ReadOnly; }
};

namespace detail {
inline constexpr PropertySet kNewControl{};
}  // namespace detail

inline constexpr std::array<PropertyRow, 19> kPropertyTable{{
    // clang-format off
    // name              id                        kind                         access                      saved as          entry page                        default                                     setter                   hook
    {"BackColor",       dispid::BackColor,        PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  3,  PropertyPage::StockColour, detail::kNewControl.BackColor,      SetterPolicy::Redraw,    SetterHook::None},
    {"GridColor",       dispid::GridColor,        PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  4,  PropertyPage::StockColour, detail::kNewControl.GridColor,      SetterPolicy::Redraw,    SetterHook::None},
    {"ScaleColor",      dispid::ScaleColor,       PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  5,  PropertyPage::StockColour, detail::kNewControl.ScaleColor,     SetterPolicy::Redraw,    SetterHook::None},
    {"TextColor",       dispid::TextColor,        PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  6,  PropertyPage::StockColour, detail::kNewControl.TextColor,      SetterPolicy::Redraw,    SetterHook::None},
    {"LineColorLeft",   dispid::LineColorLeft,    PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  7,  PropertyPage::StockColour, detail::kNewControl.LineColorLeft,  SetterPolicy::Redraw,    SetterHook::None},
    {"LineColorRight",  dispid::LineColorRight,   PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  8,  PropertyPage::StockColour, detail::kNewControl.LineColorRight, SetterPolicy::Redraw,    SetterHook::None},
    {"BorderColor",     dispid::BorderColor,      PropertyKind::Colour,        PropertyAccess::GetPut,     SavedAs::UInt32,  9,  PropertyPage::StockColour, detail::kNewControl.BorderColor,    SetterPolicy::Redraw,    SetterHook::None},
    {"VisType",         dispid::VisType,          PropertyKind::Enumeration,   PropertyAccess::GetPut,     SavedAs::Int32,   10, PropertyPage::None,        detail::kNewControl.VisType,        SetterPolicy::Redraw,    SetterHook::ResetBuffersOnTypeCrossing},
    {"GridVisible",     dispid::GridVisible,      PropertyKind::Boolean,       PropertyAccess::GetPut,     SavedAs::Boolean, 11, PropertyPage::None,        detail::kNewControl.GridVisible,    SetterPolicy::Redraw,    SetterHook::None},
    {"ScaleXVisible",   dispid::ScaleXVisible,    PropertyKind::Boolean,       PropertyAccess::GetPut,     SavedAs::Boolean, 12, PropertyPage::None,        detail::kNewControl.ScaleXVisible,  SetterPolicy::Redraw,    SetterHook::None},
    {"ScaleYVisible",   dispid::ScaleYVisible,    PropertyKind::Boolean,       PropertyAccess::GetPut,     SavedAs::Boolean, 13, PropertyPage::None,        detail::kNewControl.ScaleYVisible,  SetterPolicy::Redraw,    SetterHook::None},
    {"BorderStyle",     dispid::BorderStyle,      PropertyKind::Enumeration,   PropertyAccess::GetPut,     SavedAs::Int32,   14, PropertyPage::None,        detail::kNewControl.BorderStyle,    SetterPolicy::Redraw,    SetterHook::None},
    {"ScaleFont",       dispid::ScaleFont,        PropertyKind::Font,          PropertyAccess::GetPutRef,  SavedAs::Object,  15, PropertyPage::StockFont,   std::nullopt,                       SetterPolicy::Redraw,    SetterHook::TakeFont},
    {"ArrayFrequency",  dispid::ArrayFrequency,   PropertyKind::Long,          PropertyAccess::ReadOnly,   SavedAs::NotSaved, 0, PropertyPage::None,        detail::kNewControl.ArrayFrequency, SetterPolicy::None,      SetterHook::None},
    {"WindowArraySize", dispid::WindowArraySize,  PropertyKind::Long,          PropertyAccess::GetPut,     SavedAs::Int32,   16, PropertyPage::None,        detail::kNewControl.WindowArraySize, SetterPolicy::Redraw,   SetterHook::SettleAndReallocate},
    {"GridYMin",        dispid::GridYMin,         PropertyKind::Long,          PropertyAccess::GetPut,     SavedAs::Int32,   17, PropertyPage::None,        detail::kNewControl.GridYMin,       SetterPolicy::Redraw,    SetterHook::None},
    {"GridYMax",        dispid::GridYMax,         PropertyKind::Long,          PropertyAccess::GetPut,     SavedAs::Int32,   18, PropertyPage::None,        detail::kNewControl.GridYMax,       SetterPolicy::Redraw,    SetterHook::None},
    {"ArrayChannels",   dispid::ArrayChannels,    PropertyKind::Enumeration,   PropertyAccess::ReadOnly,   SavedAs::NotSaved, 0, PropertyPage::None,        detail::kNewControl.ArrayChannels,  SetterPolicy::None,      SetterHook::None},
    {"WindowFFTType",   dispid::WindowFFTType,    PropertyKind::Enumeration,   PropertyAccess::GetPut,     SavedAs::Int32,   19, PropertyPage::None,        detail::kNewControl.WindowFFTType,  SetterPolicy::StoreOnly, SetterHook::None},
    // clang-format on
}};

// The row of a dispatch identifier; null for one that names no property.
constexpr const PropertyRow* FindProperty(DispatchId id) {
    for (const PropertyRow& row : kPropertyTable) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The rows of the saved list, in its order.
std::span<const PropertyRow* const> SavedProperties();

// A property's value; the alternative is the one its kind names.
using PropertyValue = std::variant<uint32_t, int32_t, int16_t, platform::RefPtr<platform::FontObject>>;

// Reads property `id` through its getter. kMemberNotFound for an identifier
// that names no property; otherwise the getter's status.
platform::Status GetProperty(const Spectrel2& control, DispatchId id, PropertyValue& value);
// Writes property `id` through its put or putref accessor, side effects
// included. kMemberNotFound for no such property or one without a setter,
// kTypeMismatch for a value of another kind; otherwise the setter's status.
platform::Status SetProperty(Spectrel2& control, DispatchId id, const PropertyValue& value);

}  // namespace spectrel2
