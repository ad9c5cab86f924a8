#pragma once

// Hosting a control in a window of another program (or of the host's own
// toolkit) on the platform's window system: the site that makes the control's
// windows as children of that window, and the event source the control
// thread's message queue waits on besides its posts. Builds without a window
// system back end have none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/control_framework.hpp"
#include "platform/message_queue.hpp"

namespace spectrel2::platform {

struct HostWindowRequest {
    uint64_t window = 0;   // X11: the window's id
    std::string display;   // X11: the display's name; empty: the environment's
};

struct NativeHosting {
    std::unique_ptr<InPlaceSite> site;
    std::shared_ptr<EventSource> events;
    // Readable while events or posts wait: for a host's own main loop.
    int descriptor = -1;
};

// Nothing when this build has no window system back end or the display does
// not answer. Made on the thread that is to be the control's.
[[nodiscard]] std::optional<NativeHosting> HostInWindow(const HostWindowRequest& request);

}  // namespace spectrel2::platform
