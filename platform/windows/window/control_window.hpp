#pragma once

// The control's window on Windows: a child window of the host's window whose
// messages go to the control's window procedure (the message map) and, where
// no entry handles them, to the system's default processing. A paint message
// is bracketed by the system's begin and end of painting around the map's
// paint entry. WindowSite is the host side for hosts that are plain windows:
// it places the control's windows in its window and repaints on request.

#include "platform/windows/gdi/windows_api.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/control_framework.hpp"
#include "platform/window.hpp"

namespace spectrel2::platform::windows {

class ControlWindow final : public Window {
public:
    // A visible child of `parent` at `position` (the parent's client pixels)
    // of a class that asks for double clicks when `windowClass` wants them;
    // null when the system makes no window.
    [[nodiscard]] static std::unique_ptr<ControlWindow> Create(HWND parent, const Rect& position,
                                                               const WindowClass& windowClass);
    explicit ControlWindow(HWND window, const Rect& position) : window_(window), position_(position) {}
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;
    // Destroys the window; its last messages go to the default processing.
    ~ControlWindow() override;

    Rect Position() const override { return position_; }
    void SetPosition(const Rect& position, const Rect& clip) override;
    int32_t PixelsPerInch() const override;
    [[nodiscard]] std::unique_ptr<Surface> AcquireSurface() override;
    // Reads the client area back from the window's device context.
    [[nodiscard]] bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const override;
    void RouteMessagesTo(MessageWindow* target) override { target_ = target; }
    MessageValue DefaultProcedure(const WindowMessage& message) override;

    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_;
    Rect position_;
    MessageWindow* target_ = nullptr;
};

// A host that is a plain window of its own.
class WindowSite : public WindowOnlySite {
public:
    explicit WindowSite(HWND host) : host_(host) {}

    [[nodiscard]] std::unique_ptr<platform::Window> CreateChildWindow(const Rect& position,
                                                                      const WindowClass& windowClass) override;
    // Repaints the area and the control windows inside it when the system chooses.
    void InvalidateRect(const Rect& area) override;

    HWND Host() const { return host_; }

private:
    HWND host_;
};

}  // namespace spectrel2::platform::windows
