/*
 * Puts a small COM object between a ticking thread and the control. The relay forwards each call
 * to its owner while it has one and answers with a disconnected status once detached. The tick
 * channel is marshalled from the relay, so references held on its behalf keep the relay alive and
 * not the control. The control makes the relay, marshals it, and has to detach it before going
 * away.
 */
#include "component/windows/tick_relay.hpp"

#include <span>

#include "component/windows/module.hpp"
#include "platform/windows/apartment_tick_channel.hpp"

namespace spectrel2::windows {
namespace {

class TickRelay final : public ComObject<TickRelay, ISpectrel2> {
public:
    // The interface is dual and derives from IDispatch, so a query for IDispatch is answered
    // through the ISpectrel2 base.
    static std::span<const InterfaceEntry<TickRelay>> Interfaces() {
        static constexpr InterfaceEntry<TickRelay> kInterfaces[] = {
            Entry<TickRelay, ISpectrel2>(),
            EntryThrough<TickRelay, IDispatch, ISpectrel2>(),
        };
        return kInterfaces;
    }

    // The owner must outlive the relay or detach it first, as no reference is taken.
    explicit TickRelay(ISpectrel2& owner) : owner_(&owner) {}
    // Calls that arrive later find no owner and return kGone. The pointer has no lock, so
    // detaching and incoming calls must happen on the same thread, the one whose apartment holds
    // the control.
    void Detach() { owner_ = nullptr; }

    // A call after the object has gone fails as a disconnected one does, which
    // also ends a refresh thread that is still ticking.
    static constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;

    // Every forwarder from here on follows one pattern: arguments and status pass through
    // unchanged, and without an owner the call returns kGone and leaves its out parameters
    // untouched.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return owner_ ? owner_->GetTypeInfoCount(count) : kGone; }
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override {
        return owner_ ? owner_->GetTypeInfo(index, locale, out) : kGone;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        return owner_ ? owner_->GetIDsOfNames(iid, names, count, locale, ids) : kGone;
    }
    // Late-bound calls go to the owner's own Invoke, so they do not come back through the
    // forwarders below.
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        return owner_ ? owner_->Invoke(id, iid, locale, flags, parameters, result, exception, argumentError) : kGone;
    }
    // The one method the tick path in this code calls. The others are there because the
    // interface's members are all pure virtual and the relay could not be created without them.
    STDMETHODIMP _OnTimer() override { return owner_ ? owner_->_OnTimer() : kGone; }
    STDMETHODIMP SetFormatArray(FrequencyConstants Frequency, ChannelsConstants nChannels) override { return owner_ ? owner_->SetFormatArray(Frequency, nChannels) : kGone; }
    // The array stays the caller's; the relay neither copies nor inspects it.
    STDMETHODIMP SendArray(SAFEARRAY **InpArray) override { return owner_ ? owner_->SendArray(InpArray) : kGone; }
    // Accessors check nothing themselves: a null pointer or an out-of-range value is for the owner
    // to judge, so the rules stay in one place.
    STDMETHODIMP get_BackColor(OLE_COLOR *pVal) override { return owner_ ? owner_->get_BackColor(pVal) : kGone; }
    STDMETHODIMP put_BackColor(OLE_COLOR a) override { return owner_ ? owner_->put_BackColor(a) : kGone; }
    STDMETHODIMP get_GridColor(OLE_COLOR *pVal) override { return owner_ ? owner_->get_GridColor(pVal) : kGone; }
    STDMETHODIMP put_GridColor(OLE_COLOR a) override { return owner_ ? owner_->put_GridColor(a) : kGone; }
    STDMETHODIMP get_ScaleColor(OLE_COLOR *pVal) override { return owner_ ? owner_->get_ScaleColor(pVal) : kGone; }
    STDMETHODIMP put_ScaleColor(OLE_COLOR a) override { return owner_ ? owner_->put_ScaleColor(a) : kGone; }
    STDMETHODIMP get_TextColor(OLE_COLOR *pVal) override { return owner_ ? owner_->get_TextColor(pVal) : kGone; }
    STDMETHODIMP put_TextColor(OLE_COLOR a) override { return owner_ ? owner_->put_TextColor(a) : kGone; }
    STDMETHODIMP get_LineColorLeft(OLE_COLOR *pVal) override { return owner_ ? owner_->get_LineColorLeft(pVal) : kGone; }
    STDMETHODIMP put_LineColorLeft(OLE_COLOR a) override { return owner_ ? owner_->put_LineColorLeft(a) : kGone; }
    STDMETHODIMP get_LineColorRight(OLE_COLOR *pVal) override { return owner_ ? owner_->get_LineColorRight(pVal) : kGone; }
    STDMETHODIMP put_LineColorRight(OLE_COLOR a) override { return owner_ ? owner_->put_LineColorRight(a) : kGone; }
    STDMETHODIMP get_BorderColor(OLE_COLOR *pVal) override { return owner_ ? owner_->get_BorderColor(pVal) : kGone; }
    STDMETHODIMP put_BorderColor(OLE_COLOR a) override { return owner_ ? owner_->put_BorderColor(a) : kGone; }
    STDMETHODIMP get_VisType(VisTypeConstants *pVal) override { return owner_ ? owner_->get_VisType(pVal) : kGone; }
    STDMETHODIMP put_VisType(VisTypeConstants a) override { return owner_ ? owner_->put_VisType(a) : kGone; }
    STDMETHODIMP get_GridVisible(VARIANT_BOOL *pVal) override { return owner_ ? owner_->get_GridVisible(pVal) : kGone; }
    STDMETHODIMP put_GridVisible(VARIANT_BOOL a) override { return owner_ ? owner_->put_GridVisible(a) : kGone; }
    STDMETHODIMP get_ScaleXVisible(VARIANT_BOOL *pVal) override { return owner_ ? owner_->get_ScaleXVisible(pVal) : kGone; }
    STDMETHODIMP put_ScaleXVisible(VARIANT_BOOL a) override { return owner_ ? owner_->put_ScaleXVisible(a) : kGone; }
    STDMETHODIMP get_ScaleYVisible(VARIANT_BOOL *pVal) override { return owner_ ? owner_->get_ScaleYVisible(pVal) : kGone; }
    STDMETHODIMP put_ScaleYVisible(VARIANT_BOOL a) override { return owner_ ? owner_->put_ScaleYVisible(a) : kGone; }
    STDMETHODIMP get_BorderStyle(BorderTypeConstants *pVal) override { return owner_ ? owner_->get_BorderStyle(pVal) : kGone; }
    STDMETHODIMP put_BorderStyle(BorderTypeConstants a) override { return owner_ ? owner_->put_BorderStyle(a) : kGone; }
    // The font reference passes directly between owner and caller; the relay adds and releases
    // none, so the counts come out as in a direct call.
    STDMETHODIMP get_ScaleFont(IFontDisp **pVal) override { return owner_ ? owner_->get_ScaleFont(pVal) : kGone; }
    STDMETHODIMP putref_ScaleFont(IFontDisp *a) override { return owner_ ? owner_->putref_ScaleFont(a) : kGone; }
    // Frequency and channel count have getters only, here and for get_ArrayChannels below.
    STDMETHODIMP get_ArrayFrequency(LONG *pVal) override { return owner_ ? owner_->get_ArrayFrequency(pVal) : kGone; }
    STDMETHODIMP get_WindowArraySize(LONG *pVal) override { return owner_ ? owner_->get_WindowArraySize(pVal) : kGone; }
    STDMETHODIMP put_WindowArraySize(LONG a) override { return owner_ ? owner_->put_WindowArraySize(a) : kGone; }
    STDMETHODIMP get_GridYMin(LONG *pVal) override { return owner_ ? owner_->get_GridYMin(pVal) : kGone; }
    STDMETHODIMP put_GridYMin(LONG a) override { return owner_ ? owner_->put_GridYMin(a) : kGone; }
    STDMETHODIMP get_GridYMax(LONG *pVal) override { return owner_ ? owner_->get_GridYMax(pVal) : kGone; }
    STDMETHODIMP put_GridYMax(LONG a) override { return owner_ ? owner_->put_GridYMax(a) : kGone; }
    STDMETHODIMP get_ArrayChannels(ChannelsConstants *pVal) override { return owner_ ? owner_->get_ArrayChannels(pVal) : kGone; }
    STDMETHODIMP get_WindowFFTType(FFTWindowEnum *pVal) override { return owner_ ? owner_->get_WindowFFTType(pVal) : kGone; }
    STDMETHODIMP put_WindowFFTType(FFTWindowEnum a) override { return owner_ ? owner_->put_WindowFFTType(a) : kGone; }

private:
    ISpectrel2* owner_;  // not counted: the object detaches the relay before it goes
    // The relay can outlive the control while a marshalled reference remains. Its own lock keeps
    // the module, and with it the code of these methods, loaded until the last release.
    ModuleLock moduleLock_;
};

// The cast is unchecked and holds only because the relay is marshalled as IID_ISpectrel2 below;
// another interface there would make this call go through the wrong method table.
HRESULT TickOnTimer(IUnknown& proxy) { return static_cast<ISpectrel2&>(proxy)._OnTimer(); }

}  // namespace

// The object is passed by reference and stays uncounted, so whoever calls this has to call
// DetachTickRelay before the object is destroyed.
ComPtr<ISpectrel2> MakeTickRelay(ISpectrel2& object) {
    return ComPtr<ISpectrel2>(NewComObject<TickRelay>(object));
}

// Takes the relay itself, as MakeTickRelay returned it. A marshalled proxy for it is another
// class, and the unchecked cast would then write into foreign memory.
void DetachTickRelay(ISpectrel2& relay) { static_cast<TickRelay&>(relay).Detach(); }

std::unique_ptr<platform::TickChannel> MarshalTickRelay(ISpectrel2& relay) {
    // The identifier and the callback belong together: the callback casts what it receives to this
    // very interface.
    return MarshalTickChannel(relay, IID_ISpectrel2, &TickOnTimer);
}

}  // namespace spectrel2::windows
