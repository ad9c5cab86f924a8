#pragma once

// The loaded component module: its instance, its path and its resources.
// Its lock count is in module_lock.hpp.

#include <windows.h>

#include <string>

namespace spectrel2::windows {

HINSTANCE ModuleInstance();
// The module's full file path.
std::wstring ModulePath();

// A resource of the module as bytes; empty when absent.
std::string ModuleResource(int id, const wchar_t* type);

}  // namespace spectrel2::windows
