#include "platform/x11/x11_site.hpp"

#include "platform/x11/x11_backend.hpp"
#include "platform/x11/x11_window.hpp"

namespace spectrel2::platform::x11 {

std::unique_ptr<InPlaceSite> CreateX11Site(uint64_t parent, const std::string& display) {
    // X window ids are the server's: any client's window can be a parent, and
    // the control talks to the server on a connection of its own.
    if (parent == 0 || parent > UINT32_MAX) return nullptr;
    auto connection = Display::Open(display);
    if (!connection) return nullptr;
    return std::make_unique<X11Site>(std::move(connection), uint32_t(parent));
}

std::unique_ptr<Window> X11Site::CreateChildWindow(const Rect& position, const WindowClass& windowClass) {
    return X11Window::Create(display_, parent_, position, windowClass);
}

}  // namespace spectrel2::platform::x11
