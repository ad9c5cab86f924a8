/*
 * Passes what the control framework tells its site on to the container's OLE interfaces. The
 * constructor asks the client site once for each of them; a container may lack some, so every use
 * tests the pointer first. CreateChildWindow also records the container's window, which
 * InvalidateRect needs and OnInPlaceDeactivate forgets, so invalidating outside that span does
 * nothing.
 */
#include "platform/windows/ole_site.hpp"

#include <olectl.h>

#include "platform/windows/window/control_window.hpp"

namespace spectrel2::windows {

// site_ is declared first and therefore set before the three queries made on it.
OleSite::OleSite(IOleClientSite* site)
    : site_(site),
      inPlace_(site_.As<IOleInPlaceSite>()),
      control_(site_.As<IOleControlSite>()),
      ambient_(site_.As<IDispatch>()) {}

std::unique_ptr<platform::Window> OleSite::CreateChildWindow(const platform::Rect& position,
                                                             const platform::WindowClass& windowClass) {
    HWND host = nullptr;
    if (!inPlace_ || FAILED(inPlace_->GetWindow(&host)) || !host) return nullptr;
    host_ = host;
    return platform::windows::ControlWindow::Create(host, position, windowClass);
}

void OleSite::InvalidateRect(const platform::Rect& area) {
    if (!host_) return;
    const RECT rect{area.left, area.top, area.right, area.bottom};
    // RDW_ALLCHILDREN reaches the control's child window even when the container's window clips
    // its children.
    RedrawWindow(host_, &rect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void OleSite::OnPosRectChange(const platform::Rect& position) {
    if (!inPlace_) return;
    const RECT rect{position.left, position.top, position.right, position.bottom};
    inPlace_->OnPosRectChange(&rect);
}

void OleSite::OnInPlaceActivate() {
    if (inPlace_) inPlace_->OnInPlaceActivate();
}

void OleSite::OnInPlaceDeactivate() {
    if (inPlace_) inPlace_->OnInPlaceDeactivate();
    host_ = nullptr;
}

void OleSite::OnUIActivate() {
    if (inPlace_) inPlace_->OnUIActivate();
}

void OleSite::OnUIDeactivate() {
    // FALSE tells the container that there is no undo state to keep.
    if (inPlace_) inPlace_->OnUIDeactivate(FALSE);
}

void OleSite::OnFocus(platform::KeyboardFocus focus) {
    if (control_) control_->OnFocus(focus == platform::KeyboardFocus::Gained);
}

platform::AmbientMode OleSite::UserMode() const {
    if (!ambient_) return platform::AmbientMode::Run;
    DISPPARAMS none{};
    VARIANT value;
    VariantInit(&value);
    const HRESULT status = ambient_->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT,
                                            DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    // Only a successful, properly typed false means design mode; a failed call or another type
    // counts as run mode.
    const bool design = SUCCEEDED(status) && value.vt == VT_BOOL && value.boolVal == VARIANT_FALSE;
    VariantClear(&value);
    return design ? platform::AmbientMode::Design : platform::AmbientMode::Run;
}

// S_FALSE would pass a SUCCEEDED test, hence the exact comparison.
bool OleSite::ShowPropertyFrame() const { return control_ && control_->ShowPropertyFrame() == S_OK; }

}  // namespace spectrel2::windows
