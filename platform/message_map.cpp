/*
 * Adapts framework messages to the virtual hooks, each handler's result deciding whether the map
 * walk stops or goes on.
 */
#include "platform/message_map.hpp"

namespace spectrel2::platform {

MessageResult FrameworkMessageHandlers::OnFrameworkPaint(const WindowMessage&) {
    PaintWindow();
    return HandledWith(0);
}

MessageResult FrameworkMessageHandlers::OnFrameworkSetFocus(const WindowMessage&) {
    FocusChanged(Focus::Gained);
    return kNotHandled;
}

MessageResult FrameworkMessageHandlers::OnFrameworkKillFocus(const WindowMessage&) {
    FocusChanged(Focus::Lost);
    return kNotHandled;
}

MessageResult FrameworkMessageHandlers::OnFrameworkMouseActivate(const WindowMessage&) {
    MouseActivated();
    return kNotHandled;
}

// Changes a copy, so the caller's message keeps its id: 0x2111 reaches the default procedure as
// 0x0111 with its parameters unchanged.
MessageResult FrameworkMessageHandlers::OnFrameworkReflected(const WindowMessage& message) {
    WindowMessage reflected = message;
    reflected.id = message.id - msg::ReflectionOffset;
    return HandledWith(DefaultWindowProcedure(reflected));
}

}  // namespace spectrel2::platform
