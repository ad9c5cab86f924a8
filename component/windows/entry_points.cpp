// The module's four exported entry points.

#include <windows.h>

#include "component/windows/class_factory.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"
#include "component/windows/module_lock.hpp"
#include "component/windows/registration.hpp"

using namespace spectrel2::windows;

// A snapshot of the count: S_FALSE keeps the module loaded while a lock is held.
STDAPI DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Other classes are refused before the factory is asked for, with *out already null.
    if (!IsEqualCLSID(clsid, CLSID_Spectrel2)) return CLASS_E_CLASSNOTAVAILABLE;
    return Guarded([&] {
        // Not released here: the caller's own reference comes from QueryInterface, which also
        // rejects an unsupported iid.
        IClassFactory* factory = ModuleClassFactory();
        if (!factory) return E_OUTOFMEMORY;
        return factory->QueryInterface(iid, out);
    });
}

STDAPI DllRegisterServer() { return Guarded(RegisterComponent); }

STDAPI DllUnregisterServer() { return Guarded(UnregisterComponent); }
