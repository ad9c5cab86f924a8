#include "component/windows/connection_point_events.hpp"

#include <array>

namespace spectrel2::windows {

void ConnectionPointEvents::OnMouseEvent(const MouseEvent& event) {
    const std::array<int32_t, 4> declared = {event.x, event.y, event.xValue, event.yValue};
    const auto count = static_cast<std::size_t>(ArgumentCount(event.kind));
    std::array<VARIANT, 4> arguments{};
    // Dispatch arguments travel last first.
    for (std::size_t i = 0; i < count; ++i) {
        VARIANT& argument = arguments[count - 1 - i];
        argument.vt = VT_I4;
        argument.lVal = declared[i];
    }
    DISPPARAMS parameters{count ? arguments.data() : nullptr, nullptr, static_cast<UINT>(count), 0};
    // The event kinds are numbered as the interface's dispatch identifiers.
    point_.InvokeSinks(static_cast<DISPID>(event.kind), parameters);
}

}  // namespace spectrel2::windows
