#pragma once

// The host framework's side of an embedded control: the state it keeps for the
// control (in-place and UI activity, window, position, extent), the services
// the control's own code calls (view-change notification, object rectangles)
// and the window's message dispatch. The host reaches the control through the
// interfaces it implements here: the in-place site and the advise sink.

#include <cstdint>
#include <memory>

#include "platform/control_thread.hpp"
#include "platform/geometry.hpp"
#include "platform/message_map.hpp"
#include "platform/message_queue.hpp"
#include "platform/window.hpp"

namespace spectrel2::platform {

// Status codes of the automation boundary; inner code does not use them.
using Status = int32_t;
constexpr Status kOk = 0;
constexpr Status kFalse = 1;
constexpr Status kPointerError = static_cast<Status>(0x80004003u);
constexpr Status kFailure = static_cast<Status>(0x80004005u);
constexpr Status kOutOfMemory = static_cast<Status>(0x8007000Eu);
// A dispatch identifier that names no member (or no setter), and a value of
// another type than the member takes.
constexpr Status kMemberNotFound = static_cast<Status>(0x80020003u);
constexpr Status kTypeMismatch = static_cast<Status>(0x80020005u);
// Success codes are the non-negative ones (kOk, kFalse, ...).
constexpr bool Succeeded(Status status) { return status >= 0; }

// Extent units: hundredths of a millimetre, 2540 to the inch.
constexpr int32_t kHimetricPerInch = 2540;
constexpr Size kInitialExtent = {5080, 5080};
// Pixels per inch of the screen when no window says otherwise.
constexpr int32_t kScreenPixelsPerInch = 96;

// The verbs a host executes on a control.
namespace verb {
inline constexpr int32_t Show = -1;
inline constexpr int32_t UIActivate = -4;
inline constexpr int32_t InPlaceActivate = -5;
}  // namespace verb

// What the window class of the control's window asks of the window system.
enum class DoubleClicks : uint8_t { Ignored, Wanted };
struct WindowClass {
    DoubleClicks doubleClicks = DoubleClicks::Ignored;
};

// The host's ambient user mode: in design mode a click does not UI-activate.
enum class AmbientMode : uint8_t { Run, Design };
enum class KeyboardFocus : uint8_t { Gained, Lost };

// What the host offers a control it has placed in one of its windows.
class InPlaceSite {
public:
    virtual ~InPlaceSite() = default;
    // The control's child window, created in the host's window at `position`
    // (the host's client pixels) with `windowClass`; null when the host cannot
    // give one.
    [[nodiscard]] virtual std::unique_ptr<Window> CreateChildWindow(const Rect& position,
                                                                    const WindowClass& windowClass) = 0;
    // The host is to repaint `area` of its window when it chooses.
    virtual void InvalidateRect(const Rect& area) = 0;
    // The control has moved or resized itself to `position`.
    virtual void OnPosRectChange(const Rect& position) = 0;
    virtual void OnInPlaceActivate() = 0;
    virtual void OnInPlaceDeactivate() = 0;
    virtual void OnUIActivate() = 0;
    virtual void OnUIDeactivate() = 0;
    // The control's window gained or lost the keyboard focus.
    virtual void OnFocus(KeyboardFocus focus) = 0;
    virtual AmbientMode UserMode() const = 0;
    // The window system's events for the windows this site makes, which the
    // control thread's queue must wait on too; null without a window system.
    virtual std::shared_ptr<EventSource> WindowSystemEvents() const { return nullptr; }
};

// The site of a host that only gives the control a window: it hears of no
// change, repaints nothing of its own and runs in user mode.
class WindowOnlySite : public InPlaceSite {
public:
    void InvalidateRect(const Rect&) override {}
    void OnPosRectChange(const Rect&) override {}
    void OnInPlaceActivate() override {}
    void OnInPlaceDeactivate() override {}
    void OnUIActivate() override {}
    void OnUIDeactivate() override {}
    void OnFocus(KeyboardFocus) override {}
    AmbientMode UserMode() const override { return AmbientMode::Run; }
};

// A host's listener for changes of the control's picture while it is not active.
class AdviseSink {
public:
    virtual ~AdviseSink() = default;
    virtual void OnViewChange() = 0;
};

class ControlFramework : public FrameworkMessageHandlers, public MessageWindow {
public:
    // The class of every control window: double clicks arrive as messages.
    static constexpr WindowClass kWindowClass{DoubleClicks::Wanted};

    ControlFramework() = default;
    ~ControlFramework() override;
    ControlFramework(const ControlFramework&) = delete;
    ControlFramework& operator=(const ControlFramework&) = delete;

    // Host side. The site and the sink are not owned; the host keeps them alive
    // while they are set and clears them (null) before they go.
    void SetClientSite(InPlaceSite* site) { site_ = site; }
    void SetAdviseSink(AdviseSink* sink) { adviseSink_ = sink; }
    // The message queue of the host's thread, the control's thread: windows
    // made from now on receive their messages through it, and calls from other
    // threads reach the control there. Set before activation; without one the
    // window takes only sent messages and no other thread can call in.
    void SetMessageQueue(std::shared_ptr<MessageQueue> queue) { queue_ = std::move(queue); }
    const std::shared_ptr<MessageQueue>& GetMessageQueue() const { return queue_; }
    // The control's thread as other threads reach it, where a window system
    // has its own (a Windows thread's message queue); without one, the
    // thread of the message queue. Set before activation.
    void SetControlThread(std::shared_ptr<ControlThread> thread) { thread_ = std::move(thread); }
    std::shared_ptr<ControlThread> GetControlThread() const { return thread_ ? thread_ : ThreadOfQueue(queue_); }
    // Extent in hundredths of a millimetre.
    void SetExtent(Size extent) { extent_ = extent; }
    Size Extent() const { return extent_; }

    // The framework's in-place activation step: the first one creates the window
    // through the site at `position` (or the stored position when null),
    // registers it with the queue and tells the site. The UI-activate verb also
    // UI-activates, once. Fails without a site or when the site gives no window.
    virtual Status InPlaceActivate(int32_t verb, const Rect* position);
    // The framework's in-place deactivation step: UI-deactivates, clears the
    // active state, destroys the window and tells the site. Does nothing
    // (success) while not active.
    virtual Status InPlaceDeactivate();
    // Leaves UI activity; the control stays active in place.
    Status UIDeactivate();

    // Control state.
    bool IsInPlaceActive() const { return inPlaceActive_; }
    bool IsUIActive() const { return uiActive_; }
    Window* GetWindow() const { return window_.get(); }
    // What messages for the window are posted to; kNoWindow without a window
    // or without a queue.
    WindowHandle GetWindowHandle() const { return registration_.Handle(); }
    InPlaceSite* Site() const { return site_; }
    // In the host window's client pixels.
    const Rect& PositionRect() const { return position_; }
    void SetWindowOnly(bool windowOnly) { windowOnly_ = windowOnly; }
    bool IsWindowOnly() const { return windowOnly_; }
    // Of the window when there is one, else of the screen.
    int32_t PixelsPerInch() const;
    // Off-screen surfaces for the control's work outside a frame (realising a
    // font, capturing a picture), of the drawing back end its windows use: the
    // linked default unless the platform's host code names its own (null: the
    // default again).
    using MemorySurfaceMaker = std::unique_ptr<Surface> (*)(int32_t pixelsPerInch);
    void SetMemorySurfaceMaker(MemorySurfaceMaker maker) { makeMemorySurface_ = maker ? maker : &CreateMemorySurface; }
    [[nodiscard]] std::unique_ptr<Surface> CreateOffscreenSurface() const {
        return makeMemorySurface_(PixelsPerInch());
    }
    // Whether the control has changed since it was last saved or loaded, as
    // the saved property set's rules keep it.
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }

    // The picture changed. In-place active: the site is asked to invalidate the
    // control's area (which covers its window when it has one). Otherwise the
    // registered advise sink hears that the view changed.
    void FireViewChange();
    // Stores the position, then moves and sizes the window and clips it to `clip`.
    void SetObjectRects(const Rect& position, const Rect& clip);

    // The drawing entry: the whole picture into `target` within `bounds`. The
    // paint message reaches it with the window's client area.
    virtual Status OnDraw(Surface& target, const Rect& bounds);

    // The window procedure: walks the message map. The framework alone has
    // only its own entries; a control walks its map, theirs first.
    MessageValue WindowProcedure(const WindowMessage& message) override;
    // Hands a message to the window procedure at once, on this thread, as a
    // send does; works with or without a queue.
    MessageValue SendWindowMessage(MessageId id, WParam wParam = 0, LParam lParam = 0);
    // What no entry of the map handles goes to the window system's default
    // processing (nothing, without a window system).
    MessageValue DefaultWindowProcedure(const WindowMessage& message) override;

protected:
    void PaintWindow() override;
    void FocusChanged(Focus focus) override;
    void MouseActivated() override;

private:
    InPlaceSite* site_ = nullptr;
    AdviseSink* adviseSink_ = nullptr;
    // Declared so the registration ends before the window goes, and both
    // before the queue they belong to.
    std::shared_ptr<MessageQueue> queue_;
    std::shared_ptr<ControlThread> thread_;
    std::unique_ptr<Window> window_;
    MessageQueue::Registration registration_;
    Rect position_{};
    Size extent_ = kInitialExtent;
    bool inPlaceActive_ = false;
    bool uiActive_ = false;
    bool windowOnly_ = false;
    MemorySurfaceMaker makeMemorySurface_ = &CreateMemorySurface;
    bool dirty_ = false;
};

}  // namespace spectrel2::platform
