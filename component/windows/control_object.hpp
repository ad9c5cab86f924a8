#pragma once

// The control as a COM object: one identity over the portable control, with
// its dual automation interface (dispatched through the type library), class
// information, object safety and the connection points of its events and of
// property-change notices. Aggregable: given an outer object, every interface
// but the inner identity hands its queries and counts to the outer one.
// Lives in the single-threaded apartment of the thread that creates it.

#include <objsafe.h>
#include <ocidl.h>

#include "component/windows/component_interfaces.hpp"

namespace spectrel2::windows {

// A new control: without `outer`, asked for `iid`; with one, `iid` must be
// IUnknown and the inner identity is handed out. Nothing is kept on failure.
HRESULT CreateControl(IUnknown* outer, REFIID iid, void** out);

}  // namespace spectrel2::windows
