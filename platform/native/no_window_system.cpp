// Builds without a window system back end host controls only headless.

#include "platform/native_hosting.hpp"

namespace spectrel2::platform {

std::optional<NativeHosting> HostInWindow(const HostWindowRequest&) { return std::nullopt; }

}  // namespace spectrel2::platform
