#pragma once

// The control's window on X11: a child of a window the host names, with a
// backing image that surfaces draw into. Releasing a surface puts the image on
// the screen in one transfer (through shared memory when the server shares the
// machine, else in bands of core requests). The window system's events become
// the window messages of the map: exposure → paint, a move by someone else →
// moved, any press → mouse activation, the left button and pointer motion →
// the pointer messages, double clicks built by DoubleClickRule for a class
// that wants them.
//
// X gives a window that takes a press an implicit grab until the release; the
// control does not capture the pointer, so releases and moves outside the
// window's client area are dropped, as a window system without the grab would
// never deliver them.

#include <cstdint>
#include <memory>

#include "platform/control_framework.hpp"
#include "platform/window.hpp"
#include "platform/x11/double_click.hpp"
#include "platform/x11/x11_display.hpp"

namespace spectrel2::platform {
class RasterImage;
class WindowSurfaces;
}

namespace spectrel2::platform::x11 {

class FramePut;

class X11Window final : public Window, private EventTarget {
public:
    // The logical inch of the control's fonts: X's reported screen size is
    // unreliable, and frames must match the headless window's.
    static constexpr int32_t kPixelsPerInch = 96;

    // A mapped child of `parent` at `position` (parent pixels); null when the
    // parent does not exist or the window cannot be made.
    [[nodiscard]] static std::unique_ptr<X11Window> Create(std::shared_ptr<Display> display, uint32_t parent,
                                                           const Rect& position, const WindowClass& windowClass);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    Rect Position() const override { return position_; }
    // X windows have at least one pixel a side: an empty position keeps the
    // window one pixel large (and its backing image empty).
    void SetPosition(const Rect& position, const Rect& clip) override;
    int32_t PixelsPerInch() const override { return kPixelsPerInch; }
    [[nodiscard]] std::unique_ptr<Surface> AcquireSurface() override;
    // The backing image: what the control last drew, which the window shows
    // once the server has carried out the put.
    [[nodiscard]] bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const override;
    void PostMessagesTo(std::weak_ptr<MessageQueue> queue, WindowHandle handle) override;

    uint32_t Id() const { return window_; }
    // How the last frames went to the server.
    bool PutsThroughSharedMemory() const;

    struct Key {
    private:
        friend class X11Window;
        explicit Key() = default;
    };
    X11Window(Key, std::shared_ptr<Display> display, uint32_t window, const Rect& position,
              const WindowClass& windowClass);

private:
    void HandleEvent(const xcb_generic_event_t& event) override;
    void Post(MessageId id, WParam wParam, LParam lParam) const;
    bool InClientArea(Point at) const;
    Rect VisibleRegion() const;
    void ResizeBacking();

    std::shared_ptr<Display> display_;
    xcb_window_t window_;
    Rect position_;
    Rect clip_;
    WindowClass class_;
    std::shared_ptr<RasterImage> pixels_;
    std::shared_ptr<FramePut> put_;
    std::shared_ptr<WindowSurfaces> surfaces_;  // the last one released puts the frame
    std::weak_ptr<MessageQueue> queue_;
    WindowHandle handle_ = kNoWindow;
    DoubleClickRule doubleClicks_;
    int32_t pendingConfigures_ = 0;  // our own geometry changes not yet reported back
};

}  // namespace spectrel2::platform::x11
