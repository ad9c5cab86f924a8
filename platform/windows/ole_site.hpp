#pragma once

// A container's client site as the control framework's in-place site: the
// control's window is made in the container's window, and what the framework
// tells its site reaches the container's in-place site, control site and
// ambient properties.

#include "platform/windows/gdi/windows_api.hpp"

#include <ocidl.h>
#include <oleidl.h>

#include "platform/control_framework.hpp"
#include "platform/windows/com_ptr.hpp"

namespace spectrel2::windows {

class OleSite final : public platform::InPlaceSite {
public:
    explicit OleSite(IOleClientSite* site);

    IOleClientSite* ClientSite() const { return site_.Get(); }

    [[nodiscard]] std::unique_ptr<platform::Window> CreateChildWindow(
        const platform::Rect& position, const platform::WindowClass& windowClass) override;
    void InvalidateRect(const platform::Rect& area) override;
    void OnPosRectChange(const platform::Rect& position) override;
    void OnInPlaceActivate() override;
    void OnInPlaceDeactivate() override;
    void OnUIActivate() override;
    void OnUIDeactivate() override;
    void OnFocus(platform::KeyboardFocus focus) override;
    // The container's ambient user mode; run mode when it says nothing.
    platform::AmbientMode UserMode() const override;
    // Asks the container to show its own property frame for the control;
    // false when it has none to show.
    bool ShowPropertyFrame() const;

private:
    ComPtr<IOleClientSite> site_;
    ComPtr<IOleInPlaceSite> inPlace_;
    ComPtr<IOleControlSite> control_;
    ComPtr<IDispatch> ambient_;
    HWND host_ = nullptr;  // the container's window, while our window lives in it
};

}  // namespace spectrel2::windows
