#pragma once

// The control's picture for its container: drawn into the container's
// device context (IViewObjectEx, IViewObject2, IViewObject) with its view
// changes told to the container's sink, and recorded as an enhanced metafile
// for data transfer (IDataObject).

#include <ocidl.h>

#include "control/spectrel2.hpp"
#include "platform/control_framework.hpp"
#include "platform/windows/com_ptr.hpp"

namespace spectrel2::windows {

// The control's extent for `aspect` (the content aspect only).
HRESULT ReadExtent(const Spectrel2& control, DWORD aspect, SIZEL* size);

// The interfaces of the control object that show its picture. The object
// answers IUnknown for them, names the control they show, and hands the
// control's view changes (while it is not active) to ViewChanges().
class ControlView : public IViewObjectEx, public IDataObject, private platform::AdviseSink {
public:
    // IViewObject, IViewObject2, IViewObjectEx: the whole picture into a
    // host's device context (screen, memory or metafile) within its bounds.
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** out) override;
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override;
    STDMETHODIMP Unfreeze(DWORD) override;
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override;
    STDMETHODIMP GetRect(DWORD, LPRECTL) override;
    STDMETHODIMP GetViewStatus(DWORD* status) override;
    STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT at, LONG, DWORD* hit) override;
    STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT area, LONG, DWORD* hit) override;
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override;

    // IDataObject: the picture as an enhanced metafile, of the control's size.
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override;
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
    STDMETHODIMP DUnadvise(DWORD) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** out) override;

protected:
    ~ControlView() = default;
    virtual Spectrel2& ViewedControl() = 0;
    platform::AdviseSink& ViewChanges() { return *this; }

private:
    // The control's picture at its extent, recorded in an enhanced metafile.
    HENHMETAFILE RecordPicture();
    // The portable framework's view change while the control is not active.
    void OnViewChange() override;

    ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0;
    DWORD viewFlags_ = 0;
};

}  // namespace spectrel2::windows
