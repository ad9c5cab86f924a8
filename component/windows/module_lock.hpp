#pragma once

// The module's lock count: live controls, the host's locks of the class
// factory, and the factory while anyone but the module holds it. The module
// may be unloaded when it is 0. On its own, so that every object of the
// component can hold the module without reaching the module's entry points.

namespace spectrel2::windows {

void LockModule();
void UnlockModule();
long ModuleLockCount();

// Holds one lock of the module for as long as it lives.
class ModuleLock {
public:
    ModuleLock() { LockModule(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
    ~ModuleLock() { UnlockModule(); }
};

}  // namespace spectrel2::windows
