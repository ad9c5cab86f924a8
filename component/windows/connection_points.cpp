/*
 * Connects hosts' sinks to the control and calls them. Advise asks a sink for the point's
 * interface and stores the answer in the slot list, Unadvise empties the slot that a cookie names,
 * and InvokeSinks walks the slots to deliver a call. Both enumerations copy their items into an
 * Enumerator, so a later change to the slots does not show in one that a host already holds. A
 * point has no count of its own and passes its references on to the container, whereas an
 * enumerator is a counted object by itself.
 */
#include "component/windows/connection_points.hpp"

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

    // Hands out up to `count` items and moves the position past them. `fetched` may be null only
    // for a request of at most one item, since the caller could not otherwise tell how many
    // entries were filled. With three items and the position at 2, Next(2) fills one entry, sets
    // `fetched` to 1 and returns S_FALSE.
    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG handed = 0;
        for (; handed < count && position_ < items_.size(); ++handed) out[handed] = Hand(items_[position_++]);
        if (fetched) *fetched = handed;
        return handed == count ? S_OK : S_FALSE;
    }
    // The position stops at the end, so the subtraction cannot wrap: with three items and the
    // position at 1, Skip(5) finds two left, moves to 3 and returns S_FALSE.
    STDMETHODIMP Skip(ULONG count) override {
        const size_t left = items_.size() - position_;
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
        return Guarded([&] {
            // The clone takes copies of the items and the current position, and from then on the
            // two move independently.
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
    // A new object starts with a count of 0; the query below takes the first reference, and that
    // one passes to the caller. `Interface` must therefore be in the enumerator's table, or
    // nothing would own the object.
    auto* enumerator = NewComObject<Enum>(std::move(owner), std::move(items));
    if (!enumerator) return E_OUTOFMEMORY;
    return enumerator->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(out));
}

}  // namespace

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A point answers for itself and does not ask the container: it is a COM object with its own
    // identity, even though its references count on the control.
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
    // This reference belongs to the caller, who has to release it.
    container_.AddRef();
    *out = &container_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    ComPtr<IUnknown> connection;
    // What is stored is the pointer the sink returned for iid_, not the one passed in. InvokeSinks
    // depends on this when it casts a stored sink to IDispatch.
    if (FAILED(sink->QueryInterface(iid_, connection.PutVoid())) || !connection) return CONNECT_E_CANNOTCONNECT;
    return Guarded([&] {
        *cookie = slots_.Connect(std::move(connection));
        return S_OK;
    });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    return slots_.Disconnect(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
        std::vector<Connection> connections;
        for (auto& connected : slots_.Snapshot()) connections.push_back({std::move(connected.sink), connected.connection});
        return MakeEnumerator<ConnectionEnumerator>(ComPtr<IUnknown>(this), std::move(connections), out);
    });
}

void ConnectionPoint::InvokeSinks(DISPID id, DISPPARAMS& parameters) const {
    // A sink may release the host's last reference to the control.
    const ComPtr<IConnectionPointContainer> keepAlive(&container_);
    slots_.ForEachSink([&](const ComPtr<IUnknown>& sink) {
        VARIANT result;
        VariantInit(&result);
        // Connected as the dispatch interface this point is for.
        static_cast<IDispatch*>(sink.Get())
            ->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
        // Frees a string or an object that the sink may have returned; nobody reads the result.
        VariantClear(&result);
    });
}

HRESULT EnumerateConnectionPoints(std::vector<ComPtr<IConnectionPoint>> points, IEnumConnectionPoints** out) {
    // The points themselves count on the control.
    return MakeEnumerator<PointEnumerator>(nullptr, std::move(points), out);
}

}  // namespace spectrel2::windows
