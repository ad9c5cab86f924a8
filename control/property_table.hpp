#pragma once

// The control's properties, described once as data: for each property of the
// automation interface, in the interface's order, its name, dispatch
// identifier, kind, access, how and where it is saved, its default and what its
// setter does. Dispatch, persistence, property pages, the native facade and the
// tests walk this table instead of naming every property again.
//
// Values travel as a PropertyValue. The control stores and reads every row
// the same way, through the row's field in PropertySet; its typed accessors
// (Get<"BackColor">, Put<"VisType">, ...) and the type library's property
// block are made from the rows, so a generic access has exactly the effect of
// the named one, side effects included.
//
// Adding a property of an existing kind: a row here and its field in
// PropertySet, which the renderer reads. Everything else follows from the
// row: the type library's members and the Windows component's accessors
// (written at build time by component/windows/tools/write_idl_properties),
// dispatch, the saved order, the defaults, the pages, the hosts' catalogue
// (include/spectrel2/properties.hpp) and the generic get and set. The row's
// kind says how a value is converted to its field's form and its Setter how
// it is applied: a setter is one pass through the row. A side effect beyond
// storing and redrawing is a named Setter, carried out in one place
// (Spectrel2::Apply).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "platform/control_framework.hpp"
#include "platform/font_object.hpp"
#include "platform/ref_counted.hpp"
#include "render/frame_properties.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2 {

class Spectrel2;

using DispatchId = int32_t;

// The dispatch identifiers of the automation interface's methods; a
// property's is in its row.
namespace dispid {
inline constexpr DispatchId OnTimer = 1;
inline constexpr DispatchId SetFormatArray = 2;
inline constexpr DispatchId SendArray = 3;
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

// What a row's setter does with a value of the row's kind, once the value is
// in the form its field holds (a boolean widened with its sign), and whether
// a redraw follows.
enum class Setter : uint8_t {
    None,                        // read-only
    StoreOnly,                   // stores; nothing redraws
    StoreAndRedraw,              // stores, then redraws
    ResetBuffersOnTypeCrossing,  // VisType: stores; crossing between 0 and a positive type resets the buffers; redraws
    SettleAndReallocate,         // WindowArraySize: settles to a power of four, reallocates the buffers and stores with them; redraws
    TakeFont,                    // ScaleFont: takes the object's font and redraws; null is ignored without a redraw
};

// Where a row's value lives: its field in PropertySet, or (the scale font)
// with the control itself.
using PropertyField = std::variant<std::monostate, HostColour PropertySet::*, int32_t PropertySet::*>;
inline constexpr std::monostate kControlKeepsIt{};

struct PropertyRow {
    std::string_view name;  // as in the automation interface
    DispatchId id;
    PropertyKind kind;
    // An enumeration's type in the type library; empty for other kinds.
    std::string_view enumeration;
    PropertyAccess access;
    SavedAs savedAs;
    // Entry number in the saved property list (1 and 2 are the extent); 0
    // while not saved.
    int32_t savedEntry;
    PropertyPage page;
    PropertyField field;
    Setter setter;

    constexpr bool IsSaved() const { return savedAs != SavedAs::NotSaved; }
    constexpr bool IsWritable() const { return access != PropertyAccess::ReadOnly; }
    // A new control's value (the raw 32 bits; a boolean's low 16 bits are
    // what its getter returns). Fonts have none: the renderer's default scale
    // font stands in until one is assigned.
    constexpr std::optional<int64_t> DefaultValue() const {
        // By alternative, not by pointer: a sanitizer's null checks on
        // pointers would keep the compiler from evaluating this as it compiles.
        constexpr PropertySet kNewControl{};
        if (std::holds_alternative<HostColour PropertySet::*>(field)) {
            return kNewControl.*std::get<HostColour PropertySet::*>(field);
        }
        if (std::holds_alternative<int32_t PropertySet::*>(field)) {
            return kNewControl.*std::get<int32_t PropertySet::*>(field);
        }
        return std::nullopt;
    }
};

// The automation interface's enumerations, each with its members in the type
// library's order: the one list from which the type library declares them and
// the hosts' catalogue names them (include/spectrel2/properties.hpp), and
// against which every enumeration row's type is checked.
inline constexpr std::array<EnumerationMember, 12> kFrequencyMembers{{
    {"FQ_96_KHZ", FQ_96_KHZ}, {"FQ_88_KHZ", FQ_88_KHZ}, {"FQ_48_KHZ", FQ_48_KHZ}, {"FQ_44_KHZ", FQ_44_KHZ},
    {"FQ_32_KHZ", FQ_32_KHZ}, {"FQ_24_KHZ", FQ_24_KHZ}, {"FQ_22_KHZ", FQ_22_KHZ}, {"FQ_16_KHZ", FQ_16_KHZ},
    {"FQ_12_KHZ", FQ_12_KHZ}, {"FQ_11_KHZ", FQ_11_KHZ}, {"FQ_8_KHZ", FQ_8_KHZ},   {"FQ_6_KHZ", FQ_6_KHZ},
}};
inline constexpr std::array<EnumerationMember, 2> kChannelsMembers{{{"MONO", MONO}, {"STEREO", STEREO}}};
inline constexpr std::array<EnumerationMember, 6> kVisTypeMembers{{
    {"vtAnalog", vtAnalog},
    {"vtFFTLinear", vtFFTLinear},
    {"vtFFTNormal", vtFFTNormal},
    {"vtFFTFire", vtFFTFire},
    {"vtFFTGlass", vtFFTGlass},
    {"vtFFTKryptonite", vtFFTKryptonite},
}};
inline constexpr std::array<EnumerationMember, 4> kBorderMembers{{
    {"bNone", bNone},
    {"bSingle", bSingle},
    {"bLowered", bLowered},
    {"bRaised", bRaised},
}};
inline constexpr std::array<EnumerationMember, 5> kWindowMembers{{
    {"fftWindowNone", fftWindowNone},
    {"fftWindowWelch", fftWindowWelch},
    {"fftWindowBartlett", fftWindowBartlett},
    {"fftWindowHanning", fftWindowHanning},
    {"fftWindowHamming", fftWindowHamming},
}};
inline constexpr std::array<Enumeration, 5> kEnumerations{{
    {"FrequencyConstants", kFrequencyMembers},
    {"ChannelsConstants", kChannelsMembers},
    {"VisTypeConstants", kVisTypeMembers},
    {"BorderTypeConstants", kBorderMembers},
    {"FFTWindowEnum", kWindowMembers},
}};

// Whether `name` is that of one of the enumerations.
constexpr bool IsEnumerationName(std::string_view name) {
    for (std::size_t i = 0; i < kEnumerations.size(); ++i) {
        if (kEnumerations[i].name == name) return true;
    }
    return false;
}

// The enumeration named `name`; null for a name of none.
constexpr const Enumeration* FindEnumeration(std::string_view name) {
    for (const Enumeration& enumeration : kEnumerations) {
        if (enumeration.name == name) return &enumeration;
    }
    return nullptr;
}

// The table counts its own rows: a new property is its row alone.
inline constexpr auto kPropertyTable = std::to_array<PropertyRow>({
    // clang-format off
    // name             id  kind                       type                   access                     saved as           entry page                       field                          setter
    {"BackColor",       10, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   3,  PropertyPage::StockColour, &PropertySet::BackColor,       Setter::StoreAndRedraw},
    {"GridColor",       11, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   4,  PropertyPage::StockColour, &PropertySet::GridColor,       Setter::StoreAndRedraw},
    {"ScaleColor",      12, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   5,  PropertyPage::StockColour, &PropertySet::ScaleColor,      Setter::StoreAndRedraw},
    {"TextColor",       13, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   6,  PropertyPage::StockColour, &PropertySet::TextColor,       Setter::StoreAndRedraw},
    {"LineColorLeft",   14, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   7,  PropertyPage::StockColour, &PropertySet::LineColorLeft,   Setter::StoreAndRedraw},
    {"LineColorRight",  15, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   8,  PropertyPage::StockColour, &PropertySet::LineColorRight,  Setter::StoreAndRedraw},
    {"BorderColor",     16, PropertyKind::Colour,      {},                    PropertyAccess::GetPut,    SavedAs::UInt32,   9,  PropertyPage::StockColour, &PropertySet::BorderColor,     Setter::StoreAndRedraw},
    {"VisType",         17, PropertyKind::Enumeration, "VisTypeConstants",    PropertyAccess::GetPut,    SavedAs::Int32,    10, PropertyPage::None,        &PropertySet::VisType,         Setter::ResetBuffersOnTypeCrossing},
    {"GridVisible",     18, PropertyKind::Boolean,     {},                    PropertyAccess::GetPut,    SavedAs::Boolean,  11, PropertyPage::None,        &PropertySet::GridVisible,     Setter::StoreAndRedraw},
    {"ScaleXVisible",   19, PropertyKind::Boolean,     {},                    PropertyAccess::GetPut,    SavedAs::Boolean,  12, PropertyPage::None,        &PropertySet::ScaleXVisible,   Setter::StoreAndRedraw},
    {"ScaleYVisible",   20, PropertyKind::Boolean,     {},                    PropertyAccess::GetPut,    SavedAs::Boolean,  13, PropertyPage::None,        &PropertySet::ScaleYVisible,   Setter::StoreAndRedraw},
    {"BorderStyle",     21, PropertyKind::Enumeration, "BorderTypeConstants", PropertyAccess::GetPut,    SavedAs::Int32,    14, PropertyPage::None,        &PropertySet::BorderStyle,     Setter::StoreAndRedraw},
    {"ScaleFont",       22, PropertyKind::Font,        {},                    PropertyAccess::GetPutRef, SavedAs::Object,   15, PropertyPage::StockFont,   kControlKeepsIt,               Setter::TakeFont},
    {"ArrayFrequency",  23, PropertyKind::Long,        {},                    PropertyAccess::ReadOnly,  SavedAs::NotSaved, 0,  PropertyPage::None,        &PropertySet::ArrayFrequency,  Setter::None},
    {"WindowArraySize", 24, PropertyKind::Long,        {},                    PropertyAccess::GetPut,    SavedAs::Int32,    16, PropertyPage::None,        &PropertySet::WindowArraySize, Setter::SettleAndReallocate},
    {"GridYMin",        25, PropertyKind::Long,        {},                    PropertyAccess::GetPut,    SavedAs::Int32,    17, PropertyPage::None,        &PropertySet::GridYMin,        Setter::StoreAndRedraw},
    {"GridYMax",        26, PropertyKind::Long,        {},                    PropertyAccess::GetPut,    SavedAs::Int32,    18, PropertyPage::None,        &PropertySet::GridYMax,        Setter::StoreAndRedraw},
    {"ArrayChannels",   27, PropertyKind::Enumeration, "ChannelsConstants",   PropertyAccess::ReadOnly,  SavedAs::NotSaved, 0,  PropertyPage::None,        &PropertySet::ArrayChannels,   Setter::None},
    {"WindowFFTType",   28, PropertyKind::Enumeration, "FFTWindowEnum",       PropertyAccess::GetPut,    SavedAs::Int32,    19, PropertyPage::None,        &PropertySet::WindowFFTType,   Setter::StoreOnly},
    // clang-format on
});

// The row named `name`; a name of no row does not compile.
consteval std::size_t RowOf(std::string_view name) {
    for (std::size_t i = 0; i < kPropertyTable.size(); ++i) {
        if (kPropertyTable[i].name == name) return i;
    }
    throw "no property of that name";
}

// A property's name as a template argument: Get<"BackColor">.
struct PropertyName {
    static constexpr std::size_t kCapacity = 32;
    char text[kCapacity]{};
    std::size_t size = 0;
    // Found when the name is made, so that reading it is a plain constant.
    std::size_t row = 0;

    consteval PropertyName(std::string_view name) : size(name.size()), row(RowOf(name)) {
        if (name.size() >= kCapacity) throw "property name too long";
        for (std::size_t i = 0; i < name.size(); ++i) text[i] = name[i];
    }
    consteval PropertyName(const char* name) : PropertyName(std::string_view(name)) {}
    constexpr std::string_view View() const { return {text, size}; }
    constexpr std::size_t Row() const { return row; }
};

// The dispatch identifier of the property named `name`.
consteval DispatchId IdOf(std::string_view name) { return kPropertyTable[RowOf(name)].id; }

// An automation boolean: 0 false, -1 true.
using VariantBool = int16_t;

// The value a kind's getter returns, and what its put or putref accessor takes.
template <PropertyKind kind>
struct KindValue {
    using Value = int32_t;
    using Argument = int32_t;
};
template <>
struct KindValue<PropertyKind::Colour> {
    using Value = HostColour;
    using Argument = HostColour;
};
template <>
struct KindValue<PropertyKind::Boolean> {
    using Value = VariantBool;
    using Argument = VariantBool;
};
template <>
struct KindValue<PropertyKind::Font> {
    using Value = platform::RefPtr<platform::FontObject>;
    using Argument = platform::FontObject*;
};
template <std::size_t row>
using ValueOfRow = typename KindValue<kPropertyTable[row].kind>::Value;
template <std::size_t row>
using ArgumentOfRow = typename KindValue<kPropertyTable[row].kind>::Argument;

// The row of a dispatch identifier; null for one that names no property.
constexpr const PropertyRow* FindProperty(DispatchId id) {
    for (const PropertyRow& row : kPropertyTable) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The rows of the saved list, in its order (entry 3 onwards): the one
// computation of the order, which the saved property set and every host's
// persistence take.
inline constexpr std::size_t kSavedCount = [] {
    std::size_t n = 0;
    for (const PropertyRow& row : kPropertyTable) n += row.IsSaved() ? 1 : 0;
    return n;
}();
inline constexpr std::array<const PropertyRow*, kSavedCount> kSavedRows = [] {
    std::array<const PropertyRow*, kSavedCount> rows{};
    std::size_t n = 0;
    for (const PropertyRow& row : kPropertyTable) {
        if (row.IsSaved()) rows[n++] = &row;
    }
    std::sort(rows.begin(), rows.end(),
              [](const PropertyRow* a, const PropertyRow* b) { return a->savedEntry < b->savedEntry; });
    return rows;
}();
constexpr std::span<const PropertyRow* const> SavedProperties() { return kSavedRows; }

// A property's value; the alternative is the one its kind names.
using PropertyValue = std::variant<uint32_t, int32_t, int16_t, platform::RefPtr<platform::FontObject>>;

// Reads property `id` as its getter does. kMemberNotFound for an identifier
// that names no property; otherwise the getter's status.
platform::Status GetProperty(const Spectrel2& control, DispatchId id, PropertyValue& value);
// Writes property `id` as its put or putref accessor does, side effects
// included. kMemberNotFound for no such property or one without a setter,
// kTypeMismatch for a value of another kind; otherwise the setter's status.
platform::Status SetProperty(Spectrel2& control, DispatchId id, const PropertyValue& value);

}  // namespace spectrel2
