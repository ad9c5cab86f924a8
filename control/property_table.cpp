#include "control/property_table.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "control/spectrel2.hpp"

namespace spectrel2 {

namespace {

using platform::Status;
using Getter = Status (*)(const Spectrel2&, PropertyValue&);
using Setter = Status (*)(Spectrel2&, const PropertyValue&);

// The value type of an accessor's parameter: T of `Status (Spectrel2::*)(T*) const`.
template <typename T>
struct GetterValue;
template <typename T>
struct GetterValue<Status (Spectrel2::*)(T*) const> {
    using type = T;
};
template <typename T>
struct SetterValue;
template <typename T>
struct SetterValue<Status (Spectrel2::*)(T)> {
    using type = T;
};
template <typename T>
struct SetterValue<Status (Spectrel2::*)(T*)> {
    using type = platform::RefPtr<T>;
};

template <auto get>
Status ReadThrough(const Spectrel2& control, PropertyValue& value) {
    typename GetterValue<decltype(get)>::type read{};
    const Status status = (control.*get)(&read);
    if (platform::Succeeded(status)) value = std::move(read);
    return status;
}

template <auto put>
Status WriteThrough(Spectrel2& control, const PropertyValue& value) {
    using Value = typename SetterValue<decltype(put)>::type;
    const Value* given = std::get_if<Value>(&value);
    if (!given) return platform::kTypeMismatch;
    if constexpr (std::is_same_v<Value, platform::RefPtr<platform::FontObject>>) {
        return (control.*put)(given->Get());
    } else {
        return (control.*put)(*given);
    }
}

// The PropertyValue alternative of each kind.
constexpr std::size_t AlternativeOf(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Colour: return 0;
        case PropertyKind::Enumeration:
        case PropertyKind::Long: return 1;
        case PropertyKind::Boolean: return 2;
        case PropertyKind::Font: return 3;
    }
    return std::variant_npos;
}

template <typename T, std::size_t I = 0>
constexpr std::size_t IndexInValue() {
    if constexpr (I == std::variant_size_v<PropertyValue>) {
        return std::variant_npos;
    } else if constexpr (std::is_same_v<T, std::variant_alternative_t<I, PropertyValue>>) {
        return I;
    } else {
        return IndexInValue<T, I + 1>();
    }
}

struct Binding {
    DispatchId id;
    Getter get;
    Setter set;  // null without a setter
    bool writable;
    std::size_t alternative;  // of the getter's value
};

// A read-only property's binding.
template <auto get>
constexpr Binding Bind(DispatchId id) {
    return {id, ReadThrough<get>, nullptr, false, IndexInValue<typename GetterValue<decltype(get)>::type>()};
}

template <auto get, auto put>
constexpr Binding Bind(DispatchId id) {
    return {id, ReadThrough<get>, WriteThrough<put>, true, IndexInValue<typename GetterValue<decltype(get)>::type>()};
}

// The accessors of each row, in the table's order.
constexpr Binding kBindings[] = {
    Bind<&Spectrel2::get_BackColor, &Spectrel2::put_BackColor>(dispid::BackColor),
    Bind<&Spectrel2::get_GridColor, &Spectrel2::put_GridColor>(dispid::GridColor),
    Bind<&Spectrel2::get_ScaleColor, &Spectrel2::put_ScaleColor>(dispid::ScaleColor),
    Bind<&Spectrel2::get_TextColor, &Spectrel2::put_TextColor>(dispid::TextColor),
    Bind<&Spectrel2::get_LineColorLeft, &Spectrel2::put_LineColorLeft>(dispid::LineColorLeft),
    Bind<&Spectrel2::get_LineColorRight, &Spectrel2::put_LineColorRight>(dispid::LineColorRight),
    Bind<&Spectrel2::get_BorderColor, &Spectrel2::put_BorderColor>(dispid::BorderColor),
    Bind<&Spectrel2::get_VisType, &Spectrel2::put_VisType>(dispid::VisType),
    Bind<&Spectrel2::get_GridVisible, &Spectrel2::put_GridVisible>(dispid::GridVisible),
    Bind<&Spectrel2::get_ScaleXVisible, &Spectrel2::put_ScaleXVisible>(dispid::ScaleXVisible),
    Bind<&Spectrel2::get_ScaleYVisible, &Spectrel2::put_ScaleYVisible>(dispid::ScaleYVisible),
    Bind<&Spectrel2::get_BorderStyle, &Spectrel2::put_BorderStyle>(dispid::BorderStyle),
    Bind<&Spectrel2::get_ScaleFont, &Spectrel2::putref_ScaleFont>(dispid::ScaleFont),
    Bind<&Spectrel2::get_ArrayFrequency>(dispid::ArrayFrequency),
    Bind<&Spectrel2::get_WindowArraySize, &Spectrel2::put_WindowArraySize>(dispid::WindowArraySize),
    Bind<&Spectrel2::get_GridYMin, &Spectrel2::put_GridYMin>(dispid::GridYMin),
    Bind<&Spectrel2::get_GridYMax, &Spectrel2::put_GridYMax>(dispid::GridYMax),
    Bind<&Spectrel2::get_ArrayChannels>(dispid::ArrayChannels),
    Bind<&Spectrel2::get_WindowFFTType, &Spectrel2::put_WindowFFTType>(dispid::WindowFFTType),
};

constexpr bool BindingsFollowTheTable() {
    if (std::size(kBindings) != kPropertyTable.size()) return false;
    for (std::size_t i = 0; i < kPropertyTable.size(); ++i) {
        if (kBindings[i].id != kPropertyTable[i].id) return false;
        if (kBindings[i].writable != kPropertyTable[i].IsWritable()) return false;
        if (kBindings[i].alternative != AlternativeOf(kPropertyTable[i].kind)) return false;
    }
    return true;
}
static_assert(BindingsFollowTheTable(), "every row has accessors of its kind, in the table's order");

const Binding* BindingOf(DispatchId id) {
    const PropertyRow* row = FindProperty(id);
    return row ? &kBindings[static_cast<std::size_t>(row - kPropertyTable.data())] : nullptr;
}

constexpr std::size_t kSavedCount =
    std::count_if(kPropertyTable.begin(), kPropertyTable.end(), [](const PropertyRow& row) { return row.IsSaved(); });

}  // namespace

std::span<const PropertyRow* const> SavedProperties() {
    static const auto kSaved = [] {
        std::array<const PropertyRow*, kSavedCount> saved{};
        std::size_t n = 0;
        for (const PropertyRow& row : kPropertyTable) {
            if (row.IsSaved()) saved[n++] = &row;
        }
        std::sort(saved.begin(), saved.end(),
                  [](const PropertyRow* a, const PropertyRow* b) { return a->savedEntry < b->savedEntry; });
        return saved;
    }();
    return kSaved;
}

Status GetProperty(const Spectrel2& control, DispatchId id, PropertyValue& value) {
    const Binding* binding = BindingOf(id);
    return binding ? binding->get(control, value) : platform::kMemberNotFound;
}

Status SetProperty(Spectrel2& control, DispatchId id, const PropertyValue& value) {
    const Binding* binding = BindingOf(id);
    if (!binding || !binding->writable) return platform::kMemberNotFound;
    return binding->set(control, value);
}

}  // namespace spectrel2
