/*
 * Creates the control's child window, carries its messages to the control and reads its pixels
 * back. Create stores the ControlWindow's address in the window's user data, and Procedure finds
 * the object there for each message. Until that is done, and while RouteMessagesTo has set no
 * target, messages get the default processing. The object owns its window, and its destructor cuts
 * both links before destroying it. WindowSite makes such windows inside a plain host window.
 */
#include "platform/windows/window/control_window.hpp"

#include <algorithm>
#include <optional>

#include "platform/message_queue.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "platform/windows/window/module_instance.hpp"

namespace spectrel2::platform::windows {

namespace {

// Double clicks are a style of the class, not of the window, and EnsureWindowClass keeps an
// existing class as it is, so each choice needs its own name.
constexpr const wchar_t* kDoubleClickClass = L"Spectrel2Control";
constexpr const wchar_t* kPlainClass = L"Spectrel2ControlNoDoubleClicks";

WindowMessage MessageOf(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message carries no window handle; DefaultProcedure supplies window_ when the control
    // passes a message back.
    return {kNoWindow, message, static_cast<WParam>(wParam), static_cast<LParam>(lParam)};
}

// The control's handling of one message; empty when it threw. The system's
// frames lie between here and whoever sent the message, and no exception may
// unwind through them.
std::optional<LRESULT> Routed(MessageWindow& target, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        return target.WindowProcedure(MessageOf(message, wParam, lParam));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<ControlWindow> ControlWindow::Create(HWND parent, const Rect& position,
                                                     const WindowClass& windowClass) {
    const bool doubleClicks = windowClass.doubleClicks == DoubleClicks::Wanted;
    const wchar_t* name = doubleClicks ? kDoubleClickClass : kPlainClass;
    if (!EnsureWindowClass(name, doubleClicks ? CS_DBLCLKS : 0, &ControlWindow::Procedure)) return nullptr;
    // Messages sent during this call, WM_CREATE among them, arrive before the user data is set, so
    // the control does not see them.
    HWND window = CreateWindowExW(0, name, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left, position.top,
                                  position.Width(), position.Height(), parent, nullptr, ThisModule(), nullptr);
    if (!window) return nullptr;
    auto control = std::make_unique<ControlWindow>(window, position);
    // The window keeps a raw address, so the object must stay where it is on the heap; handing on
    // the unique_ptr does not move it.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control.get()));
    return control;
}

ControlWindow::~ControlWindow() {
    // DestroyWindow sends its last messages before it returns, and they must not reach a control
    // that may be half destroyed. It works only on the thread that created the window, so the
    // object has to be destroyed there.
    target_ = nullptr;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT CALLBACK ControlWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ControlWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->target_) return DefWindowProcW(window, message, wParam, lParam);
    if (message != WM_PAINT) {
        // A message the control failed to handle gets the default processing.
        if (const auto result = Routed(*self->target_, message, wParam, lParam)) return *result;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The map's paint entry draws through its own device context; the
    // bracket validates the window so the system stops asking, even when
    // the paint failed.
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    const auto result = Routed(*self->target_, message, wParam, lParam);
    EndPaint(window, &paint);
    // A failed paint answers 0 instead of going to the default processing, which would begin and
    // end a second paint.
    return result.value_or(0);
}

MessageValue ControlWindow::DefaultProcedure(const WindowMessage& message) {
    return DefWindowProcW(window_, message.id, static_cast<WPARAM>(message.wParam),
                          static_cast<LPARAM>(message.lParam));
}

// Both rectangles are in the parent's client pixels, while the window region counts from the
// window's own corner.
void ControlWindow::SetPosition(const Rect& position, const Rect& clip) {
    position_ = position;
    SetWindowPos(window_, nullptr, position.left, position.top, position.Width(), position.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The visible part, in the window's own pixels; none when the clip covers it all.
    const bool clipped = clip.left > position.left || clip.top > position.top || clip.right < position.right ||
                         clip.bottom < position.bottom;
    // A null region removes an earlier one, so a window that is no longer clipped shows in full.
    HRGN region = nullptr;
    if (clipped) {
        // With position (10, 10, 110, 60) and clip (30, 0, 200, 50) the region is (20, 0, 100,
        // 40).
        region = CreateRectRgn(std::max(clip.left, position.left) - position.left,
                               std::max(clip.top, position.top) - position.top,
                               std::min(clip.right, position.right) - position.left,
                               std::min(clip.bottom, position.bottom) - position.top);
    }
    // The window owns the region from here on.
    SetWindowRgn(window_, region, TRUE);
}

int32_t ControlWindow::PixelsPerInch() const {
    HDC dc = GetDC(window_);
    const int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(window_, dc);
    // Without a device context or a usable value, the standard screen resolution is used, so
    // callers never get zero.
    return ppi > 0 ? ppi : kScreenPixelsPerInch;
}

std::unique_ptr<Surface> ControlWindow::AcquireSurface() { return gdi::GdiSurface::OnWindow(window_); }

bool ControlWindow::ReadPixels(Size& size, std::vector<uint32_t>& pixels) const {
    RECT client{};
    if (!GetClientRect(window_, &client)) return false;
    const Size clientSize{client.right - client.left, client.bottom - client.top};
    auto source = gdi::GdiSurface::OnWindow(window_);
    // The copy is built on the window's context, and the image selected into it receives the
    // pixels. A missing source is caught in the joint test below.
    auto copy = gdi::GdiSurface::Memory(source ? source->Context() : nullptr, kScreenPixelsPerInch);
    auto image = gdi::GdiImage::Create(clientSize.width, clientSize.height);
    if (!source || !copy || !image) return false;
    copy->SelectImage(image);
    copy->CopyFrom({0, 0}, clientSize, *source, {0, 0});
    // One value per pixel, so 200 by 100 needs 20,000; widening before the multiplication keeps
    // large sizes from overflowing int.
    std::vector<uint32_t> read(static_cast<std::size_t>(clientSize.width) *
                               static_cast<std::size_t>(clientSize.height));
    if (!image->ReadPixels(read)) return false;
    // The results are handed over only after everything has succeeded; a failure leaves the
    // caller's size and pixels unchanged.
    size = clientSize;
    pixels = std::move(read);
    return true;
}

std::unique_ptr<platform::Window> WindowSite::CreateChildWindow(const Rect& position, const WindowClass& windowClass) {
    return ControlWindow::Create(host_, position, windowClass);
}

void WindowSite::InvalidateRect(const Rect& area) {
    const RECT rect{area.left, area.top, area.right, area.bottom};
    // Without RDW_UPDATENOW this only marks the area, and the paint messages come later through
    // the queue.
    RedrawWindow(host_, &rect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace spectrel2::platform::windows
