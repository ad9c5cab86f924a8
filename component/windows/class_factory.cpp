#include "component/windows/class_factory.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include "component/windows/com_support.hpp"
#include "component/windows/control_object.hpp"
#include "component/windows/module_lock.hpp"

namespace spectrel2::windows {
namespace {

class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        static const InterfaceEntry<ClassFactory> kInterfaces[] = {Entry<ClassFactory, IClassFactory>()};
        return QueryTable<ClassFactory>(*this, std::span(kInterfaces), iid, out);
    }
    // The first reference is the module's; a second one locks the module,
    // and falling back to the module's own unlocks it.
    STDMETHODIMP_(ULONG) AddRef() override {
        const ULONG count = count_.fetch_add(1) + 1;
        if (count == 2) LockModule();
        return count;
    }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG count = count_.fetch_sub(1) - 1;
        if (count == 1) UnlockModule();
        return count;
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return Guarded([&] { return CreateControl(outer, iid, out); });
    }
    // Each unlock gives back one of the host's own locks. One without a lock
    // before it changes nothing: it would otherwise give up a lock that a live
    // control or a holder of the factory owns, and the module could be
    // unloaded under them.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            hostLocks_.fetch_add(1);
            LockModule();
            return S_OK;
        }
        ULONG held = hostLocks_.load();
        while (held > 0 && !hostLocks_.compare_exchange_weak(held, held - 1)) {
        }
        if (held > 0) UnlockModule();
        return S_OK;
    }

private:
    std::atomic<ULONG> count_{1};
    std::atomic<ULONG> hostLocks_{0};
};

}  // namespace

IClassFactory* ModuleClassFactory() {
    static std::mutex creation;
    static std::unique_ptr<ClassFactory> factory;
    const std::lock_guard lock(creation);
    if (!factory) factory.reset(new (std::nothrow) ClassFactory);
    return factory.get();
}

}  // namespace spectrel2::windows
