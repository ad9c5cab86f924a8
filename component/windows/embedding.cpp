/*
 * Carries a host's embedding calls over to the portable control. A site arrives through
 * SetClientSite, DoVerb or QuickActivate and is wrapped in site_, which the control then uses by
 * bare pointer. DoVerb turns verbs into activation, hiding or the property pages, and Close and
 * InPlaceDeactivate take the activation back. Registry-described answers (verbs, user type, status
 * bits) come from the OleReg helpers under the control's class identifier. Much of the rest is a
 * fixed reply for features the control does without.
 */
#include "platform/windows/gdi/windows_api.hpp"

#include "component/windows/embedding.hpp"

#include <cstddef>

#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"
#include "component/windows/view.hpp"
#include "platform/windows/window/control_window.hpp"

namespace spectrel2::windows {

STDMETHODIMP ControlEmbedding::SetClientSite(IOleClientSite* site) {
    return Guarded([&] {
        // The control holds only a bare pointer to the wrapper in site_. It has to let go of the
        // old one before the assignment below destroys it, and gets the new one only once site_
        // owns it.
        EmbeddedControl().SetClientSite(nullptr);
        site_ = site ? std::make_unique<OleSite>(site) : nullptr;
        EmbeddedControl().SetClientSite(site_.get());
        return S_OK;
    });
}

STDMETHODIMP ControlEmbedding::GetClientSite(IOleClientSite** out) {
    // Having no site is not an error: the caller gets S_OK with a null pointer.
    if (!out) return E_POINTER;
    *out = site_ ? ComPtr<IOleClientSite>(site_->ClientSite()).Copy() : nullptr;
    return S_OK;
}

STDMETHODIMP ControlEmbedding::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP ControlEmbedding::Close(DWORD) {
    return Guarded([&] {
        // The save option is ignored and the client site stays set. Deactivation comes first, so
        // the sinks hear of the close when the control is no longer active in place.
        if (EmbeddedControl().IsInPlaceActive()) EmbeddedControl().InPlaceDeactivate();
        if (adviseHolder_) adviseHolder_->SendOnClose();
        return S_OK;
    });
}

STDMETHODIMP ControlEmbedding::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::GetMoniker(DWORD, DWORD, IMoniker** out) {
    // The out pointer is cleared even though the call fails, so that a caller who releases it
    // regardless meets null.
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlEmbedding::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::GetClipboardData(DWORD, IDataObject** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlEmbedding::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent,
                                      LPCRECT position) {
    return Guarded([&]() -> HRESULT {
        // The site passed with the verb is adopted only when none is set; it never replaces an
        // existing one.
        if (!site_ && activeSite) SetClientSite(activeSite);
        // A designer's double click opens the properties.
        if (verb == OLEIVERB_PRIMARY && site_ && site_->UserMode() == platform::AmbientMode::Design) {
            verb = OLEIVERB_PROPERTIES;
        }
        switch (verb) {
            case OLEIVERB_PROPERTIES: return ShowProperties(parent);
            case OLEIVERB_HIDE:
                if (HWND window = Window()) ShowWindow(window, SW_HIDE);
                return S_OK;
            case OLEIVERB_DISCARDUNDOSTATE: return S_OK;
            // This is a success code, so a host testing with SUCCEEDED sees no error from a
            // refused verb.
            case OLEIVERB_OPEN: return OLEOBJ_S_INVALIDVERB;
            default:
                // Standard verbs count down from zero and OLEIVERB_INPLACEACTIVATE is -5. So -8 is
                // refused, while -1, -4, -5, 0 and 3 go on to activation.
                if (verb < OLEIVERB_INPLACEACTIVATE) return OLEOBJ_S_INVALIDVERB;
                break;
        }
        // Show, in-place and UI activation, the primary verb and the positive ones.
        const platform::Rect* rect = nullptr;
        platform::Rect given;
        if (position) {
            given = {position->left, position->top, position->right, position->bottom};
            rect = &given;
        }
        // Negative verbs pass through unchanged; zero and positive ones become UI activation, so 0
        // and 2 act alike. Without a position the rectangle pointer stays null.
        const HRESULT status = EmbeddedControl().InPlaceActivate(verb < 0 ? verb : platform::verb::UIActivate, rect);
        if (SUCCEEDED(status)) {
            // An earlier OLEIVERB_HIDE may have left the window hidden. SW_SHOWNA shows it without
            // activating it.
            if (HWND window = Window()) ShowWindow(window, SW_SHOWNA);
        }
        return status;
    });
}

STDMETHODIMP ControlEmbedding::EnumVerbs(IEnumOLEVERB** out) { return OleRegEnumVerbs(CLSID_Spectrel2, out); }

STDMETHODIMP ControlEmbedding::Update() { return S_OK; }

STDMETHODIMP ControlEmbedding::IsUpToDate() { return S_OK; }

STDMETHODIMP ControlEmbedding::GetUserClassID(CLSID* out) {
    if (!out) return E_POINTER;
    *out = CLSID_Spectrel2;
    return S_OK;
}

STDMETHODIMP ControlEmbedding::GetUserType(DWORD form, LPOLESTR* out) {
    return OleRegGetUserType(CLSID_Spectrel2, form, out);
}

STDMETHODIMP ControlEmbedding::SetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    return Guarded([&] {
        EmbeddedControl().SetExtent({size->cx, size->cy});
        return S_OK;
    });
}

STDMETHODIMP ControlEmbedding::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    const platform::Size extent = EmbeddedControl().Extent();
    *size = {extent.width, extent.height};
    return S_OK;
}

STDMETHODIMP ControlEmbedding::Advise(IAdviseSink* sink, DWORD* cookie) {
    // The holder is made at the first advise. Until then Close has nobody to notify, Unadvise
    // knows no cookie and EnumAdvise fails.
    if (!adviseHolder_ && FAILED(CreateOleAdviseHolder(adviseHolder_.Put()))) return E_OUTOFMEMORY;
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP ControlEmbedding::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP ControlEmbedding::EnumAdvise(IEnumSTATDATA** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(out) : E_FAIL;
}

STDMETHODIMP ControlEmbedding::GetMiscStatus(DWORD aspect, DWORD* status) {
    return OleRegGetMiscStatus(CLSID_Spectrel2, aspect, status);
}

STDMETHODIMP ControlEmbedding::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::GetWindow(HWND* out) {
    if (!out) return E_POINTER;
    *out = Window();
    return *out ? S_OK : E_FAIL;
}

STDMETHODIMP ControlEmbedding::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::InPlaceDeactivate() {
    return Guarded([&] { return static_cast<HRESULT>(EmbeddedControl().InPlaceDeactivate()); });
}

STDMETHODIMP ControlEmbedding::UIDeactivate() {
    return Guarded([&] { return static_cast<HRESULT>(EmbeddedControl().UIDeactivate()); });
}

STDMETHODIMP ControlEmbedding::SetObjectRects(LPCRECT position, LPCRECT clip) {
    if (!position || !clip) return E_POINTER;
    return Guarded([&] {
        EmbeddedControl().SetObjectRects({position->left, position->top, position->right, position->bottom},
                                         {clip->left, clip->top, clip->right, clip->bottom});
        return S_OK;
    });
}

STDMETHODIMP ControlEmbedding::ReactivateAndUndo() { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
    // S_FALSE reports the message as not handled. The control is set to window-only, so it does
    // not depend on the host to forward messages.
    if (result) *result = 0;
    return S_FALSE;
}

STDMETHODIMP ControlEmbedding::GetDropTarget(IDropTarget** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlEmbedding::TranslateAccelerator(LPMSG) { return S_FALSE; }

STDMETHODIMP ControlEmbedding::OnFrameWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP ControlEmbedding::OnDocWindowActivate(BOOL) { return S_OK; }

STDMETHODIMP ControlEmbedding::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }

STDMETHODIMP ControlEmbedding::EnableModeless(BOOL) { return S_OK; }

STDMETHODIMP ControlEmbedding::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    // An empty accelerator table tells the host that the control has no mnemonics, which is why
    // OnMnemonic is not implemented.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP ControlEmbedding::OnMnemonic(LPMSG) { return E_NOTIMPL; }

STDMETHODIMP ControlEmbedding::OnAmbientPropertyChange(DISPID) { return S_OK; }

STDMETHODIMP ControlEmbedding::FreezeEvents(BOOL freeze) {
    // Freezes nest: two freezes and one unfreeze leave a count of 1. A surplus unfreeze is
    // ignored, since the count must not drop below zero.
    if (freeze) {
        ++eventFreezes_;
    } else if (eventFreezes_ > 0) {
        --eventFreezes_;
    }
    return S_OK;
}

STDMETHODIMP ControlEmbedding::QuickActivate(QACONTAINER* container, QACONTROL* control) {
    return Guarded([&]() -> HRESULT {
        if (!container || !control) return E_POINTER;
        // Older hosts pass shorter containers; the site and sinks come first in all of them.
        constexpr ULONG kSinksEnd = offsetof(QACONTAINER, pUnkEventSink) + sizeof(IUnknown*);
        // The last container field read here ends at byte 20 in a 32-bit build and at byte 40 in a
        // 64-bit one. The control structure must be full size because it is overwritten whole
        // below.
        if (container->cbSize < kSinksEnd || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
        if (container->pClientSite) {
            // The site goes first, and if it fails no sink has been connected yet.
            const HRESULT status = SetClientSite(container->pClientSite);
            if (FAILED(status)) return status;
        }
        if (container->pAdviseSink) View().SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
        // Clearing the structure would wipe the caller's size, so it is kept and put back. The
        // cookies start at 0 and stay so for sinks the host did not pass.
        const ULONG size = control->cbSize;
        *control = QACONTROL{};
        control->cbSize = size;
        OleRegGetMiscStatus(CLSID_Spectrel2, DVASPECT_CONTENT, &control->dwMiscStatus);
        View().GetViewStatus(&control->dwViewStatus);
        if (container->pUnkEventSink)
            AdviseAt(DIID__ISpectrel2Events, container->pUnkEventSink, &control->dwEventCookie);
        if (container->pPropertyNotifySink) {
            AdviseAt(IID_IPropertyNotifySink, container->pPropertyNotifySink, &control->dwPropNotifyCookie);
        }
        return S_OK;
    });
}

STDMETHODIMP ControlEmbedding::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }

STDMETHODIMP ControlEmbedding::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

HWND ControlEmbedding::Window() {
    // The cast is unchecked: it relies on the control's window being a ControlWindow. The handle
    // is null while there is no window.
    auto* window = static_cast<platform::windows::ControlWindow*>(EmbeddedControl().GetWindow());
    return window ? window->Handle() : nullptr;
}

HRESULT ControlEmbedding::ShowProperties(HWND parent) {
    // The site gets the first chance to show its own property frame; the system's frame is the
    // fallback.
    if (site_ && site_->ShowPropertyFrame()) return S_OK;
    CAUUID pages{};
    HRESULT status = Pages().GetPages(&pages);
    if (FAILED(status)) return status;
    LPOLESTR title = nullptr;
    // A missing title does not stop the frame. Null is also fine for CoTaskMemFree below.
    if (FAILED(OleRegGetUserType(CLSID_Spectrel2, USERCLASSTYPE_SHORT, &title))) title = nullptr;
    IUnknown* objects[] = {&Identity()};
    status = OleCreatePropertyFrame(parent ? parent : Window(), 0, 0, title, 1, objects, pages.cElems, pages.pElems,
                                    LOCALE_USER_DEFAULT, 0, nullptr);
    // The title and the page list are task memory owned by this method, freed after the frame
    // returns whether or not it succeeded.
    CoTaskMemFree(title);
    CoTaskMemFree(pages.pElems);
    return status;
}

HRESULT ControlEmbedding::AdviseAt(REFIID iid, IUnknown* sink, DWORD* cookie) {
    // This reference to the point is dropped on return; the connection itself lasts until the host
    // unadvises the cookie.
    ComPtr<IConnectionPoint> point;
    const HRESULT found = ConnectionPoints().FindConnectionPoint(iid, point.Put());
    return FAILED(found) ? found : point->Advise(sink, cookie);
}

}  // namespace spectrel2::windows
