#pragma once

// The in-place site of a control hosted in an X11 window: the control's
// windows are children of the host's window `parent` on `display`. The host's
// toolkit owns that window and its painting; the site only makes children.

#include <cstdint>
#include <memory>

#include "platform/control_framework.hpp"
#include "platform/x11/x11_display.hpp"

namespace spectrel2::platform::x11 {

// The control's window paints itself whole on every frame, so the host's area
// under it has nothing to repaint.
class X11Site final : public WindowOnlySite {
public:
    X11Site(std::shared_ptr<Display> display, uint32_t parent) : display_(std::move(display)), parent_(parent) {}

    [[nodiscard]] std::unique_ptr<Window> CreateChildWindow(const Rect& position,
                                                            const WindowClass& windowClass) override;
    std::shared_ptr<EventSource> WindowSystemEvents() const override { return display_; }

    const std::shared_ptr<Display>& GetDisplay() const { return display_; }
    uint32_t Parent() const { return parent_; }

private:
    std::shared_ptr<Display> display_;
    uint32_t parent_;
};

}  // namespace spectrel2::platform::x11
