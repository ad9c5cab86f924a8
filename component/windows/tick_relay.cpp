/*
 * Gives the refresh thread an ISpectrel2 to tick that can outlive the control object.
 * MakeTickRelay builds a relay holding one uncounted pointer to the object. MarshalTickRelay hands
 * it to a tick channel together with TickOnTimer, and each interface call that reaches the relay
 * goes on to the object. DetachTickRelay clears the pointer, after which the calls return
 * CO_E_OBJNOTCONNECTED. No lock covers the pointer, so calls and detaching both belong on the
 * control's thread.
 */
#include "component/windows/tick_relay.hpp"

#include <span>

#include "component/windows/module_lock.hpp"
#include "platform/windows/apartment_tick_channel.hpp"
#include "spectrel2_property_accessors.hpp"

namespace spectrel2::windows {
namespace {

class TickRelay final : public ComObject<TickRelay, PropertyAccessors<TickRelay>> {
public:
    static std::span<const InterfaceEntry<TickRelay>> Interfaces() {
        static constexpr InterfaceEntry<TickRelay> kInterfaces[] = {
            Entry<TickRelay, ISpectrel2>(),
            EntryThrough<TickRelay, IDispatch, ISpectrel2>(),
        };
        return kInterfaces;
    }

    explicit TickRelay(ISpectrel2& owner) : owner_(&owner) {}
    void Detach() { owner_ = nullptr; }

    // A call after the object has gone fails as a disconnected one does, which
    // also ends a refresh thread that is still ticking.
    static constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return owner_ ? owner_->GetTypeInfoCount(count) : kGone; }
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override {
        return owner_ ? owner_->GetTypeInfo(index, locale, out) : kGone;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        return owner_ ? owner_->GetIDsOfNames(iid, names, count, locale, ids) : kGone;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        return owner_ ? owner_->Invoke(id, iid, locale, flags, parameters, result, exception, argumentError) : kGone;
    }
    STDMETHODIMP _OnTimer() override { return owner_ ? owner_->_OnTimer() : kGone; }
    STDMETHODIMP SetFormatArray(::FrequencyConstants frequency, ::ChannelsConstants channels) override {
        return owner_ ? owner_->SetFormatArray(frequency, channels) : kGone;
    }
    STDMETHODIMP SendArray(SAFEARRAY** samples) override { return owner_ ? owner_->SendArray(samples) : kGone; }

    // The property accessors (made from the property table) pass on too.
    template <PropertyName name, class Out>
    HRESULT GetProperty(Out* out) {
        // The row's name picks a member pointer of the interface at compile time. The call through
        // it is still virtual, so the owner's own override runs.
        return owner_ ? (owner_->*InterfaceAccessors<name>::Get)(out) : kGone;
    }
    template <PropertyName name, class In>
    HRESULT PutProperty(In value) {
        // Only writable rows have a Set, so using this with a read-only row does not compile.
        return owner_ ? (owner_->*InterfaceAccessors<name>::Set)(value) : kGone;
    }
    template <PropertyName name, class In>
    HRESULT PutRefProperty(In value) {
        // Set already names the putref member for a row assigned by reference, so one forwarding
        // body serves both kinds of assignment.
        return PutProperty<name>(value);
    }

private:
    ISpectrel2* owner_;  // not counted: the object detaches the relay before it goes
    // The proxy's reference can keep the relay alive after the object has gone, and its code must
    // stay loaded until then.
    ModuleLock moduleLock_;
};

// The unchecked downcast holds only because MarshalTickRelay marshals the relay as IID_ISpectrel2;
// change the two together.
HRESULT TickOnTimer(IUnknown& proxy) { return static_cast<ISpectrel2&>(proxy)._OnTimer(); }

}  // namespace

ComPtr<ISpectrel2> MakeTickRelay(ISpectrel2& object) {
    return ComPtr<ISpectrel2>(NewComObject<TickRelay>(object));
}

// Nothing checks this cast: passing the control object itself instead of its relay would be
// undefined behaviour.
void DetachTickRelay(ISpectrel2& relay) { static_cast<TickRelay&>(relay).Detach(); }

std::unique_ptr<platform::TickChannel> MarshalTickRelay(ISpectrel2& relay) {
    return MarshalTickChannel(relay, IID_ISpectrel2, &TickOnTimer);
}

}  // namespace spectrel2::windows
