#pragma once

// The control embedded in a container: the client site, verbs, extent and
// advise of an OLE object (IOleObject), in-place activation in a window of its
// own (IOleInPlaceObjectWindowless, IOleInPlaceObject, IOleWindow,
// IOleInPlaceActiveObject), control services (IOleControl) and quick
// activation (IQuickActivate). User type, verbs and status bits come from the
// registration.

#include <ocidl.h>
#include <olectl.h>

#include <memory>

#include "control/spectrel2.hpp"
#include "platform/windows/com_ptr.hpp"
#include "platform/windows/ole_site.hpp"

namespace spectrel2::windows {

// The interfaces of the control object that embed it. The object answers
// IUnknown for them, names the control they embed and the interfaces of its
// own that embedding reaches: its view, its pages and its connection points.
class ControlEmbedding : public IOleObject,
                         public IOleInPlaceObjectWindowless,
                         public IOleInPlaceActiveObject,
                         public IOleControl,
                         public IQuickActivate {
public:
    // IOleObject.
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** out) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override;
    STDMETHODIMP Close(DWORD) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override;
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override;
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* out) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* out) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override;

    // IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless.
    STDMETHODIMP GetWindow(HWND* out) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override;
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override;
    // Always windowed: messages come to the control's own window.
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override;
    STDMETHODIMP GetDropTarget(IDropTarget** out) override;

    // IOleInPlaceActiveObject.
    STDMETHODIMP TranslateAccelerator(LPMSG) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL) override;
    STDMETHODIMP OnDocWindowActivate(BOOL) override;
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override;
    STDMETHODIMP EnableModeless(BOOL) override;

    // IOleControl. The freeze count is kept for the host; the events do not
    // consult it.
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(LPMSG) override;
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override;
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

    // IQuickActivate: the container hands its site, sinks and ambient
    // colours in one call and learns the control's status bits.
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
    STDMETHODIMP SetContentExtent(LPSIZEL size) override;
    STDMETHODIMP GetContentExtent(LPSIZEL size) override;

protected:
    ~ControlEmbedding() = default;
    virtual Spectrel2& EmbeddedControl() = 0;
    // The object's identity, as its property frame edits it.
    virtual IUnknown& Identity() = 0;
    virtual IViewObjectEx& View() = 0;
    virtual ISpecifyPropertyPages& Pages() = 0;
    virtual IConnectionPointContainer& ConnectionPoints() = 0;

    // The control's window; none while it is not in-place active.
    HWND Window();

private:
    // The container's own property frame when it shows one, else ours: the
    // object's pages, titled with the short user type name.
    HRESULT ShowProperties(HWND parent);
    // Connects `sink` at the object's connection point for `iid`.
    HRESULT AdviseAt(REFIID iid, IUnknown* sink, DWORD* cookie);

    std::unique_ptr<OleSite> site_;
    ComPtr<IOleAdviseHolder> adviseHolder_;
    LONG eventFreezes_ = 0;
};

}  // namespace spectrel2::windows
