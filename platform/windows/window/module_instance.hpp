#pragma once

#include "platform/windows/gdi/windows_api.hpp"

namespace spectrel2::platform::windows {

// The module this code is linked into (the component's DLL or a program):
// window classes are registered under it.
inline HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// Registers a window class of this module once; true when it exists.
bool EnsureWindowClass(const wchar_t* name, UINT style, WNDPROC procedure);

}  // namespace spectrel2::platform::windows
