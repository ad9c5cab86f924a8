// Builds without a window system back end host controls only headless.

#include "platform/x11/x11_backend.hpp"

namespace spectrel2::platform::x11 {

std::unique_ptr<InPlaceSite> CreateX11Site(uint64_t, const std::string&) { return nullptr; }

}  // namespace spectrel2::platform::x11
