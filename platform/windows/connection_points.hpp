#pragma once

// Connection points of the control: each keeps an ordered slot list of the
// sinks that hosts advise (a new sink takes the first empty slot, else the
// end; its cookie is its slot number from 1; unadvise empties the slot). A
// connection point lives inside the control and counts on it, so a host that
// holds one keeps the control alive; so does an enumerator.

#include <ocidl.h>

#include <vector>

#include "platform/windows/com_support.hpp"

namespace spectrel2::windows {

class ConnectionPoint final : public IConnectionPoint {
public:
    // `container` answers for the control's identity and counting; not owned.
    ConnectionPoint(IConnectionPointContainer& container, REFIID iid) : container_(container), iid_(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return container_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return container_.Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override;

    const IID& Interface() const { return iid_; }
    // The connected sinks in slot order, each as the connection's interface.
    // A copy: a sink may unadvise while it is being called.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    // Invokes member `id` with `parameters` on every sink connected when the
    // call began, in slot order, each held while it is called; for
    // connections of dispatch interfaces. Answers are ignored. Running out of
    // memory reaches no sink.
    void InvokeSinks(DISPID id, DISPPARAMS& parameters) const;

private:
    IConnectionPointContainer& container_;
    const IID iid_;
    std::vector<ComPtr<IUnknown>> slots_;
};

// An enumerator of the control's connection points.
HRESULT EnumerateConnectionPoints(std::vector<ComPtr<IConnectionPoint>> points, IEnumConnectionPoints** out);

}  // namespace spectrel2::windows
