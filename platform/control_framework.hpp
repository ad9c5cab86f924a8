#pragma once

// The host framework's side of an embedded control: the state it keeps for the
// control (in-place activity, window, position, extent) and the services the
// control's own code calls (view-change notification, object rectangles). The
// host reaches the control through the interfaces it implements here: the
// in-place site and the advise sink.

#include <cstdint>
#include <memory>

#include "platform/geometry.hpp"
#include "platform/window.hpp"

namespace spectrel2::platform {

// Status codes of the automation boundary; inner code does not use them.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kFalse = 1;
constexpr Status kPointerError = static_cast<Status>(0x80004003u);
constexpr Status kFailure = static_cast<Status>(0x80004005u);

// Extent units: hundredths of a millimetre, 2540 to the inch.
constexpr int32_t kHimetricPerInch = 2540;
constexpr Size kInitialExtent = {5080, 5080};
// Pixels per inch of the screen when no window says otherwise.
constexpr int32_t kScreenPixelsPerInch = 96;

// What the host offers a control it has placed in one of its windows.
class InPlaceSite {
public:
    virtual ~InPlaceSite() = default;
    // The control's child window, created in the host's window at `position`
    // (the host's client pixels); null when the host cannot give one.
    [[nodiscard]] virtual std::unique_ptr<Window> CreateChildWindow(const Rect& position) = 0;
    // The host is to repaint `area` of its window when it chooses.
    virtual void InvalidateRect(const Rect& area) = 0;
    // The control has moved or resized itself to `position`.
    virtual void OnPosRectChange(const Rect& position) = 0;
    virtual void OnInPlaceActivate() = 0;
    virtual void OnInPlaceDeactivate() = 0;
};

// A host's listener for changes of the control's picture while it is not active.
class AdviseSink {
public:
    virtual ~AdviseSink() = default;
    virtual void OnViewChange() = 0;
};

class ControlFramework {
public:
    ControlFramework() = default;
    virtual ~ControlFramework() = default;
    ControlFramework(const ControlFramework&) = delete;
    ControlFramework& operator=(const ControlFramework&) = delete;

    // Host side. The site and the sink are not owned; the host keeps them alive
    // while they are set and clears them (null) before they go.
    void SetClientSite(InPlaceSite* site) { site_ = site; }
    void SetAdviseSink(AdviseSink* sink) { adviseSink_ = sink; }
    // Extent in hundredths of a millimetre.
    void SetExtent(Size extent) { extent_ = extent; }
    Size Extent() const { return extent_; }

    // The framework's in-place activation step: the first one creates the window
    // through the site at `position` (or the stored position when null) and tells
    // the site. Fails without a site or when the site gives no window.
    virtual Status InPlaceActivate(int32_t verb, const Rect* position);
    // The framework's in-place deactivation step: clears the active state,
    // destroys the window and tells the site. Does nothing while not active.
    virtual Status InPlaceDeactivate();

    // Control state.
    bool IsInPlaceActive() const { return inPlaceActive_; }
    Window* GetWindow() const { return window_.get(); }
    InPlaceSite* Site() const { return site_; }
    // In the host window's client pixels.
    const Rect& PositionRect() const { return position_; }
    void SetWindowOnly(bool windowOnly) { windowOnly_ = windowOnly; }
    bool IsWindowOnly() const { return windowOnly_; }
    // Of the window when there is one, else of the screen.
    int32_t PixelsPerInch() const;

    // The picture changed. In-place active: the site is asked to invalidate the
    // control's area (which covers its window when it has one). Otherwise the
    // registered advise sink hears that the view changed.
    void FireViewChange();
    // Stores the position, then moves and sizes the window and clips it to `clip`.
    void SetObjectRects(const Rect& position, const Rect& clip);

private:
    InPlaceSite* site_ = nullptr;
    AdviseSink* adviseSink_ = nullptr;
    std::unique_ptr<Window> window_;
    Rect position_{};
    Size extent_ = kInitialExtent;
    bool inPlaceActive_ = false;
    bool windowOnly_ = false;
};

}  // namespace spectrel2::platform
