/*
 * Turns a site request into its back end's site: Headless reads only the resolution, X11 only the
 * parent window and display name; any other kind gives null.
 */
#include "platform/backends.hpp"

#include "platform/headless/headless_site.hpp"
#include "platform/x11/x11_backend.hpp"

namespace spectrel2::platform {

std::unique_ptr<InPlaceSite> CreateSite(const SiteRequest& request) {
    switch (request.kind) {
        case BackendKind::Headless:
            return std::make_unique<HeadlessSite>(request.pixelsPerInch);
        case BackendKind::X11:
            return x11::CreateX11Site(request.parentWindow, request.display);
    }
    return nullptr;
}

}  // namespace spectrel2::platform
