#pragma once

// What every COM object of the component is built from: the one reference
// count (the portable one), the query table that answers QueryInterface in the order of its
// rows, and the guard that keeps exceptions inside the component; counted
// interface pointers come from the platform layer.

#include <objbase.h>

#include <new>
#include <span>
#include <utility>

#include "component/windows/module_lock.hpp"
#include "platform/ref_counted.hpp"
#include "platform/windows/com_ptr.hpp"

namespace spectrel2::windows {

// The reference count of one object, the portable objects' counting core; the
// object deletes itself when Decrement returns 0.
using platform::RefCount;

// One row of a query table: an interface and how to reach it on an Object.
template <class Object>
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*reach)(Object&);
};

template <class Object, class Interface>
constexpr InterfaceEntry<Object> Entry() {
    return {&__uuidof(Interface), [](Object& object) -> IUnknown* { return static_cast<Interface*>(&object); }};
}
// An interface that the object reaches through one of its bases (IDispatch
// through a dual interface, say).
template <class Object, class Interface, class Through>
constexpr InterfaceEntry<Object> EntryThrough() {
    return {&__uuidof(Interface), [](Object& object) -> IUnknown* {
                return static_cast<Interface*>(static_cast<Through*>(&object));
            }};
}

// Looks `iid` up in the table; IUnknown is answered by the first row.
template <class Object>
HRESULT QueryTable(Object& object, std::span<const InterfaceEntry<Object>> table, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (table.empty()) return E_NOINTERFACE;
    const InterfaceEntry<Object>* found = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) found = &table.front();
    for (const auto& entry : table) {
        if (!found && IsEqualIID(iid, *entry.iid)) found = &entry;
    }
    if (!found) return E_NOINTERFACE;
    IUnknown* unknown = found->reach(object);
    unknown->AddRef();
    *out = unknown;
    return S_OK;
}

// A new object for COM's counting, which deletes it on its last release; null
// when memory runs out.
template <class T, class... Args>
T* NewComObject(Args&&... args) noexcept {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Runs `body` (returning an HRESULT) so that no exception crosses the
// component boundary: running out of memory becomes E_OUTOFMEMORY, anything
// else E_UNEXPECTED. Every entry point that runs the component's own code
// goes through it.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// IUnknown for a plain object with one interface (not aggregable) and query
// table Derived::Interfaces(); deleted on its last release. It holds the
// module while it lives, as every object the module hands out must.
template <class Derived, class Interface>
class ComObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        return QueryTable<Derived>(static_cast<Derived&>(*this), Derived::Interfaces(), iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return count_.Increment(); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG remaining = count_.Decrement();
        if (remaining == 0) delete static_cast<Derived*>(this);
        return remaining;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    RefCount count_;
    ModuleLock moduleLock_;
};

}  // namespace spectrel2::windows
