#pragma once

// The component's type library: the description through which the control is
// dispatched by name and described to hosts.

#include <oaidl.h>

#include "platform/windows/com_support.hpp"

namespace spectrel2::windows {

// The registered library, version 2.0; while the component is not registered,
// the module's own copy (resource 1), so a loaded module always describes
// itself. Empty when neither loads.
ComPtr<ITypeLib> ComponentTypeLibrary();

// The description of the interface, dispinterface or class `guid`.
ComPtr<ITypeInfo> ComponentTypeInfo(REFGUID guid);

}  // namespace spectrel2::windows
