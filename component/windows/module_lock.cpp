// The module's lock count, on its own so that every COM object of the
// component, wherever it is compiled, can hold the module.

#include <atomic>

#include "component/windows/module_lock.hpp"

namespace spectrel2::windows {
namespace {

// The one piece of global state the component model demands.
std::atomic<long> lockCount{0};

}  // namespace

void LockModule() { lockCount.fetch_add(1); }
void UnlockModule() { lockCount.fetch_sub(1); }
long ModuleLockCount() { return lockCount.load(); }

}  // namespace spectrel2::windows
