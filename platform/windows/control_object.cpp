/*
 * Wraps the portable Spectrel2 control in a COM object that hosts can create, script, aggregate
 * and listen to. CreateControl builds the object and asks its inner identity for the first
 * interface; from then on the references on its other interfaces go through outer_, which is
 * either that inner identity or the aggregating object. Property and method calls pass through Get
 * and Call to control_ inside a guard, and late-bound calls reach the same methods through the
 * type library. In the other direction, the control's mouse events go through an event sink to the
 * events_ connection point and on to the hosts' sinks.
 */
#include "platform/windows/control_object.hpp"

#include <oleauto.h>

#include <new>
#include <optional>
#include <span>

#include "control/spectrel2.hpp"
#include "platform/windows/com_support.hpp"
#include "platform/windows/connection_point_events.hpp"
#include "platform/windows/connection_points.hpp"
#include "platform/windows/font_bridge.hpp"
#include "platform/windows/module.hpp"
#include "platform/windows/sample_array.hpp"
#include "platform/windows/type_library.hpp"

namespace spectrel2::windows {
namespace {

// The safety options the control supports for every interface it answers.
constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// Each base brings its own IUnknown part, and the single QueryInterface, AddRef and Release below
// override them all. They hold no count themselves; the count that decides the object's lifetime
// is in inner_.
class ControlObject final : public ISpectrel2,
                            public IConnectionPointContainer,
                            public IProvideClassInfo2,
                            public IObjectSafety {
public:
    // The query table, in lookup order.
    static std::span<const InterfaceEntry<ControlObject>> Interfaces();

    // Without an outer object the control is its own identity, so the delegating methods end at
    // inner_. The outer pointer is stored without AddRef: the outer object owns this one, and a
    // counted reference back would keep both alive forever.
    explicit ControlObject(IUnknown* outer)
        : inner_(*this),
          outer_(outer ? outer : &inner_),
          control_(platform::MakeRef<Spectrel2>()),
          events_(*this, DIID__ISpectrel2Events),
          propertyNotices_(*this, IID_IPropertyNotifySink) {
        // The mouse events reach the hosts' sinks through the connection point.
        eventsConnection_ = control_->ConnectEventSink(platform::MakeRef<ConnectionPointEvents>(events_));
        // The constructor has no status to return, so a refused connection is reported as an
        // exception. The destructor does not run in that case, but the members built so far are
        // destroyed.
        if (eventsConnection_ == input::kNoConnection) throw std::bad_alloc();
    }
    // The sink was built on events_, which dies with this object, whereas the control is counted
    // separately. Disconnecting first keeps a later event from reaching a destroyed connection
    // point.
    ~ControlObject() { control_->DisconnectEventSink(eventsConnection_); }

    // The identity that does not delegate. An aggregating object needs this one to control the
    // lifetime; AddRef on the control itself would only come back to the outer object.
    IUnknown& Inner() { return inner_; }

    // IUnknown: everything goes to the identity (the outer object when aggregated).
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return outer_->QueryInterface(iid, out); }
    // The connection points count through here too, since they use this object as their container.
    // Under aggregation a held connection point therefore keeps the outer object alive.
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
        // GetTypeInfoCount reports one description, so 0 is the sole valid index.
        if (index != 0) return DISP_E_BADINDEX;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        *out = info.Copy();
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        // The interface argument is reserved in IDispatch and has to be IID_NULL; Invoke makes the
        // same test. The locale is ignored, as names come from a single type description.
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        return info->GetIDsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const ComPtr<ITypeInfo> info = InterfaceInfo();
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        // Tested before the type library's Invoke gets the call, so a wrong number of arguments
        // does not reach the member. A null `parameters` skips the test.
        if (parameters && !FitsParameterCount(*info.Get(), id, flags, *parameters)) return DISP_E_BADPARAMCOUNT;
        // The type library calls through the function table of the interface it describes and
        // receives the object as an untyped pointer, so it has to be given the ISpectrel2 part
        // explicitly.
        return info->Invoke(static_cast<ISpectrel2*>(this), id, flags, parameters, result, exception, argumentError);
    }

    // ISpectrel2, in slot order.
    STDMETHODIMP _OnTimer() override { return Call(&Spectrel2::_OnTimer); }
    STDMETHODIMP SetFormatArray(::FrequencyConstants frequency, ::ChannelsConstants channels) override {
        return Call(&Spectrel2::SetFormatArray, frequency, channels);
    }
    STDMETHODIMP SendArray(SAFEARRAY** samples) override;
    // From here on most properties are a Get and Call pair naming the portable member of the same
    // name. A new property needs its place in the interface's slot order as well, because callers
    // bound early go by slot.
    STDMETHODIMP get_BackColor(OLE_COLOR* out) override { return Get(&Spectrel2::get_BackColor, out); }
    STDMETHODIMP put_BackColor(OLE_COLOR value) override { return Call(&Spectrel2::put_BackColor, value); }
    STDMETHODIMP get_GridColor(OLE_COLOR* out) override { return Get(&Spectrel2::get_GridColor, out); }
    STDMETHODIMP put_GridColor(OLE_COLOR value) override { return Call(&Spectrel2::put_GridColor, value); }
    STDMETHODIMP get_ScaleColor(OLE_COLOR* out) override { return Get(&Spectrel2::get_ScaleColor, out); }
    STDMETHODIMP put_ScaleColor(OLE_COLOR value) override { return Call(&Spectrel2::put_ScaleColor, value); }
    STDMETHODIMP get_TextColor(OLE_COLOR* out) override { return Get(&Spectrel2::get_TextColor, out); }
    STDMETHODIMP put_TextColor(OLE_COLOR value) override { return Call(&Spectrel2::put_TextColor, value); }
    STDMETHODIMP get_LineColorLeft(OLE_COLOR* out) override { return Get(&Spectrel2::get_LineColorLeft, out); }
    STDMETHODIMP put_LineColorLeft(OLE_COLOR value) override { return Call(&Spectrel2::put_LineColorLeft, value); }
    STDMETHODIMP get_LineColorRight(OLE_COLOR* out) override { return Get(&Spectrel2::get_LineColorRight, out); }
    STDMETHODIMP put_LineColorRight(OLE_COLOR value) override { return Call(&Spectrel2::put_LineColorRight, value); }
    STDMETHODIMP get_BorderColor(OLE_COLOR* out) override { return Get(&Spectrel2::get_BorderColor, out); }
    STDMETHODIMP put_BorderColor(OLE_COLOR value) override { return Call(&Spectrel2::put_BorderColor, value); }
    STDMETHODIMP get_VisType(::VisTypeConstants* out) override { return Get(&Spectrel2::get_VisType, out); }
    STDMETHODIMP put_VisType(::VisTypeConstants value) override { return Call(&Spectrel2::put_VisType, value); }
    STDMETHODIMP get_GridVisible(VARIANT_BOOL* out) override { return Get(&Spectrel2::get_GridVisible, out); }
    STDMETHODIMP put_GridVisible(VARIANT_BOOL value) override { return Call(&Spectrel2::put_GridVisible, value); }
    STDMETHODIMP get_ScaleXVisible(VARIANT_BOOL* out) override { return Get(&Spectrel2::get_ScaleXVisible, out); }
    STDMETHODIMP put_ScaleXVisible(VARIANT_BOOL value) override { return Call(&Spectrel2::put_ScaleXVisible, value); }
    STDMETHODIMP get_ScaleYVisible(VARIANT_BOOL* out) override { return Get(&Spectrel2::get_ScaleYVisible, out); }
    STDMETHODIMP put_ScaleYVisible(VARIANT_BOOL value) override { return Call(&Spectrel2::put_ScaleYVisible, value); }
    STDMETHODIMP get_BorderStyle(::BorderTypeConstants* out) override { return Get(&Spectrel2::get_BorderStyle, out); }
    STDMETHODIMP put_BorderStyle(::BorderTypeConstants value) override { return Call(&Spectrel2::put_BorderStyle, value); }
    STDMETHODIMP get_ScaleFont(IFontDisp** out) override;
    STDMETHODIMP putref_ScaleFont(IFontDisp* font) override;
    STDMETHODIMP get_ArrayFrequency(LONG* out) override { return Get(&Spectrel2::get_ArrayFrequency, out); }
    STDMETHODIMP get_WindowArraySize(LONG* out) override { return Get(&Spectrel2::get_WindowArraySize, out); }
    STDMETHODIMP put_WindowArraySize(LONG value) override { return Call(&Spectrel2::put_WindowArraySize, value); }
    STDMETHODIMP get_GridYMin(LONG* out) override { return Get(&Spectrel2::get_GridYMin, out); }
    STDMETHODIMP put_GridYMin(LONG value) override { return Call(&Spectrel2::put_GridYMin, value); }
    STDMETHODIMP get_GridYMax(LONG* out) override { return Get(&Spectrel2::get_GridYMax, out); }
    STDMETHODIMP put_GridYMax(LONG value) override { return Call(&Spectrel2::put_GridYMax, value); }
    STDMETHODIMP get_ArrayChannels(::ChannelsConstants* out) override { return Get(&Spectrel2::get_ArrayChannels, out); }
    STDMETHODIMP get_WindowFFTType(::FFTWindowEnum* out) override { return Get(&Spectrel2::get_WindowFFTType, out); }
    STDMETHODIMP put_WindowFFTType(::FFTWindowEnum value) override { return Call(&Spectrel2::put_WindowFFTType, value); }

    // IConnectionPointContainer.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Building the list allocates and takes a reference on the control for each point, so it
        // happens inside the guard; whatever fails, `out` stays null.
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
                // Counts on the control through the point's container, so the host's Release on
                // the point balances it.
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
        // Describes the whole component class, while GetTypeInfo above describes the ISpectrel2
        // interface alone.
        const ComPtr<ITypeInfo> info = ComponentTypeInfo(CLSID_Spectrel2);
        if (!info) return TYPE_E_CANTLOADLIBRARY;
        *out = info.Copy();
        return S_OK;
    }
    STDMETHODIMP GetGUID(DWORD kind, GUID* out) override {
        if (!out) return E_POINTER;
        // The default event interface is the one kind answered. Other kinds still get a defined
        // GUID_NULL along with the error.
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
        // Both results are already zero here, so an interface the control does not answer reports
        // no options.
        if (!Answers(iid)) return E_NOINTERFACE;
        *supported = kSafetyOptions;
        *enabled = safety_;
        return S_OK;
    }
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
        if (!Answers(iid)) return E_NOINTERFACE;
        // One unsupported bit in the mask refuses the whole request and leaves safety_ as it was.
        if (mask & ~kSafetyOptions) return E_FAIL;
        // Replaces the bits named in the mask and keeps the others: with safety_ 3, mask 2 and
        // enabled 0 the result is 1. Bits set in `enabled` but not in the mask have no effect.
        safety_ = (safety_ & ~mask) | (enabled & mask);
        return S_OK;
    }

private:
    // The inner identity: the control's own count and query table.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(ControlObject& owner) : owner_(owner) {}

        // IUnknown is answered with this object itself rather than through the table. The table's
        // interfaces delegate to outer_, so handing one of them out as the identity would send an
        // aggregating object's calls back to itself.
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
            // Deleting the owner destroys this inner object and its count too, so from here on
            // only the local `remaining` may be used.
            if (remaining == 0) delete &owner_;
            return remaining;
        }

    private:
        ControlObject& owner_;
        RefCount count_;
    };

    // The portable control's accessors and methods, each guarded: no
    // exception leaves the component.
    template <class Out, class Value>
    HRESULT Get(platform::Status (Spectrel2::*getter)(Value*) const, Out* out) const {
        if (!out) return E_POINTER;
        return Guarded([&] {
            // The getter writes to a local of the portable type, which is then cast to the COM
            // type, so the two may differ in type. Starting from zero gives `out` a defined value
            // even if the getter writes nothing.
            Value value{};
            const platform::Status status = (control_.Get()->*getter)(&value);
            *out = static_cast<Out>(value);
            return status;
        });
    }
    // Parameters and arguments are deduced separately, so a COM enum or a plain nullptr may be
    // passed where the portable member declares another type, as long as it converts implicitly.
    template <class... Parameters, class... Arguments>
    HRESULT Call(platform::Status (Spectrel2::*member)(Parameters...), Arguments... arguments) {
        return Guarded([&] { return (control_.Get()->*member)(arguments...); });
    }

    bool Answers(REFIID iid) {
        ComPtr<IUnknown> unknown;
        // Asks the inner identity, so interfaces that only an aggregating object has do not count.
        // The reference gained by a successful question is released when `unknown` goes out of
        // scope.
        return SUCCEEDED(inner_.QueryInterface(iid, unknown.PutVoid()));
    }

    ComPtr<ITypeInfo> InterfaceInfo() {
        // Loaded at first use and kept. A failed load leaves the pointer empty, so the next call
        // tries again.
        if (!interfaceInfo_) interfaceInfo_ = ComponentTypeInfo(IID_ISpectrel2);
        return interfaceInfo_;
    }

    InnerUnknown inner_;
    IUnknown* const outer_;
    // Declared ahead of the control and the connection points, so it is destroyed after them and
    // the module stays locked while their destructors run.
    ModuleLock moduleLock_;
    platform::RefPtr<Spectrel2> control_;
    ConnectionPoint events_;
    ConnectionPoint propertyNotices_;
    input::Connection eventsConnection_ = input::kNoConnection;
    ComPtr<ITypeInfo> interfaceInfo_;
    DWORD safety_ = 0;
};

// IDispatch and IProvideClassInfo are reached through the derived interfaces that contain them.
// IUnknown is missing on purpose of the table's use: InnerUnknown answers it before the table is
// searched.
std::span<const InterfaceEntry<ControlObject>> ControlObject::Interfaces() {
    static const InterfaceEntry<ControlObject> kInterfaces[] = {
        Entry<ControlObject, ISpectrel2>(),
        EntryThrough<ControlObject, IDispatch, ISpectrel2>(),
        Entry<ControlObject, IConnectionPointContainer>(),
        EntryThrough<ControlObject, IProvideClassInfo, IProvideClassInfo2>(),
        Entry<ControlObject, IProvideClassInfo2>(),
        Entry<ControlObject, IObjectSafety>(),
    };
    return kInterfaces;
}

STDMETHODIMP ControlObject::SendArray(SAFEARRAY** samples) {
    // An array that holds no block of samples counts as a missing block.
    const std::optional<SampleArray> block = SamplesOf(samples ? *samples : nullptr);
    // The block is a local of this call, so the pointer passed on is valid only until SendArray
    // returns. A null `samples` and a null array both arrive as a null block.
    return Guarded([&] { return control_->SendArray(block ? &*block : nullptr); });
}

STDMETHODIMP ControlObject::get_ScaleFont(IFontDisp** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&]() -> HRESULT {
        platform::RefPtr<platform::FontObject> font;
        const platform::Status status = control_->get_ScaleFont(&font);
        // A control without a scale font returns its own status and leaves `out` null. Otherwise
        // the host gets a standard font object made from the font's description.
        if (FAILED(status) || !font) return status;
        return CreateStandardFont(font->Description(), out);
    });
}

STDMETHODIMP ControlObject::putref_ScaleFont(IFontDisp* font) {
    // Null is passed on for the portable control to decide, unlike a foreign font object, which is
    // ignored below.
    if (!font) return Call(&Spectrel2::putref_ScaleFont, nullptr);
    const ComPtr<IFont> standard = ComPtr<IFontDisp>(font).As<IFont>();
    // An object that is no standard font leaves the scale font as it was.
    if (!standard) return S_OK;
    // The wrapper around the host's font is a temporary that lasts until the call returns, so the
    // control needs a reference of its own to keep the font.
    return Guarded([&] { return control_->putref_ScaleFont(StandardFontObject(*standard.Get()).Get()); });
}

}  // namespace

HRESULT CreateControl(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // When aggregated, the outer object has to receive the inner identity first. Any other
    // interface would delegate its counting to the outer object and leave it no way to release the
    // control.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    // Construction allocates the control and its buffers.
    ControlObject* object = NewComObject<ControlObject>(outer);
    if (!object) return E_OUTOFMEMORY;
    // The inner identity holds the object while it is asked; a failed
    // question releases the last reference, which destroys it.
    IUnknown& inner = object->Inner();
    // On success the count goes 1 here, 2 after the question and 1 after the release, which leaves
    // the caller's reference. That trace holds without an outer object, and also with one, because
    // the interface asked for is then IUnknown.
    inner.AddRef();
    const HRESULT status = inner.QueryInterface(iid, out);
    inner.Release();
    return status;
}

}  // namespace spectrel2::windows
