#pragma once

// The one place where the control's hosts come from: each back end provides
// the site that gives a control its window, and that window's pixels are read
// through the window interface. A new back end is a new kind here, its files
// under platform/, and one case in backends.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/control_framework.hpp"

namespace spectrel2::platform {

enum class BackendKind : uint8_t {
    Headless,  // windows are images in memory; no window system
    X11,       // children of a window on an X server (Linux builds)
};

struct SiteRequest {
    BackendKind kind = BackendKind::Headless;
    // Resolution of the windows the site makes; their extent converts with it.
    int32_t pixelsPerInch = kScreenPixelsPerInch;
    // X11: the parent window's id and its display's name (empty: $DISPLAY).
    uint64_t parentWindow = 0;
    std::string display;
};

// A site of the requested back end; null when this build has no such back end
// or its window system does not answer. Made on the thread that is to be the
// control's. May throw std::bad_alloc.
[[nodiscard]] std::unique_ptr<InPlaceSite> CreateSite(const SiteRequest& request);

}  // namespace spectrel2::platform
