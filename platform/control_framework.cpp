#include "platform/control_framework.hpp"

namespace spectrel2::platform {

Status ControlFramework::InPlaceActivate(int32_t /*verb*/, const Rect* position) {
    if (position) position_ = *position;
    if (inPlaceActive_) return kOk;
    if (!site_) return kFailure;
    if (!window_) {
        window_ = site_->CreateChildWindow(position_);
        if (!window_) return kFailure;
    }
    inPlaceActive_ = true;
    site_->OnInPlaceActivate();
    return kOk;
}

Status ControlFramework::InPlaceDeactivate() {
    if (!inPlaceActive_) return kOk;
    inPlaceActive_ = false;
    window_.reset();
    if (site_) site_->OnInPlaceDeactivate();
    return kOk;
}

int32_t ControlFramework::PixelsPerInch() const {
    return window_ ? window_->PixelsPerInch() : kScreenPixelsPerInch;
}

void ControlFramework::FireViewChange() {
    if (inPlaceActive_) {
        if (site_) site_->InvalidateRect(position_);
        return;
    }
    if (adviseSink_) adviseSink_->OnViewChange();
}

void ControlFramework::SetObjectRects(const Rect& position, const Rect& clip) {
    position_ = position;
    if (window_) window_->SetPosition(position, clip);
}

}  // namespace spectrel2::platform
