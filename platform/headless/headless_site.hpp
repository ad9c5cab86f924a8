#pragma once

// The headless back end's host: a site that gives each control a headless
// window (pixels in memory) and otherwise ignores what the control tells it,
// so a long-lived control keeps nothing per activation.

#include <cstdint>
#include <memory>

#include "platform/control_framework.hpp"

namespace spectrel2::platform {

class HeadlessSite final : public WindowOnlySite {
public:
    explicit HeadlessSite(int32_t pixelsPerInch = kScreenPixelsPerInch) : pixelsPerInch_(pixelsPerInch) {}

    [[nodiscard]] std::unique_ptr<Window> CreateChildWindow(const Rect& position,
                                                            const WindowClass& windowClass) override;

private:
    int32_t pixelsPerInch_;
};

}  // namespace spectrel2::platform
