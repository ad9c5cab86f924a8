#pragma once

// The automation interface's property accessors as the control object
// forwards them: each one names its row of the property table, and these
// carry the value between the interface's type and the row's, running out of
// memory reported as a status. The interface's members themselves are
// written from the table at build time (spectrel2_property_accessors.hpp);
// a mismatch between the interface's type and the row's kind does not
// compile.

#include <windows.h>

#include <type_traits>

#include "component/windows/com_support.hpp"
#include "control/spectrel2.hpp"

namespace spectrel2::windows {

// The interface's type holds the row's value unchanged: same size, and a
// whole number where the row holds one.
template <class Interface, class Row>
constexpr bool kSameShape =
    sizeof(Interface) == sizeof(Row) && (std::is_integral_v<Interface> || std::is_enum_v<Interface>) ==
                                            std::is_integral_v<Row>;

template <PropertyName name, class Out>
HRESULT GetRow(const Spectrel2& control, Out* out) {
    using Value = ValueOfRow<name.Row()>;
    static_assert(kSameShape<Out, Value>, "the interface's type is the row's kind");
    if (!out) return E_POINTER;
    return Guarded([&] {
        Value value{};
        const platform::Status status = control.Get<name>(&value);
        *out = static_cast<Out>(value);
        return status;
    });
}

template <PropertyName name, class In>
HRESULT PutRow(Spectrel2& control, In value) {
    using Argument = ArgumentOfRow<name.Row()>;
    static_assert(kSameShape<In, Argument>, "the interface's type is the row's kind");
    return Guarded([&] { return control.Put<name>(static_cast<Argument>(value)); });
}

}  // namespace spectrel2::windows
