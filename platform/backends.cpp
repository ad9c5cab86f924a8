#include "platform/backends.hpp"

#include "platform/headless/headless_site.hpp"

namespace spectrel2::platform {

std::unique_ptr<InPlaceSite> CreateSite(const SiteRequest& request) {
    switch (request.kind) {
        case BackendKind::Headless:
            return std::make_unique<HeadlessSite>(request.pixelsPerInch);
    }
    return nullptr;
}

}  // namespace spectrel2::platform
