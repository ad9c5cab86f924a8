/*
 * Writes and removes the component's registry entries in two steps: a script held in the module's
 * resources, then the module's type library. The script is parsed with the module's own path
 * filled in and run through a registry adapter, which the type library step also uses for its
 * additional locale 0 key. Statuses travel up as HRESULTs, and the first failure ends the work
 * without undoing what was already done.
 */
#include "component/windows/registration.hpp"

#include <oleauto.h>

#include <string>

#include "automation/registration_script.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/module.hpp"
#include "component/windows/resource_ids.hpp"
#include "component/windows/type_library.hpp"
#include "platform/windows/gdi/wide_text.hpp"

namespace spectrel2::windows {
namespace {

using automation::RegistryRoot;
using automation::RegistryValue;
using platform::gdi::Narrowed;
using platform::gdi::Widened;

HKEY RootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users: return HKEY_USERS;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    }
    // Reached only by a value outside the enumeration.
    return HKEY_CLASSES_ROOT;
}

// An open key, closed when it goes.
class Key {
public:
    Key() = default;
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        // The handle stays null when opening failed, and then there is nothing to close.
        if (key_) RegCloseKey(key_);
    }
    // For a key that is still empty: a handle already held would be overwritten without being
    // closed.
    HKEY* Put() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The system registry as the registration script sees it.
class SystemRegistry final : public automation::Registry {
public:
    // A key that already exists is opened instead, which also counts as success, so registering
    // again over old entries works. Missing parent keys are created along the way.
    int32_t CreateKey(RegistryRoot root, const std::string& path) override {
        Key key;
        return HRESULT_FROM_WIN32(RegCreateKeyExW(RootKey(root), Widened(path).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                                  nullptr, key.Put(), nullptr));
    }
    // Any failure to open, such as denied access, reads as absent.
    bool KeyExists(RegistryRoot root, const std::string& path) override {
        Key key;
        return RegOpenKeyExW(RootKey(root), Widened(path).c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
    }
    // Counts direct subkeys only, not values. A key that cannot be opened or queried reads as
    // having none.
    bool HasSubkeys(RegistryRoot root, const std::string& path) override {
        Key key;
        if (RegOpenKeyExW(RootKey(root), Widened(path).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
        DWORD subkeys = 0;
        return RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys > 0;
    }
    int32_t DeleteTree(RegistryRoot root, const std::string& path) override {
        const LSTATUS status = RegDeleteTreeW(RootKey(root), Widened(path).c_str());
        // A tree that is already gone counts as deleted, so unregistering twice, or after a
        // partial registration, does not fail here.
        return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
    }
    // Creates the key when it is missing, so callers need no CreateKey first.
    int32_t SetValue(RegistryRoot root, const std::string& path, const std::string& name,
                     const RegistryValue& value) override {
        Key key;
        const LSTATUS opened =
            RegCreateKeyExW(RootKey(root), Widened(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
        if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
        const std::wstring valueName = Widened(name);
        // An empty name addresses the key's default value.
        const wchar_t* named = valueName.empty() ? nullptr : valueName.c_str();
        LSTATUS status;
        if (const auto* text = std::get_if<std::string>(&value)) {
            const std::wstring wide = Widened(*text);
            // The size is in bytes and includes the terminating zero: a text of 3 characters is
            // stored as (3 + 1) * 2 = 8 bytes.
            status = RegSetValueExW(key.Get(), named, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
        } else {
            const DWORD number = std::get<uint32_t>(value);
            status = RegSetValueExW(key.Get(), named, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        }
        return HRESULT_FROM_WIN32(status);
    }
};

// The script is loaded and parsed in full before the registry is touched, so a missing or
// malformed one changes nothing.
HRESULT RunScript(automation::ScriptMode mode) {
    const std::string text = ModuleResource(kRegistrationScriptResource, L"REGISTRY");
    if (text.empty()) return E_UNEXPECTED;
    const auto script = automation::ParseRegistrationScript(text, {{"MODULE", Narrowed(ModulePath())}});
    if (!script) return E_UNEXPECTED;
    SystemRegistry registry;
    return automation::RunRegistrationScript(*script, mode, registry);
}

// The type library's key for locale 0 of this bitness, beside the one that
// type-library registration writes for the library's own locale: the
// platform's marshaller looks the library up under locale 0.
std::string NeutralLocaleKey(const TLIBATTR& attributes) {
    // The braced text of a GUID is 38 characters, 39 with its terminator, so 40 always suffices.
    wchar_t guid[40] = {};
    StringFromGUID2(attributes.guid, guid, 40);
    // For version 1.0 the key is TypeLib\{guid}\1.0\0, where the last 0 is the locale.
    return "TypeLib\\" + Narrowed(guid) + "\\" + std::to_string(attributes.wMajorVerNum) + "." +
           std::to_string(attributes.wMinorVerNum) + "\\0";
}
const char* PlatformKeyName(SYSKIND kind) { return kind == SYS_WIN64 ? "win64" : "win32"; }

HRESULT RegisterTypeLibrary() {
    const std::wstring path = ModulePath();
    ComPtr<ITypeLib> library;
    // REGKIND_NONE only loads the library, leaving the registering to the explicit call below with
    // its status checked.
    HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(status)) return status;
    status = RegisterTypeLib(library.Get(), const_cast<wchar_t*>(path.c_str()), nullptr);
    if (FAILED(status)) return status;
    TLIBATTR* attributes = nullptr;
    status = library->GetLibAttr(&attributes);
    if (FAILED(status)) return status;
    // Built before the attributes are released, as the structure belongs to the library and is
    // invalid afterwards.
    const std::string neutral = NeutralLocaleKey(*attributes) + "\\" + PlatformKeyName(attributes->syskind);
    library->ReleaseTLibAttr(attributes);
    SystemRegistry registry;
    // The empty name makes the module's path the default value of the platform key, which is where
    // the lookup expects the library's file.
    return registry.SetValue(RegistryRoot::ClassesRoot, neutral, "", Narrowed(path));
}

// Unregisters with the identifier, version and locale the library itself reports.
HRESULT UnregisterTypeLibrary() {
    ComPtr<ITypeLib> library;
    HRESULT status = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Put());
    if (FAILED(status)) return status;
    TLIBATTR* attributes = nullptr;
    status = library->GetLibAttr(&attributes);
    if (FAILED(status)) return status;
    // The attributes are needed to the end of the function, so their plain values are copied and
    // the library's structure is released at once, leaving no later return to leak it.
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);

    SystemRegistry registry;
    const std::string neutral = NeutralLocaleKey(copy);
    // Only this bitness goes first. A 32-bit and a 64-bit build can share the locale key, so with
    // both win32 and win64 present, removing win64 must leave win32 working.
    status = registry.DeleteTree(RegistryRoot::ClassesRoot, neutral + "\\" + PlatformKeyName(copy.syskind));
    if (FAILED(status)) return status;
    // The locale key itself goes only once no platform is left under it.
    if (!registry.HasSubkeys(RegistryRoot::ClassesRoot, neutral)) {
        status = registry.DeleteTree(RegistryRoot::ClassesRoot, neutral);
        if (FAILED(status)) return status;
    }
    return UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
}

}  // namespace

HRESULT RegisterComponent() {
    const HRESULT status = RunScript(automation::ScriptMode::Register);
    // The type library is registered only after the script succeeded; if the library then fails,
    // the script's entries stay.
    return FAILED(status) ? status : RegisterTypeLibrary();
}

HRESULT UnregisterComponent() {
    const HRESULT status = RunScript(automation::ScriptMode::Unregister);
    // A failing script leaves the type library registered.
    return FAILED(status) ? status : UnregisterTypeLibrary();
}

}  // namespace spectrel2::windows
