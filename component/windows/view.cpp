/*
 * Shows the control's picture to a container, live or recorded. Draw and RecordPicture both end in
 * the control's OnDraw on a GDI surface, the first over the container's device context, the second
 * over a metafile context whose result GetData hands out. SetAdvise keeps a single sink, which
 * OnViewChange notifies. Services the control does not offer answer with a fixed failure status.
 */
#include "platform/windows/gdi/windows_api.hpp"

#include "component/windows/view.hpp"

#include <olectl.h>

#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"

namespace spectrel2::windows {

HRESULT ReadExtent(const Spectrel2& control, DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // The extent is in HIMETRIC units (0.01 mm), which is what IViewObject2 reports, so it is
    // copied unconverted.
    const platform::Size extent = control.Extent();
    *size = {extent.width, extent.height};
    return S_OK;
}

STDMETHODIMP ControlView::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                               BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    // GetViewStatus calls the view opaque, so the opaque aspect gets the same picture as the
    // content aspect.
    if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_OPAQUE) return DV_E_DVASPECT;
    if (!dc) return E_INVALIDARG;
    platform::Rect rect;
    if (bounds) {
        rect = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    } else {
        // Without bounds the picture takes the size of the control's position, moved to the
        // origin: a position of (10, 20, 110, 70) draws into (0, 0, 100, 50).
        const platform::Rect& position = ViewedControl().PositionRect();
        rect = {0, 0, position.Width(), position.Height()};
    }
    return Guarded([&] {
        auto surface = platform::gdi::GdiSurface::OnContext(dc);
        if (!surface) return E_FAIL;
        // The cast makes both returns of the lambda an HRESULT, since its deduced return type must
        // agree.
        return static_cast<HRESULT>(ViewedControl().OnDraw(*surface, rect));
    });
}

STDMETHODIMP ControlView::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** out) {
    // COM callers expect a null out pointer when a call fails, so that they do not free an unset
    // value.
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlView::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }

STDMETHODIMP ControlView::Unfreeze(DWORD) { return E_NOTIMPL; }

STDMETHODIMP ControlView::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // A new sink replaces the previous one, and a null sink ends the notifications.
    viewSink_ = ComPtr<IAdviseSink>(sink);
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

STDMETHODIMP ControlView::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) *sink = viewSink_.Copy();
    return S_OK;
}

STDMETHODIMP ControlView::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return ReadExtent(ViewedControl(), aspect, size);
}

STDMETHODIMP ControlView::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }

STDMETHODIMP ControlView::GetViewStatus(DWORD* status) {
    if (!status) return E_POINTER;
    // Every frame paints every pixel.
    *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}

// PtInRect counts the left and top edges as inside but not the right and bottom ones: for bounds
// (0, 0, 100, 50), the point (99, 49) hits and (100, 50) is outside.
STDMETHODIMP ControlView::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT at, LONG, DWORD* hit) {
    if (!bounds || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    *hit = PtInRect(bounds, at) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP ControlView::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT area, LONG, DWORD* hit) {
    if (!bounds || !area || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // IntersectRect needs somewhere to write the overlap, though only its result matters here.
    // Rectangles that merely share an edge do not overlap.
    RECT overlap;
    *hit = IntersectRect(&overlap, bounds, area) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP ControlView::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) {
    return E_NOTIMPL;
}

STDMETHODIMP ControlView::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_POINTER;
    // Asking QueryGetData first keeps the two methods agreed on what is supported, and a refused
    // request leaves the medium untouched.
    const HRESULT supported = QueryGetData(format);
    if (supported != S_OK) return supported;
    return Guarded([&] {
        HENHMETAFILE picture = RecordPicture();
        if (!picture) return E_FAIL;
        medium->tymed = TYMED_ENHMF;
        medium->hEnhMetaFile = picture;
        // With no release object, the metafile belongs to the receiver, whose ReleaseStgMedium
        // deletes it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    });
}

STDMETHODIMP ControlView::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP ControlView::QueryGetData(FORMATETC* format) {
    if (!format) return E_POINTER;
    if (format->cfFormat != CF_ENHMETAFILE) return DV_E_FORMATETC;
    // tymed is a set of bits, so a caller that accepts other media besides an enhanced metafile
    // still passes.
    if (!(format->tymed & TYMED_ENHMF)) return DV_E_TYMED;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    return S_OK;
}

STDMETHODIMP ControlView::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    // The target device is cleared even though the call fails, so the caller finds no unset
    // pointer there.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlView::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

STDMETHODIMP ControlView::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    // The formats come from the class's registry entries, not from QueryGetData, so a change to
    // the supported formats must be made in both places.
    return OleRegEnumFormatEtc(CLSID_Spectrel2, direction, out);
}

STDMETHODIMP ControlView::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }

STDMETHODIMP ControlView::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

STDMETHODIMP ControlView::EnumDAdvise(IEnumSTATDATA** out) {
    if (out) *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

HENHMETAFILE ControlView::RecordPicture() {
    Spectrel2& control = ViewedControl();
    const platform::Size extent = control.Extent();
    const int32_t ppi = control.PixelsPerInch();
    // Converts the extent to pixels for OnDraw: 2540 by 1270 HIMETRIC at 96 pixels per inch gives
    // 96 by 48. MulDiv rounds to the nearest pixel and keeps a 64-bit product, so large extents do
    // not overflow midway.
    const platform::Rect bounds{0, 0, MulDiv(extent.width, ppi, platform::kHimetricPerInch),
                                MulDiv(extent.height, ppi, platform::kHimetricPerInch)};
    // CreateEnhMetaFileW takes its frame in 0.01 mm units, so the extent goes in as it is, unlike
    // the pixel bounds above.
    const RECT frame{0, 0, extent.width, extent.height};
    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!recording) return nullptr;
    // The surface lives only as long as this statement, so it is gone before CloseEnhMetaFile ends
    // the context it draws on.
    if (auto surface = platform::gdi::GdiSurface::OnContext(recording)) control.OnDraw(*surface, bounds);
    return CloseEnhMetaFile(recording);
}

void ControlView::OnViewChange() {
    // An index of -1 stands for the whole view.
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

}  // namespace spectrel2::windows
