// The hosts' view of the property table: the same rows, in plain public types.

#include <algorithm>
#include <limits>

#include "control/property_table.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2 {

namespace {

constexpr PropertyType TypeOf(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Colour: return PropertyType::Colour;
        case PropertyKind::Enumeration: return PropertyType::Enumeration;
        case PropertyKind::Long: return PropertyType::Integer;
        case PropertyKind::Boolean: return PropertyType::Boolean;
        case PropertyKind::Font: return PropertyType::Font;
    }
    return PropertyType::Integer;
}

// The values the native facade's SetProperty takes for a kind: those of the
// kind's automation type.
template <typename T>
constexpr std::array<int64_t, 2> RangeOf() {
    return {int64_t{std::numeric_limits<T>::min()}, int64_t{std::numeric_limits<T>::max()}};
}
constexpr std::array<int64_t, 2> RangeOf(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Colour: return RangeOf<uint32_t>();
        case PropertyKind::Boolean: return RangeOf<VariantBool>();
        case PropertyKind::Enumeration:
        case PropertyKind::Long: return RangeOf<int32_t>();
        case PropertyKind::Font: return {0, 0};
    }
    return {0, 0};
}

PropertyInfo InfoOf(const PropertyRow& row) {
    const auto range = RangeOf(row.kind);
    return {row.name,
            TypeOf(row.kind),
            row.kind == PropertyKind::Enumeration ? FindEnumeration(row.enumeration) : nullptr,
            row.IsWritable(),
            row.IsSaved(),
            row.DefaultValue().value_or(0),
            range[0],
            range[1]};
}

// Made on first use rather than as a constant: the sanitizers' builds cannot
// evaluate the enumeration lookups at compile time.
const std::array<PropertyInfo, kPropertyTable.size()>& Infos() {
    static const auto infos = [] {
        std::array<PropertyInfo, kPropertyTable.size()> made{};
        std::transform(kPropertyTable.begin(), kPropertyTable.end(), made.begin(), InfoOf);
        return made;
    }();
    return infos;
}

// Every enumeration property finds its enumeration: the table checks, as it
// compiles, that each such row names one of kEnumerations.

}  // namespace

std::span<const PropertyInfo> Properties() { return Infos(); }

const PropertyInfo* FindPropertyInfo(std::string_view name) {
    const auto& infos = Infos();
    const auto found = std::find_if(infos.begin(), infos.end(), [name](const PropertyInfo& info) { return info.name == name; });
    return found == infos.end() ? nullptr : &*found;
}

std::string_view PropertyTypeName(PropertyType type) {
    switch (type) {
        case PropertyType::Colour: return "colour";
        case PropertyType::Enumeration: return "enumeration";
        case PropertyType::Integer: return "integer";
        case PropertyType::Boolean: return "boolean";
        case PropertyType::Font: return "font";
    }
    return "integer";
}

std::span<const Enumeration> Enumerations() { return kEnumerations; }

}  // namespace spectrel2
