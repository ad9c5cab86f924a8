#pragma once

// Registration of the component: the module's registration script (resource
// 102) run against the system registry, and its type library (resource 1).
// Each returns the first failure status met, or S_OK.

#include <windows.h>

namespace spectrel2::windows {

HRESULT RegisterComponent();
HRESULT UnregisterComponent();

}  // namespace spectrel2::windows
