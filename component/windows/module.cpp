// The module's start and end, as the platform loads and unloads it, and
// what it knows about itself. Its exported entry points are in
// entry_points.cpp.

#include "component/windows/module.hpp"

namespace spectrel2::windows {
namespace {

// The module's instance, as the platform loaded it.
HINSTANCE instance = nullptr;

}  // namespace

HINSTANCE ModuleInstance() { return instance; }

// Empty on failure. The buffer starts at 260 characters and grows until the whole path fits, so
// paths longer than MAX_PATH come back complete.
std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(instance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // A path that does not fit is cut and the call returns the buffer's size, so length equal
        // to size means another try: 260, then 520, then 1040.
        path.resize(path.size() * 2);
    }
}

std::string ModuleResource(int id, const wchar_t* type) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    // Copied by the resource's size, since resource data need not end in a zero. Locked resource
    // memory needs no release.
    return std::string(static_cast<const char*>(data), SizeofResource(instance, found));
}

}  // namespace spectrel2::windows

using namespace spectrel2::windows;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        instance = module;
        // Nothing here is kept per thread, so thread starts and ends need not call in.
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}
