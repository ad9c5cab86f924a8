#include "platform/windows/gdi/windows_api.hpp"

#include "component/windows/control_object.hpp"

#include <oleauto.h>
#include <olectl.h>

#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <span>

#include "component/windows/com_support.hpp"
#include "component/windows/connection_point_events.hpp"
#include "component/windows/connection_points.hpp"
#include "component/windows/module.hpp"
#include "component/windows/persistence.hpp"
#include "component/windows/property_forwarders.hpp"
#include "spectrel2_property_accessors.hpp"
#include "component/windows/sample_array.hpp"
#include "component/windows/tick_relay.hpp"
#include "component/windows/type_library.hpp"
#include "control/spectrel2.hpp"
#include "platform/windows/font_bridge.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "platform/windows/ole_site.hpp"
#include "platform/windows/window/control_window.hpp"
#include "platform/windows/window/windows_thread.hpp"

namespace spectrel2::windows {
namespace {

// The safety options the control supports for every interface it answers.
constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

class ControlObject final : public PropertyAccessors<ControlObject>,
                            public IConnectionPointContainer,
                            public IProvideClassInfo2,
                            public IObjectSafety,
                            public IOleObject,
                            public IOleInPlaceObjectWindowless,
                            public IOleInPlaceActiveObject,
                            public IViewObjectEx,
                            public IOleControl,
                            public IQuickActivate,
                            public IDataObject,
                            public ControlPersistence,
                            private platform::AdviseSink {
public:
    // The query table, in lookup order.
    static std::span<const InterfaceEntry<ControlObject>> Interfaces();

    explicit ControlObject(IUnknown* outer)
        : inner_(*this),
          outer_(outer ? outer : &inner_),
          control_(platform::MakeRef<Spectrel2>()),
          events_(*this, DIID__ISpectrel2Events),
          propertyNotices_(*this, IID_IPropertyNotifySink) {
        // The mouse events reach the hosts' sinks through the connection point.
        eventsConnection_ = control_->ConnectEventSink(platform::MakeRef<ConnectionPointEvents>(events_));
        if (eventsConnection_ == input::kNoConnection) throw std::bad_alloc();
        // Drawn with the system's graphics interface, ticked through this
        // thread's message queue, always in a window of its own.
        control_->SetMemorySurfaceMaker(&platform::gdi::CreateMemorySurface);
        control_->SetControlThread(platform::windows::WindowsThread::OfCurrentThread());
        // The refresh thread ticks through this object's interface,
        // marshalled to its apartment by way of the relay.
        tickRelay_ = MakeTickRelay(*this);
        if (!tickRelay_) throw std::bad_alloc();
        control_->SetTickChannelMaker([this] { return MarshalTickRelay(*tickRelay_.Get()); });
        control_->SetWindowOnly(true);
        control_->SetAdviseSink(this);
    }
    // The refresh thread holds the inner control, not this object: a host
    // that lets go of an active control stops its thread and closes its
    // window here, telling the site, rather than leave both running unowned.
    ~ControlObject() {
        // A tick still in flight while the thread stops finds no object.
        DetachTickRelay(*tickRelay_.Get());
        control_->DisconnectEventSink(eventsConnection_);
        control_->SetAdviseSink(nullptr);
        control_->InPlaceDeactivate();
        control_->SetClientSite(nullptr);
    }

    IUnknown& Inner() { return inner_; }

    // IUnknown: everything goes to the identity (the outer object when aggregated).
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    // IDispatch, through the type library's description of ISpectrel2.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        *out = info.Copy();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        // The system's resolution reads both arrays unchecked.
        if (!names || !ids) return E_INVALIDARG;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        return info->GetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (parameters && !HoldsItsArrays(*parameters)) return E_INVALIDARG;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        if (parameters && !FitsParameterCount(*info.Get(), id, flags, *parameters)) return DISP_E_BADPARAMCOUNT;
        return info->Invoke(static_cast<ISpectrel2*>(this), id, flags, parameters, result, exception, argumentError);
    }

    // ISpectrel2's methods.
    STDMETHODIMP _OnTimer() override { return Call(&Spectrel2::_OnTimer); }
    STDMETHODIMP SetFormatArray(::FrequencyConstants frequency, ::ChannelsConstants channels) override {
        return Call(&Spectrel2::SetFormatArray, frequency, channels);
    }
    STDMETHODIMP SendArray(SAFEARRAY** samples) override;

    // ISpectrel2's property accessors (made from the property table), by row.
    template <PropertyName name, class Out>
    HRESULT GetProperty(Out* out) {
        if constexpr (kPropertyTable[name.Row()].kind == PropertyKind::Font) {
            return GetFont<name>(out);
        } else {
            return GetRow<name>(*control_, out);
        }
    }
    template <PropertyName name, class In>
    HRESULT PutProperty(In value) {
        return PutRow<name>(*control_, value);
    }
    template <PropertyName name>
    HRESULT PutRefProperty(IFontDisp* font);

    // IConnectionPointContainer.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Guarded([&] {
            return EnumerateConnectionPoints(
                {ComPtr<IConnectionPoint>(&events_), ComPtr<IConnectionPoint>(&propertyNotices_)}, out);
        });
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (ConnectionPoint* point : {&events_, &propertyNotices_}) {
            if (IsEqualIID(iid, point->Interface())) {
                point->AddRef();
                *out = point;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // IProvideClassInfo2.
    STDMETHODIMP GetClassInfo(ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const ComPtr<ITypeInfo> info = ComponentTypeInfo(CLSID_Spectrel2);
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        *out = info.Copy();
        return S_OK;
    }
    STDMETHODIMP GetGUID(DWORD kind, GUID* out) override {
        if (!out) return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
            *out = GUID_NULL;
            return E_INVALIDARG;
        }
        *out = DIID__ISpectrel2Events;
        return S_OK;
    }

    // IObjectSafety: one set of enabled options, for every interface answered.
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override {
        if (!supported || !enabled) return E_POINTER;
        *supported = *enabled = 0;
        if (!Answers(iid)) return E_NOINTERFACE;
        *supported = kSafetyOptions;
        *enabled = safety_;
        return S_OK;
    }
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
        if (!Answers(iid)) return E_NOINTERFACE;
        if (mask & ~kSafetyOptions) return E_FAIL;
        safety_ = (safety_ & ~mask) | (enabled & mask);
        return S_OK;
    }

    // IOleObject.
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        return Guarded([&] {
            control_->SetClientSite(nullptr);
            site_ = site ? std::make_unique<OleSite>(site) : nullptr;
            control_->SetClientSite(site_.get());
            return S_OK;
        });
    }
    STDMETHODIMP GetClientSite(IOleClientSite** out) override {
        if (!out) return E_POINTER;
        *out = site_ ? ComPtr<IOleClientSite>(site_->ClientSite()).Copy() : nullptr;
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override {
        return Guarded([&] {
            if (control_->IsInPlaceActive()) control_->InPlaceDeactivate();
            if (adviseHolder_) adviseHolder_->SendOnClose();
            return S_OK;
        });
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) override {
        return Guarded([&]() -> HRESULT {
            if (!site_ && activeSite) SetClientSite(activeSite);
            // A designer's double click opens the properties.
            if (verb == OLEIVERB_PRIMARY && site_ && site_->UserMode() == platform::AmbientMode::Design) {
                verb = OLEIVERB_PROPERTIES;
            }
            switch (verb) {
                case OLEIVERB_PROPERTIES:
                    return ShowProperties(parent);
                case OLEIVERB_HIDE:
                    if (HWND window = Window()) ShowWindow(window, SW_HIDE);
                    return S_OK;
                case OLEIVERB_DISCARDUNDOSTATE:
                    return S_OK;
                case OLEIVERB_OPEN:
                    return OLEOBJ_S_INVALIDVERB;
                default:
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
            const HRESULT status = control_->InPlaceActivate(verb < 0 ? verb : platform::verb::UIActivate, rect);
            if (SUCCEEDED(status)) {
                if (HWND window = Window()) ShowWindow(window, SW_SHOWNA);
            }
            return status;
        });
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** out) override { return OleRegEnumVerbs(CLSID_Spectrel2, out); }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = CLSID_Spectrel2;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* out) override {
        return OleRegGetUserType(CLSID_Spectrel2, form, out);
    }
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override {
        if (!size) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return Guarded([&] {
            control_->SetExtent({size->cx, size->cy});
            return S_OK;
        });
    }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override {
        if (!size) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return E_FAIL;
        const platform::Size extent = control_->Extent();
        *size = {extent.width, extent.height};
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override {
        if (!adviseHolder_ && FAILED(CreateOleAdviseHolder(adviseHolder_.Put()))) return E_OUTOFMEMORY;
        return adviseHolder_->Advise(sink, cookie);
    }
    STDMETHODIMP Unadvise(DWORD cookie) override {
        return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
    }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return adviseHolder_ ? adviseHolder_->EnumAdvise(out) : E_FAIL;
    }
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override {
        return OleRegGetMiscStatus(CLSID_Spectrel2, aspect, status);
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless.
    STDMETHODIMP GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = Window();
        return *out ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override {
        return Guarded([&] { return static_cast<HRESULT>(control_->InPlaceDeactivate()); });
    }
    STDMETHODIMP UIDeactivate() override {
        return Guarded([&] { return static_cast<HRESULT>(control_->UIDeactivate()); });
    }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override {
        if (!position || !clip) return E_POINTER;
        return Guarded([&] {
            control_->SetObjectRects({position->left, position->top, position->right, position->bottom},
                                     {clip->left, clip->top, clip->right, clip->bottom});
            return S_OK;
        });
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    // Always windowed: messages come to the control's own window.
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override {
        if (result) *result = 0;
        return S_FALSE;
    }
    STDMETHODIMP GetDropTarget(IDropTarget** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

    // IOleInPlaceActiveObject.
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IViewObject, IViewObject2, IViewObjectEx: the whole picture into a
    // host's device context (screen, memory or metafile) within its bounds.
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
        if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_OPAQUE) return DV_E_DVASPECT;
        if (!dc) return E_INVALIDARG;
        platform::Rect rect;
        if (bounds) {
            rect = {bounds->left, bounds->top, bounds->right, bounds->bottom};
        } else {
            const platform::Rect& position = control_->PositionRect();
            rect = {0, 0, position.Width(), position.Height()};
        }
        return Guarded([&] {
            auto surface = platform::gdi::GdiSurface::OnContext(dc);
            if (!surface) return E_FAIL;
            return static_cast<HRESULT>(control_->OnDraw(*surface, rect));
        });
    }
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override {
        viewSink_ = ComPtr<IAdviseSink>(sink);
        viewAspects_ = aspects;
        viewFlags_ = flags;
        return S_OK;
    }
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override {
        if (aspects) *aspects = viewAspects_;
        if (flags) *flags = viewFlags_;
        if (sink) *sink = viewSink_.Copy();
        return S_OK;
    }
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
        return GetExtent(aspect, size);
    }
    STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* status) override {
        if (!status) return E_POINTER;
        // Every frame paints every pixel.
        *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
        return S_OK;
    }
    STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT at, LONG, DWORD* hit) override {
        if (!bounds || !hit) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return E_FAIL;
        *hit = PtInRect(bounds, at) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT area, LONG, DWORD* hit) override {
        if (!bounds || !area || !hit) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return E_FAIL;
        RECT overlap;
        *hit = IntersectRect(&overlap, bounds, area) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override {
        return E_NOTIMPL;
    }

    // IOleControl. The freeze count is kept for the host; the events do not
    // consult it.
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override {
        if (!info) return E_POINTER;
        info->hAccel = nullptr;
        info->cAccel = 0;
        info->dwFlags = 0;
        return S_OK;
    }
    STDMETHODIMP OnMnemonic(LPMSG) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL freeze) override {
        if (freeze) {
            ++eventFreezes_;
        } else if (eventFreezes_ > 0) {
            --eventFreezes_;
        }
        return S_OK;
    }

    // IQuickActivate: the container hands its site, sinks and ambient
    // colours in one call and learns the control's status bits.
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override {
        return Guarded([&]() -> HRESULT {
            if (!container || !control) return E_POINTER;
            // Older hosts pass shorter containers; the site and sinks come first in all of them.
            constexpr ULONG kSinksEnd = offsetof(QACONTAINER, pUnkEventSink) + sizeof(IUnknown*);
            if (container->cbSize < kSinksEnd || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
            if (container->pClientSite) {
                const HRESULT status = SetClientSite(container->pClientSite);
                if (FAILED(status)) return status;
            }
            if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
            const ULONG size = control->cbSize;
            *control = QACONTROL{};
            control->cbSize = size;
            OleRegGetMiscStatus(CLSID_Spectrel2, DVASPECT_CONTENT, &control->dwMiscStatus);
            GetViewStatus(&control->dwViewStatus);
            if (container->pUnkEventSink) events_.Advise(container->pUnkEventSink, &control->dwEventCookie);
            if (container->pPropertyNotifySink) {
                propertyNotices_.Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
            }
            return S_OK;
        });
    }
    STDMETHODIMP SetContentExtent(LPSIZEL size) override { return SetExtent(DVASPECT_CONTENT, size); }
    STDMETHODIMP GetContentExtent(LPSIZEL size) override { return GetExtent(DVASPECT_CONTENT, size); }

    // IDataObject: the picture as an enhanced metafile, of the control's size.
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        const HRESULT supported = QueryGetData(format);
        if (supported != S_OK) return supported;
        return Guarded([&] {
            HENHMETAFILE picture = RecordPicture();
            if (!picture) return E_FAIL;
            medium->tymed = TYMED_ENHMF;
            medium->hEnhMetaFile = picture;
            medium->pUnkForRelease = nullptr;
            return S_OK;
        });
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        if (format->cfFormat != CF_ENHMETAFILE) return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_ENHMF)) return DV_E_TYMED;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return S_OK;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        return OleRegEnumFormatEtc(CLSID_Spectrel2, direction, out);
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** out) override {
        if (out) *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    // The inner identity: the control's own count and query table.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ControlObject& owner) : owner_(owner) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            if (out && IsEqualIID(iid, IID_IUnknown)) {
                AddRef();
                *out = this;
                return S_OK;
            }
            return QueryTable<ControlObject>(owner_, Interfaces(), iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return count_.Increment(); }
        STDMETHODIMP_(ULONG) Release() override {
            const ULONG remaining = count_.Decrement();
            if (remaining == 0) delete &owner_;
            return remaining;
        }

    private:
        ControlObject& owner_;
        RefCount count_;
    };

    // The portable control's accessors and methods, each guarded: no
    // exception leaves the component. So is every embedding member that
    // runs the control's or the host's code; those that only answer from
    // stored state or pass a call on to the system's or another guarded
    // member are not.
    template <class... Parameters, class... Arguments>
    HRESULT Call(platform::Status (Spectrel2::*member)(Parameters...), Arguments... arguments) {
        return Guarded([&] { return (control_.Get()->*member)(arguments...); });
    }

    // A font property's get: a new standard font object describing it.
    template <PropertyName name>
    HRESULT GetFont(IFontDisp** out);

    bool Answers(REFIID iid) {
        ComPtr<IUnknown> unknown;
        return SUCCEEDED(inner_.QueryInterface(iid, unknown.PutVoid()));
    }

    ComPtr<ITypeInfo> InterfaceInfo() {
        if (!interfaceInfo_) interfaceInfo_ = ComponentTypeInfo(IID_ISpectrel2);
        return interfaceInfo_;
    }

    // The container's own property frame when it shows one, else ours: the
    // property table's pages, titled with the short user type name.
    HRESULT ShowProperties(HWND parent) {
        if (site_ && site_->ShowPropertyFrame()) return S_OK;
        CAUUID pages{};
        HRESULT status = GetPages(&pages);
        if (FAILED(status)) return status;
        LPOLESTR title = nullptr;
        if (FAILED(OleRegGetUserType(CLSID_Spectrel2, USERCLASSTYPE_SHORT, &title))) title = nullptr;
        IUnknown* objects[] = {static_cast<ISpectrel2*>(this)};
        status = OleCreatePropertyFrame(parent ? parent : Window(), 0, 0, title, 1, objects, pages.cElems,
                                        pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
        CoTaskMemFree(title);
        CoTaskMemFree(pages.pElems);
        return status;
    }

    HWND Window() const {
        auto* window = static_cast<platform::windows::ControlWindow*>(control_->GetWindow());
        return window ? window->Handle() : nullptr;
    }

    // The control's picture at its extent, recorded in an enhanced metafile.
    HENHMETAFILE RecordPicture() {
        const platform::Size extent = control_->Extent();
        const int32_t ppi = control_->PixelsPerInch();
        const platform::Rect bounds{0, 0, MulDiv(extent.width, ppi, platform::kHimetricPerInch),
                                    MulDiv(extent.height, ppi, platform::kHimetricPerInch)};
        const RECT frame{0, 0, extent.width, extent.height};
        HDC recording = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        if (!recording) return nullptr;
        if (auto surface = platform::gdi::GdiSurface::OnContext(recording)) control_->OnDraw(*surface, bounds);
        return CloseEnhMetaFile(recording);
    }

    // The portable framework's view change while the control is not active.
    void OnViewChange() override {
        if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
    }

    Spectrel2& PersistedControl() override { return *control_; }

    InnerUnknown inner_;
    IUnknown* const outer_;
    ModuleLock moduleLock_;
    ComPtr<ISpectrel2> tickRelay_;  // what the refresh thread's proxy holds
    platform::RefPtr<Spectrel2> control_;
    ConnectionPoint events_;
    ConnectionPoint propertyNotices_;
    input::Connection eventsConnection_ = input::kNoConnection;
    ComPtr<ITypeInfo> interfaceInfo_;
    DWORD safety_ = 0;
    // Embedding.
    std::unique_ptr<OleSite> site_;
    ComPtr<IOleAdviseHolder> adviseHolder_;
    ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0;
    DWORD viewFlags_ = 0;
    LONG eventFreezes_ = 0;
};

std::span<const InterfaceEntry<ControlObject>> ControlObject::Interfaces() {
    static const InterfaceEntry<ControlObject> kInterfaces[] = {
        Entry<ControlObject, ISpectrel2>(),
        EntryThrough<ControlObject, IDispatch, ISpectrel2>(),
        Entry<ControlObject, IViewObjectEx>(),
        EntryThrough<ControlObject, IViewObject2, IViewObjectEx>(),
        EntryThrough<ControlObject, IViewObject, IViewObjectEx>(),
        Entry<ControlObject, IOleInPlaceObjectWindowless>(),
        EntryThrough<ControlObject, IOleInPlaceObject, IOleInPlaceObjectWindowless>(),
        EntryThrough<ControlObject, IOleWindow, IOleInPlaceObjectWindowless>(),
        Entry<ControlObject, IOleInPlaceActiveObject>(),
        Entry<ControlObject, IOleControl>(),
        Entry<ControlObject, IOleObject>(),
        Entry<ControlObject, IPersistStreamInit>(),
        EntryThrough<ControlObject, IPersist, IPersistStreamInit>(),
        Entry<ControlObject, IConnectionPointContainer>(),
        Entry<ControlObject, ISpecifyPropertyPages>(),
        Entry<ControlObject, IQuickActivate>(),
        Entry<ControlObject, IPersistStorage>(),
        Entry<ControlObject, IDataObject>(),
        EntryThrough<ControlObject, IProvideClassInfo, IProvideClassInfo2>(),
        Entry<ControlObject, IProvideClassInfo2>(),
        Entry<ControlObject, IObjectSafety>(),
    };
    return kInterfaces;
}

STDMETHODIMP ControlObject::SendArray(SAFEARRAY** samples) {
    // An array that holds no block of samples counts as a missing block.
    const std::optional<SampleArray> block = SamplesOf(samples ? *samples : nullptr);
    return Guarded([&] { return control_->SendArray(block ? &*block : nullptr); });
}

template <PropertyName name>
HRESULT ControlObject::GetFont(IFontDisp** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        platform::RefPtr<platform::FontObject> font;
        const platform::Status status = control_->Get<name>(&font);
        if (FAILED(status) || !font) return status;
        return CreateStandardFont(font->Description(), out);
    });
}

template <PropertyName name>
HRESULT ControlObject::PutRefProperty(IFontDisp* font) {
    if (!font) return Call(&Spectrel2::Put<name>, nullptr);
    const ComPtr<IFont> standard = ComPtr<IFontDisp>(font).As<IFont>();
    // An object that is no standard font leaves the font as it was.
    if (!standard) return S_OK;
    return Guarded([&] { return control_->Put<name>(StandardFontObject(*standard.Get()).Get()); });
}

}  // namespace

HRESULT CreateControl(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    // Construction allocates the control and its buffers.
    ControlObject* object = NewComObject<ControlObject>(outer);
    if (!object) return E_OUTOFMEMORY;
    // The inner identity holds the object while it is asked; a failed
    // question releases the last reference, which destroys it.
    IUnknown& inner = object->Inner();
    inner.AddRef();
    const HRESULT status = inner.QueryInterface(iid, out);
    inner.Release();
    return status;
}

}  // namespace spectrel2::windows
