#include "platform/x11/x11_site.hpp"

#include "platform/x11/x11_window.hpp"

namespace spectrel2::platform::x11 {

std::unique_ptr<Window> X11Site::CreateChildWindow(const Rect& position, const WindowClass& windowClass) {
    return X11Window::Create(display_, parent_, position, windowClass);
}

}  // namespace spectrel2::platform::x11
