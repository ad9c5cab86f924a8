/*
 * Keeps the sinks that hosts advise, calls them through InvokeSinks, and lists sinks and points
 * through one enumerator template. Advise stores the interface it got by asking the sink for iid_,
 * and InvokeSinks relies on that when it casts. Enumerators and InvokeSinks walk copies whose
 * entries hold their own references, so a callback that changes the slots does not disturb a walk
 * in progress. A cookie is a slot index plus one, which is why slots are emptied but not removed.
 */
#include "platform/windows/connection_points.hpp"

#include <olectl.h>

#include <utility>

namespace spectrel2::windows {
namespace {

// A snapshot enumerator over Stored items, handing out Item copies that
// carry their own references. It holds its owner (a connection point, which
// counts on the control), so a host that keeps an enumerator keeps the
// control alive, and like every object handed out it holds the module.
template <class IEnum, class Item, class Stored, Item (*Hand)(const Stored&)>
class Enumerator final : public ComObject<Enumerator<IEnum, Item, Stored, Hand>, IEnum> {
public:
    static std::span<const InterfaceEntry<Enumerator>> Interfaces() {
        static const InterfaceEntry<Enumerator> kInterfaces[] = {Entry<Enumerator, IEnum>()};
        return kInterfaces;
    }

    Enumerator(ComPtr<IUnknown> owner, std::vector<Stored> items, size_t position = 0)
        : owner_(std::move(owner)), items_(std::move(items)), position_(position) {}

    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        // A null `fetched` is accepted for a count of at most one, where the status alone tells
        // whether an item came.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG handed = 0;
        // With two items left, a count of 5 hands out two, sets `fetched` to 2 and returns
        // S_FALSE; a count of 0 returns S_OK. The caller has to release each item it receives.
        for (; handed < count && position_ < items_.size(); ++handed) out[handed] = Hand(items_[position_++]);
        if (fetched) *fetched = handed;
        return handed == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const size_t left = items_.size() - position_;
        // Clamped so that position_ stays within the size and `left` cannot wrap below zero: with
        // 3 items at position 1, a skip of 5 moves to 3 and returns S_FALSE.
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnum** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Guarded because copying the items can run out of memory. The clone starts at the current
        // position and then moves independently.
        return Guarded([&] {
            auto* clone = NewComObject<Enumerator>(owner_, items_, position_);
            if (!clone) return E_OUTOFMEMORY;
            return clone->QueryInterface(__uuidof(IEnum), reinterpret_cast<void**>(out));
        });
    }

private:
    const ComPtr<IUnknown> owner_;
    std::vector<Stored> items_;
    size_t position_;
};

struct Connection {
    ComPtr<IUnknown> sink;
    DWORD cookie;
};
CONNECTDATA HandConnection(const Connection& connection) { return {connection.sink.Copy(), connection.cookie}; }
IConnectionPoint* HandPoint(const ComPtr<IConnectionPoint>& point) { return point.Copy(); }

using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, Connection, HandConnection>;
using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>, HandPoint>;

template <class Enum, class Interface, class Stored>
HRESULT MakeEnumerator(ComPtr<IUnknown> owner, std::vector<Stored> items, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* enumerator = NewComObject<Enum>(std::move(owner), std::move(items));
    if (!enumerator) return E_OUTOFMEMORY;
    return enumerator->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(out));
}

}  // namespace

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The question is not passed on to the container: the point has an identity of its own,
    // although it counts on the control.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    container_.AddRef();
    *out = &container_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    ComPtr<IUnknown> connection;
    // Asked before a slot is chosen, because the sink's own code runs here and could change the
    // list.
    if (FAILED(sink->QueryInterface(iid_, connection.PutVoid())) || !connection) return CONNECT_E_CANNOTCONNECT;
    return Guarded([&] {
        // With slots {A, empty, C} the new sink goes to index 1 and gets cookie 2, even if an
        // earlier sink once had that cookie. If growing the list throws, the cookie stays 0 and
        // `connection` drops its reference.
        size_t slot = 0;
        while (slot < slots_.size() && slots_[slot]) ++slot;
        if (slot == slots_.size()) slots_.emplace_back();
        slots_[slot] = std::move(connection);
        *cookie = static_cast<DWORD>(slot + 1);
        return S_OK;
    });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    // Zero is tested first because cookie - 1 would wrap; it is also what Advise leaves behind
    // when it fails.
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1]) return CONNECT_E_NOCONNECTION;
    // Emptied before the release, which may call back into this list.
    const ComPtr<IUnknown> released = std::exchange(slots_[cookie - 1], nullptr);
    return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
        std::vector<Connection> connections;
        for (size_t slot = 0; slot < slots_.size(); ++slot) {
            // Slots {A, empty, C} list cookies 1 and 3: the number comes from the slot, not from
            // the place in the result, so Unadvise accepts it.
            if (slots_[slot]) connections.push_back({slots_[slot], static_cast<DWORD>(slot + 1)});
        }
        return MakeEnumerator<ConnectionEnumerator>(ComPtr<IUnknown>(this), std::move(connections), out);
    });
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
    std::vector<ComPtr<IUnknown>> sinks;
    for (const auto& slot : slots_) {
        if (slot) sinks.push_back(slot);
    }
    return sinks;
}

void ConnectionPoint::InvokeSinks(DISPID id, DISPPARAMS& parameters) const {
    Guarded([&] {
        // The copy is made once, before the first call, and lives until the loop ends: a sink
        // advised meanwhile is not called this time, and one unadvised meanwhile still is.
        for (const ComPtr<IUnknown>& sink : Sinks()) {
            // Connected as the dispatch interface this point is for.
            auto* dispatch = static_cast<IDispatch*>(sink.Get());
            dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        }
        return S_OK;
    });
}

HRESULT EnumerateConnectionPoints(std::vector<ComPtr<IConnectionPoint>> points, IEnumConnectionPoints** out) {
    // The points themselves count on the control.
    return MakeEnumerator<PointEnumerator>(nullptr, std::move(points), out);
}

}  // namespace spectrel2::windows
