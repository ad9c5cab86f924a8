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
#include "component/windows/connection_point_container.hpp"
#include "component/windows/embedding.hpp"
#include "component/windows/module_lock.hpp"
#include "component/windows/persistence.hpp"
#include "component/windows/property_forwarders.hpp"
#include "spectrel2_property_accessors.hpp"
#include "component/windows/sample_array.hpp"
#include "component/windows/tick_relay.hpp"
#include "component/windows/type_library.hpp"
#include "component/windows/view.hpp"
#include "control/spectrel2.hpp"
#include "platform/windows/font_bridge.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "platform/windows/window/windows_thread.hpp"

namespace spectrel2::windows {
namespace {

// The safety options the control supports for every interface it answers.
constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// The control's own interfaces are here; those of embedding, its view, its
// saved set and its connection points have classes of their own.
class ControlObject final : public PropertyAccessors<ControlObject>,
                            public IProvideClassInfo2,
                            public IObjectSafety,
                            public ControlConnectionPoints,
                            public ControlEmbedding,
                            public ControlView,
                            public ControlPersistence {
public:
    // The query table, in lookup order.
    static std::span<const InterfaceEntry<ControlObject>> Interfaces();

    explicit ControlObject(IUnknown* outer)
        : inner_(*this),
          outer_(outer ? outer : &inner_),
          control_(platform::MakeRef<Spectrel2>()) {
        // The mouse events reach the hosts' sinks through the connection point.
        eventsConnection_ = control_->ConnectEventSink(platform::MakeRef<ConnectionPointEvents>(Events()));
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
        control_->SetAdviseSink(&ViewChanges());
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

    // The identity that does not delegate to an outer object. CreateControl puts its first
    // question to it, and an aggregating host keeps it to own the control.
    IUnknown& Inner() { return inner_; }

    // IUnknown: everything goes to the identity (the outer object when aggregated).
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    // Without an outer object this lands in inner_, whose last release deletes the control. Under
    // aggregation the count is the outer object's, and inner_ counts only the references to
    // itself.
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
        // This kind asks for the default event interface. The answer is the one events_ was made
        // with, so a host can take it straight to FindConnectionPoint.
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
        // An interface that the control does not answer has no options, and both results stay 0.
        if (!Answers(iid)) return E_NOINTERFACE;
        *supported = kSafetyOptions;
        *enabled = safety_;
        return S_OK;
    }
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
        if (!Answers(iid)) return E_NOINTERFACE;
        // One unsupported bit in the mask refuses the whole call, and the stored options stay as
        // they were.
        if (mask & ~kSafetyOptions) return E_FAIL;
        // Only the bits in `mask` change, each to its value in `enabled`. With the caller option
        // as 1 and the data option as 2, stored options of 1 with mask 2 and enabled 2 become 3;
        // mask 1 with enabled 0 then leaves 2.
        safety_ = (safety_ & ~mask) | (enabled & mask);
        return S_OK;
    }

private:
    // The inner identity: the control's own count and query table.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ControlObject& owner) : owner_(owner) {}

        // IUnknown is answered with this object and not with the table's first row. Under
        // aggregation that row's own QueryInterface goes to the outer object, which would then
        // have no pointer left to the control itself. For any other interface the table's AddRef
        // goes through the control's delegating members, so the reference counts on the outer
        // object if there is one.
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
            // This object is a member of the one being deleted, so nothing of it may be touched
            // afterwards; the count to return is already in a local.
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
        // The arguments have a parameter pack of their own, so the types of the COM interface may
        // differ from those of the control's member as long as they convert implicitly.
        return Guarded([&] { return (control_.Get()->*member)(arguments...); });
    }

    // A font property's get: a new standard font object describing it.
    template <PropertyName name>
    HRESULT GetFont(IFontDisp** out);

    // Asks the inner identity, so an interface that only the outer object offers does not count.
    // The reference gained by a successful query is given back when `unknown` goes out of scope.
    bool Answers(REFIID iid) {
        ComPtr<IUnknown> unknown;
        return SUCCEEDED(inner_.QueryInterface(iid, unknown.PutVoid()));
    }

    ComPtr<ITypeInfo> InterfaceInfo() {
        // Loaded on first use and then kept. A failed load leaves the pointer null, so the next
        // call tries again; callers have to check for null.
        if (!interfaceInfo_) interfaceInfo_ = ComponentTypeInfo(IID_ISpectrel2);
        return interfaceInfo_;
    }

    // What the interfaces of their own reach.
    Spectrel2& PersistedControl() override { return *control_; }
    Spectrel2& EmbeddedControl() override { return *control_; }
    Spectrel2& ViewedControl() override { return *control_; }
    IUnknown& Identity() override { return *static_cast<ISpectrel2*>(this); }
    IViewObjectEx& View() override { return *this; }
    ISpecifyPropertyPages& Pages() override { return *this; }
    IConnectionPointContainer& ConnectionPoints() override { return *this; }

    InnerUnknown inner_;
    IUnknown* const outer_;
    ModuleLock moduleLock_;
    ComPtr<ISpectrel2> tickRelay_;  // what the refresh thread's proxy holds
    platform::RefPtr<Spectrel2> control_;
    input::Connection eventsConnection_ = input::kNoConnection;
    ComPtr<ITypeInfo> interfaceInfo_;
    DWORD safety_ = 0;
};

// An interface has to be listed here to be answered; deriving from it is not enough. EntryThrough
// names the base to go through where an interface is inherited: IPersist, for one, comes with both
// IPersistStreamInit and IPersistStorage, and a direct cast to it would be ambiguous.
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
    // The control gets a pointer to the local block, which is valid only while this call runs.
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
    // An aggregating object has to receive the inner identity, since any other interface would
    // pass its questions straight back to the outer object. COM therefore allows only IUnknown in
    // this case.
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
