#pragma once

// The component's type library: the description through which the control is
// dispatched by name and described to hosts.

#include <oaidl.h>

#include "component/windows/com_support.hpp"

namespace spectrel2::windows {

// The registered library, version 2.0; while the component is not registered,
// the module's own copy (resource 1), so a loaded module always describes
// itself. Empty when neither loads (or memory runs out).
ComPtr<ITypeLib> ComponentTypeLibrary() noexcept;

// The description of the interface, dispinterface or class `guid`; empty
// when there is none.
ComPtr<ITypeInfo> ComponentTypeInfo(REFGUID guid) noexcept;

// Whether `parameters` has the arrays its counts promise: the argument
// values while it counts any, their names while it counts named ones.
bool HoldsItsArrays(const DISPPARAMS& parameters) noexcept;

// Whether `parameters` passes no more arguments, and no more names, than
// member `id` of `info` takes when invoked as `flags` asks (a method, a get,
// a put, a put by reference): the return value is no argument. A member the
// description does not have fits; its Invoke refuses it.
bool FitsParameterCount(ITypeInfo& info, DISPID id, WORD flags, const DISPPARAMS& parameters) noexcept;

}  // namespace spectrel2::windows
