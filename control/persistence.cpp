/*
 * Carries property values between the control's PropertyValue and the codec's automation Variant,
 * by dispatch identifier. A read wraps whichever alternative the property table returned; a write
 * finds the row, converts the Variant to the type of the row's kind and hands the result to the
 * control. DeclaredType and ToPropertyValue must agree for each kind, since the second reads what
 * a conversion to the first's type produced.
 */
#include "control/persistence.hpp"

#include <algorithm>
#include <array>

#include "control/property_table.hpp"

namespace spectrel2 {

namespace {

using automation::TypeCode;
using automation::Variant;

// Built at compile time from the saved rows, in their order; static storage keeps the span from
// SavedDispatchIds valid.
constexpr std::array<DispatchId, kSavedCount> kSavedIds = [] {
    std::array<DispatchId, kSavedCount> ids{};
    std::transform(kSavedRows.begin(), kSavedRows.end(), ids.begin(), [](const PropertyRow* row) { return row->id; });
    return ids;
}();

// The automation type a property's kind is declared with.
constexpr TypeCode DeclaredType(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Colour: return TypeCode::UInt32;
        case PropertyKind::Enumeration:
        case PropertyKind::Long: return TypeCode::Int32;
        case PropertyKind::Boolean: return TypeCode::Bool;
        case PropertyKind::Font: return TypeCode::Dispatch;
    }
    return TypeCode::Empty;
}

// The alternative's C++ type alone picks the Variant type, so an int16_t becomes a Bool, not a
// number.
struct ToVariant {
    Variant operator()(uint32_t v) const { return Variant::UInt32(v); }
    Variant operator()(int32_t v) const { return Variant::Int32(v); }
    Variant operator()(int16_t v) const { return Variant::Bool(v); }
    Variant operator()(const platform::RefPtr<platform::FontObject>& font) const { return Variant::Object(font); }
};

// A value already converted to the declared type of `kind`.
PropertyValue ToPropertyValue(const Variant& value, PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Colour: return value.AsUInt32();
        case PropertyKind::Enumeration:
        case PropertyKind::Long: return value.AsInt32();
        case PropertyKind::Boolean: return value.AsBool();
        case PropertyKind::Font: break;
    }
    return value.object;
}

}  // namespace

std::span<const DispatchId> SavedDispatchIds() { return kSavedIds; }

Status PersistedSpectrel2::GetProperty(DispatchId id, Variant* value) {
    PropertyValue read;
    const Status status = spectrel2::GetProperty(control_, id, read);
    // On failure the caller's Variant is left as it was.
    if (platform::Succeeded(status)) *value = std::visit(ToVariant{}, read);
    return status;
}

Status PersistedSpectrel2::PutProperty(DispatchId id, const Variant& value, automation::PutKind kind) {
    const PropertyRow* row = FindProperty(id);
    // Checked before conversion, so a read-only property answers kMemberNotFound even when the
    // value could not be converted either.
    if (!row || !row->IsWritable()) return platform::kMemberNotFound;
    const bool byReference = row->access == PropertyAccess::GetPutRef;
    if (byReference != (kind == automation::PutKind::Reference)) return platform::kMemberNotFound;
    Variant converted;
    const Status status = automation::ChangeType(value, DeclaredType(row->kind), &converted);
    // Anything but kOk ends here, before the control is touched.
    if (status != platform::kOk) return status;
    return control_.WriteProperty(*row, ToPropertyValue(converted, row->kind));
}

}  // namespace spectrel2
