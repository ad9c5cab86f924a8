#pragma once

// A control's window: a child of the host's window with a position in the
// host's client pixels and a surface to draw on. Each back end provides its
// windows through its site (see platform/backends.hpp):
// headless and X11.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/drawing.hpp"
#include "platform/geometry.hpp"
#include "platform/message_map.hpp"

namespace spectrel2::platform {

class MessageQueue;
class MessageWindow;

class Window {
public:
    virtual ~Window() = default;

    // Position and size in the parent's client pixels.
    virtual Rect Position() const = 0;
    // Moves and sizes the window to `position` and limits its visible region to
    // `clip` (both in the parent's pixels).
    virtual void SetPosition(const Rect& position, const Rect& clip) = 0;
    virtual int32_t PixelsPerInch() const = 0;

    // A surface that draws on the window's client area, origin at its top
    // left corner; releasing it releases the window's drawing surface.
    [[nodiscard]] virtual std::unique_ptr<Surface> AcquireSurface() = 0;

    // The client area's pixels as last drawn (0x00RRGGBB, row by row from the
    // top) and their size; false, leaving both alone, when the back end cannot
    // read its window back. May throw std::bad_alloc.
    [[nodiscard]] virtual bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const = 0;

    // Where a window system hands the window's messages: `target`'s window
    // procedure, from now on (null: nobody; the system's default processing
    // takes them). Windows without a window system get their messages through
    // the control thread's queue and ignore this.
    virtual void RouteMessagesTo(MessageWindow* /*target*/) {}
    // The window system's default processing of `message` for this window.
    virtual MessageValue DefaultProcedure(const WindowMessage& /*message*/) { return 0; }
    // Where the window system's own messages for this window (exposure, moves,
    // the pointer) are posted from now on: `queue`, addressed to `handle`.
    // Windows without a window system have none and ignore it.
    virtual void PostMessagesTo(std::weak_ptr<MessageQueue> /*queue*/, WindowHandle /*handle*/) {}
};

}  // namespace spectrel2::platform
