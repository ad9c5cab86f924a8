/*
 * Keeps the host's side of an embedded control as two nested states, in-place active and UI
 * active, and turns window events into drawing or state changes. The first activation asks the
 * site for a window, routes its messages here and, given a queue, registers with it; deactivation
 * undoes this in reverse. Messages, sent or routed, enter through WindowProcedure, whose map walk
 * reaches the paint, focus and mouse handlers. Each state flag changes before the site is told, so
 * a site that calls back sees the new state.
 */
#include "platform/control_framework.hpp"

#include <array>

namespace spectrel2::platform {

namespace {

constexpr auto kFrameworkMap = FrameworkMessageEntries<ControlFramework>();

}  // namespace

ControlFramework::~ControlFramework() = default;

Status ControlFramework::InPlaceActivate(int32_t verb, const Rect* position) {
    // Stored before anything can fail, so even a failed call leaves the position for the next
    // attempt. A window that already exists is not moved by this; SetObjectRects does that.
    if (position) position_ = *position;
    if (!inPlaceActive_) {
        if (!site_) return kFailure;
        if (!window_) {
            window_ = site_->CreateChildWindow(position_, kWindowClass);
            if (!window_) return kFailure;
            window_->RouteMessagesTo(this);
            if (queue_) {
                // Registration comes first because it yields the handle that posted messages are
                // addressed to. Without a queue the handle stays kNoWindow.
                registration_ = queue_->RegisterWindow(*this);
                window_->PostMessagesTo(queue_, registration_.Handle());
            }
        }
        inPlaceActive_ = true;
        site_->OnInPlaceActivate();
    }
    // With UIActivate (-4) an inactive control passes through both steps in one call; a repeated
    // -4 changes no state and returns kOk.
    if (verb == verb::UIActivate && !uiActive_ && site_) {
        uiActive_ = true;
        site_->OnUIActivate();
    }
    return kOk;
}

Status ControlFramework::UIDeactivate() {
    if (!uiActive_) return kOk;
    uiActive_ = false;
    if (site_) site_->OnUIDeactivate();
    return kOk;
}

Status ControlFramework::InPlaceDeactivate() {
    if (!inPlaceActive_) return kOk;
    // UI activity ends while the window still exists, so the site hears of the two states ending
    // in the reverse order of their start.
    UIDeactivate();
    inPlaceActive_ = false;
    // Messages still queued for the window find no one and are dropped.
    registration_ = MessageQueue::Registration();
    // Detached before destruction, so that messages the window receives while it goes no longer
    // reach this control.
    if (window_) window_->RouteMessagesTo(nullptr);
    window_.reset();
    if (site_) site_->OnInPlaceDeactivate();
    return kOk;
}

int32_t ControlFramework::PixelsPerInch() const {
    return window_ ? window_->PixelsPerInch() : kScreenPixelsPerInch;
}

void ControlFramework::FireViewChange() {
    // An active control without a site notifies no one: the advise sink is for the inactive state
    // only.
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

Status ControlFramework::OnDraw(Surface&, const Rect&) { return kOk; }

MessageValue ControlFramework::WindowProcedure(const WindowMessage& message) {
    return WalkMessageMap<ControlFramework>(*this, kFrameworkMap, message);
}

MessageValue ControlFramework::DefaultWindowProcedure(const WindowMessage& message) {
    return window_ ? window_->DefaultProcedure(message) : 0;
}

MessageValue ControlFramework::SendWindowMessage(MessageId id, WParam wParam, LParam lParam) {
    return WindowProcedure({GetWindowHandle(), id, wParam, lParam});
}

void ControlFramework::PaintWindow() {
    if (!window_) return;
    auto surface = window_->AcquireSurface();
    if (!surface) return;
    // The surface has its origin at the window's corner, not the host's: a position from left 100
    // to right 300 is drawn as 0 to 200.
    OnDraw(*surface, {0, 0, position_.Width(), position_.Height()});
}

void ControlFramework::FocusChanged(Focus focus) {
    if (focus == Focus::Gained) {
        // UI activation precedes the focus notice, and the null position keeps the stored one.
        // Losing the focus does not end UI activity.
        if (inPlaceActive_ && !uiActive_) InPlaceActivate(verb::UIActivate, nullptr);
        if (site_) site_->OnFocus(KeyboardFocus::Gained);
        return;
    }
    if (site_) site_->OnFocus(KeyboardFocus::Lost);
}

void ControlFramework::MouseActivated() {
    if (!inPlaceActive_ || uiActive_ || !site_ || site_->UserMode() == AmbientMode::Design) return;
    InPlaceActivate(verb::UIActivate, nullptr);
}

}  // namespace spectrel2::platform
