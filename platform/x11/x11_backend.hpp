#pragma once

// The X11 back end's entry for platform/backends.cpp, free of X headers so the
// portable core can name it; builds without X11 get a stand-in that has none.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/control_framework.hpp"

namespace spectrel2::platform::x11 {

// A site whose windows are children of `parent` on `display` (empty:
// $DISPLAY); null when no server answers or this build has no X11.
[[nodiscard]] std::unique_ptr<InPlaceSite> CreateX11Site(uint64_t parent, const std::string& display);

}  // namespace spectrel2::platform::x11
