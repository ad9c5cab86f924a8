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
    std::size_t alternative;  // of the getter's value
};

template <auto get>
constexpr Binding Bind(DispatchId id, Setter set = nullptr) {
    return {id, ReadThrough<get>, set, IndexInValue<typename GetterValue<decltype(get)>::type>()};
}

// The accessors of each row, in the table's order.
constexpr Binding kBindings[] = {
    Bind<&Spectrel2::get_BackColor>(dispid::BackColor, WriteThrough<&Spectrel2::put_BackColor>),
    Bind<&Spectrel2::get_GridColor>(dispid::GridColor, WriteThrough<&Spectrel2::put_GridColor>),
    Bind<&Spectrel2::get_ScaleColor>(dispid::ScaleColor, WriteThrough<&Spectrel2::put_ScaleColor>),
    Bind<&Spectrel2::get_TextColor>(dispid::TextColor, WriteThrough<&Spectrel2::put_TextColor>),
    Bind<&Spectrel2::get_LineColorLeft>(dispid::LineColorLeft, WriteThrough<&Spectrel2::put_LineColorLeft>),
    Bind<&Spectrel2::get_LineColorRight>(dispid::LineColorRight, WriteThrough<&Spectrel2::put_LineColorRight>),
    Bind<&Spectrel2::get_BorderColor>(dispid::BorderColor, WriteThrough<&Spectrel2::put_BorderColor>),
    Bind<&Spectrel2::get_VisType>(dispid::VisType, WriteThrough<&Spectrel2::put_VisType>),
    Bind<&Spectrel2::get_GridVisible>(dispid::GridVisible, WriteThrough<&Spectrel2::put_GridVisible>),
    Bind<&Spectrel2::get_ScaleXVisible>(dispid::ScaleXVisible, WriteThrough<&Spectrel2::put_ScaleXVisible>),
    Bind<&Spectrel2::get_ScaleYVisible>(dispid::ScaleYVisible, WriteThrough<&Spectrel2::put_ScaleYVisible>),
    Bind<&Spectrel2::get_BorderStyle>(dispid::BorderStyle, WriteThrough<&Spectrel2::put_BorderStyle>),
    Bind<&Spectrel2::get_ScaleFont>(dispid::ScaleFont, WriteThrough<&Spectrel2::putref_ScaleFont>),
    Bind<&Spectrel2::get_ArrayFrequency>(dispid::ArrayFrequency),
    Bind<&Spectrel2::get_WindowArraySize>(dispid::WindowArraySize, WriteThrough<&Spectrel2::put_WindowArraySize>),
    Bind<&Spectrel2::get_GridYMin>(dispid::GridYMin, WriteThrough<&Spectrel2::put_GridYMin>),
    Bind<&Spectrel2::get_GridYMax>(dispid::GridYMax, WriteThrough<&Spectrel2::put_GridYMax>),
    Bind<&Spectrel2::get_ArrayChannels>(dispid::ArrayChannels),
    Bind<&Spectrel2::get_WindowFFTType>(dispid::WindowFFTType, WriteThrough<&Spectrel2::put_WindowFFTType>),
};

constexpr bool BindingsFollowTheTable() {
    if (std::size(kBindings) != kPropertyTable.size()) return false;
    for (std::size_t i = 0; i < kPropertyTable.size(); ++i) {
        if (kBindings[i].id != kPropertyTable[i].id) return false;
        if ((kBindings[i].set != nullptr) != kPropertyTable[i].IsWritable()) return false;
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
    if (!binding || !binding->set) return platform::kMemberNotFound;
    return binding->set(control, value);
}

}  // namespace spectrel2
