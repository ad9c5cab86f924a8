#pragma once

// The class factory of Spectrel2. The module creates it at the first request
// and keeps it while loaded; the module's own reference does not count, and
// while anyone else holds it the module is locked once.

#include <unknwn.h>

namespace spectrel2::windows {

// The module's factory, created on the first call (under the module's lock,
// so two threads cannot make two); null when memory runs out.
IClassFactory* ModuleClassFactory();

}  // namespace spectrel2::windows
