#include "control/persistence.hpp"

#include <array>
#include <variant>

namespace spectrel2 {

namespace {

using automation::DispatchId;
using automation::TypeCode;
using automation::Variant;

// Property accessors of one declared type.
template <typename T>
struct Accessors {
    using Type = T;
    Status (Spectrel2::*get)(T*) const;
    Status (Spectrel2::*put)(T);
};
using FontAccessors = std::monostate;  // ScaleFont: its own get and putref

struct SavedProperty {
    DispatchId id;
    TypeCode declared;
    std::variant<Accessors<HostColour>, Accessors<int32_t>, Accessors<VariantBool>, FontAccessors> accessors;
};

constexpr std::array kSaved = {
    SavedProperty{10, TypeCode::UInt32, Accessors<HostColour>{&Spectrel2::get_BackColor, &Spectrel2::put_BackColor}},
    SavedProperty{11, TypeCode::UInt32, Accessors<HostColour>{&Spectrel2::get_GridColor, &Spectrel2::put_GridColor}},
    SavedProperty{12, TypeCode::UInt32, Accessors<HostColour>{&Spectrel2::get_ScaleColor, &Spectrel2::put_ScaleColor}},
    SavedProperty{13, TypeCode::UInt32, Accessors<HostColour>{&Spectrel2::get_TextColor, &Spectrel2::put_TextColor}},
    SavedProperty{14, TypeCode::UInt32,
                  Accessors<HostColour>{&Spectrel2::get_LineColorLeft, &Spectrel2::put_LineColorLeft}},
    SavedProperty{15, TypeCode::UInt32,
                  Accessors<HostColour>{&Spectrel2::get_LineColorRight, &Spectrel2::put_LineColorRight}},
    SavedProperty{16, TypeCode::UInt32,
                  Accessors<HostColour>{&Spectrel2::get_BorderColor, &Spectrel2::put_BorderColor}},
    SavedProperty{17, TypeCode::Int32, Accessors<int32_t>{&Spectrel2::get_VisType, &Spectrel2::put_VisType}},
    SavedProperty{18, TypeCode::Bool, Accessors<VariantBool>{&Spectrel2::get_GridVisible, &Spectrel2::put_GridVisible}},
    SavedProperty{19, TypeCode::Bool,
                  Accessors<VariantBool>{&Spectrel2::get_ScaleXVisible, &Spectrel2::put_ScaleXVisible}},
    SavedProperty{20, TypeCode::Bool,
                  Accessors<VariantBool>{&Spectrel2::get_ScaleYVisible, &Spectrel2::put_ScaleYVisible}},
    SavedProperty{21, TypeCode::Int32, Accessors<int32_t>{&Spectrel2::get_BorderStyle, &Spectrel2::put_BorderStyle}},
    SavedProperty{22, TypeCode::Dispatch, FontAccessors{}},
    SavedProperty{24, TypeCode::Int32,
                  Accessors<int32_t>{&Spectrel2::get_WindowArraySize, &Spectrel2::put_WindowArraySize}},
    SavedProperty{25, TypeCode::Int32, Accessors<int32_t>{&Spectrel2::get_GridYMin, &Spectrel2::put_GridYMin}},
    SavedProperty{26, TypeCode::Int32, Accessors<int32_t>{&Spectrel2::get_GridYMax, &Spectrel2::put_GridYMax}},
    SavedProperty{28, TypeCode::Int32,
                  Accessors<int32_t>{&Spectrel2::get_WindowFFTType, &Spectrel2::put_WindowFFTType}},
};

constexpr std::array<DispatchId, kSaved.size()> kSavedIds = [] {
    std::array<DispatchId, kSaved.size()> ids{};
    for (size_t i = 0; i < kSaved.size(); ++i) ids[i] = kSaved[i].id;
    return ids;
}();

constexpr Status kMemberNotFound = static_cast<Status>(0x80020003u);

const SavedProperty* Find(DispatchId id) {
    for (const SavedProperty& property : kSaved)
        if (property.id == id) return &property;
    return nullptr;
}

Variant Wrap(HostColour value) { return Variant::UInt32(value); }
Variant Wrap(int32_t value) { return Variant::Int32(value); }
Variant Wrap(VariantBool value) { return Variant::Bool(value); }

// A value already converted to its property's declared type.
template <typename T>
T Unwrap(const Variant& v);
template <>
HostColour Unwrap(const Variant& v) { return v.AsUInt32(); }
template <>
int32_t Unwrap(const Variant& v) { return v.AsInt32(); }
template <>
VariantBool Unwrap(const Variant& v) { return v.AsBool(); }

}  // namespace

std::span<const DispatchId> SavedProperties() { return kSavedIds; }

Status PersistedSpectrel2::GetProperty(DispatchId id, Variant* value) {
    const SavedProperty* property = Find(id);
    if (!property) return kMemberNotFound;
    return std::visit(
        [&](const auto& accessors) -> Status {
            using A = std::decay_t<decltype(accessors)>;
            if constexpr (std::is_same_v<A, FontAccessors>) {
                platform::RefPtr<platform::FontObject> font;
                const Status status = control_.get_ScaleFont(&font);
                if (platform::Succeeded(status)) *value = Variant::Object(std::move(font));
                return status;
            } else {
                typename A::Type stored{};
                const Status status = (control_.*accessors.get)(&stored);
                if (platform::Succeeded(status)) *value = Wrap(stored);
                return status;
            }
        },
        property->accessors);
}

Status PersistedSpectrel2::PutProperty(DispatchId id, const Variant& value, automation::PutKind kind) {
    const SavedProperty* property = Find(id);
    if (!property) return kMemberNotFound;
    // Only the font is assigned by reference, and only by reference.
    const bool byReference = property->declared == TypeCode::Dispatch;
    if (byReference != (kind == automation::PutKind::Reference)) return kMemberNotFound;
    Variant converted;
    const Status status = automation::ChangeType(value, property->declared, &converted);
    if (status != platform::kOk) return status;
    return std::visit(
        [&](const auto& accessors) -> Status {
            using A = std::decay_t<decltype(accessors)>;
            if constexpr (std::is_same_v<A, FontAccessors>) {
                return control_.putref_ScaleFont(converted.object.Get());
            } else {
                return (control_.*accessors.put)(Unwrap<typename A::Type>(converted));
            }
        },
        property->accessors);
}

}  // namespace spectrel2
