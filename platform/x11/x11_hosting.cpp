// Hosting in an X11 window: a connection of the control's own to the display
// the host's window is on (X window ids are the server's, so any client's
// window can be a parent).

#include "platform/native_hosting.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_site.hpp"

namespace spectrel2::platform {

std::optional<NativeHosting> HostInWindow(const HostWindowRequest& request) {
    if (request.window == 0 || request.window > UINT32_MAX) return std::nullopt;
    auto display = x11::Display::Open(request.display);
    if (!display) return std::nullopt;
    NativeHosting hosting;
    hosting.descriptor = display->Descriptor();
    hosting.site = std::make_unique<x11::X11Site>(display, uint32_t(request.window));
    hosting.events = std::move(display);
    return hosting;
}

}  // namespace spectrel2::platform
