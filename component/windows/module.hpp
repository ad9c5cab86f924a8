#pragma once

// The loaded component module: its instance, its path, and its lock count,
// which counts live controls, the host's locks of the class factory and the
// factory while anyone but the module holds it. The module may be unloaded
// when the count is 0.

#include <windows.h>

#include <string>

namespace spectrel2::windows {

HINSTANCE ModuleInstance();
// The module's full file path.
std::wstring ModulePath();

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

// A resource of the module as bytes; empty when absent.
std::string ModuleResource(int id, const wchar_t* type);

}  // namespace spectrel2::windows
