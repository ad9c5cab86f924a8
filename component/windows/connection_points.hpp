#pragma once

// Connection points of the control: each keeps an ordered slot list of the
// sinks that hosts advise (input::SinkSlots: a new sink takes the first empty
// slot, else the end; its cookie is its slot number from 1; unadvise empties
// the slot). A connection point lives inside the control and counts on it, so
// a host that holds one keeps the control alive; so does an enumerator.

#include <ocidl.h>

#include <vector>

#include "component/windows/com_support.hpp"
#include "input/sink_slots.hpp"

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
    // Invokes member `id` as a method with `parameters`, in the user-default
    // locale and with a fresh result location, on each sink in slot order,
    // for connections of dispatch interfaces. The slots are walked as
    // input::SinkSlots::ForEachSink walks them: a sink may advise or unadvise
    // sinks while it is called; one unadvised before its turn is not called,
    // one advised into a new slot waits for the next call. The control stays
    // alive meanwhile. Answers and failures are ignored.
    void InvokeSinks(DISPID id, DISPPARAMS& parameters) const;

private:
    IConnectionPointContainer& container_;
    const IID iid_;
    input::SinkSlots<ComPtr<IUnknown>> slots_;
};

// An enumerator of the control's connection points.
HRESULT EnumerateConnectionPoints(std::vector<ComPtr<IConnectionPoint>> points, IEnumConnectionPoints** out);

}  // namespace spectrel2::windows
