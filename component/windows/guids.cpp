// The GUIDs of the type library, its interfaces and its class, defined once.
#include "component/windows/component_interfaces.hpp"

#include "spectrel2_idl_i.c"
