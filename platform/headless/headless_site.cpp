/*
 * Makes in-memory windows at the site's pixel density; the requested window class has no effect.
 */
#include "platform/headless/headless_site.hpp"

#include "platform/headless/headless_window.hpp"

namespace spectrel2::platform {

std::unique_ptr<Window> HeadlessSite::CreateChildWindow(const Rect& position, const WindowClass&) {
    return std::make_unique<HeadlessWindow>(position, pixelsPerInch_);
}

}  // namespace spectrel2::platform
