/*
 * Registers and unregisters the component by running a script, held as a module resource, against
 * the system registry and then adding or removing the type library. SystemRegistry is the adapter
 * through which both the script and the library code write. Removal is the delicate half, because
 * a module of the other architecture may share some of the keys. It therefore looks into the other
 * registry view first, and copies the interface keys to memory before the platform deletes them,
 * to write them back afterwards.
 */
#include "component/windows/registration.hpp"

#include <oleauto.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "automation/identity.hpp"
#include "automation/registration_script.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/module.hpp"
#include "component/windows/resource_ids.hpp"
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
        if (key_) RegCloseKey(key_);
    }
    // Overwrites the handle without closing an earlier one, so use it once per Key.
    HKEY* Put() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The system registry as the registration script sees it.
class SystemRegistry final : public automation::Registry {
public:
    int32_t CreateKey(RegistryRoot root, const std::string& path) override {
        Key key;
        // Opens the key when it already exists, keeping its values, and creates missing parents on
        // the way. The handle is closed at once, since only the key's existence matters here.
        return HRESULT_FROM_WIN32(RegCreateKeyExW(RootKey(root), Widened(path).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                                  nullptr, key.Put(), nullptr));
    }
    bool KeyExists(RegistryRoot root, const std::string& path) override {
        Key key;
        // False also for a key that exists but may not be read.
        return RegOpenKeyExW(RootKey(root), Widened(path).c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
    }
    bool HasSubkeys(RegistryRoot root, const std::string& path) override {
        Key key;
        // A missing or unreadable key counts as having no subkeys.
        if (RegOpenKeyExW(RootKey(root), Widened(path).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
        DWORD subkeys = 0;
        return RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys > 0;
    }
    int32_t DeleteTree(RegistryRoot root, const std::string& path) override {
        const LSTATUS status = RegDeleteTreeW(RootKey(root), Widened(path).c_str());
        // A key that is already gone counts as deleted, so unregistering twice, or after a partial
        // registration, does not fail here.
        return status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
    }
    int32_t SetValue(RegistryRoot root, const std::string& path, const std::string& name,
                     const RegistryValue& value) override {
        Key key;
        // Creates rather than opens, so a value can be set on a path that does not exist yet.
        // RegisterTypeLibrary relies on this for the neutral locale's key.
        const LSTATUS opened =
            RegCreateKeyExW(RootKey(root), Widened(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr);
        if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
        const std::wstring valueName = Widened(name);
        // An empty name means the key's default value, which the platform addresses by null.
        const wchar_t* named = valueName.empty() ? nullptr : valueName.c_str();
        LSTATUS status;
        if (const auto* text = std::get_if<std::string>(&value)) {
            const std::wstring wide = Widened(*text);
            status = RegSetValueExW(key.Get(), named, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
        } else {
            const DWORD number = std::get<uint32_t>(value);
            status = RegSetValueExW(key.Get(), named, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        }
        return HRESULT_FROM_WIN32(status);
    }
};

// One script serves both directions, and the mode decides which. It is parsed in full, with MODULE
// standing for the module's path, before the registry is touched, so a missing or malformed script
// changes nothing.
HRESULT RunScript(automation::ScriptMode mode) {
    const std::string text = ModuleResource(kRegistrationScriptResource, L"REGISTRY");
    if (text.empty()) return E_UNEXPECTED;
    const auto script = automation::ParseRegistrationScript(text, {{"MODULE", Narrowed(ModulePath())}});
    if (!script) return E_UNEXPECTED;
    SystemRegistry registry;
    return automation::RunRegistrationScript(*script, mode, registry);
}

// The two views of the classes' keys on a 64-bit system, where the class
// and interface keys of 32-bit and 64-bit modules are kept apart and the
// program identifiers and type libraries are shared. On a 32-bit system
// there is one view, and both flags name it.
constexpr REGSAM kBothViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// The view of the other architecture's modules; none on a 32-bit system.
std::optional<REGSAM> OtherView() {
    // A 64-bit module looks at the 32-bit view. A 32-bit one looks at the 64-bit view only when it
    // runs under WOW64; otherwise the system is 32-bit and there is no second view.
    if constexpr (sizeof(void*) == 8) {
        return KEY_WOW64_32KEY;
    } else {
        BOOL wow64 = FALSE;
        if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) return KEY_WOW64_64KEY;
        return std::nullopt;
    }
}

// Unlike SystemRegistry::KeyExists, which sees the view of this module's own bitness, this names
// the view explicitly.
bool KeyExistsInView(const std::string& path, REGSAM view) {
    Key key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, Widened(path).c_str(), 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS;
}

// Relative to HKEY_CLASSES_ROOT and without a view: the caller's access flags decide which
// architecture's key it names.
std::string ClassKey() { return std::string("CLSID\\") + automation::kClassId; }

// Whether the other architecture's module of this class is registered: then
// the keys both views share (the program identifiers) are still its own.
bool OtherViewRegistersClass() {
    // With no other view the answer is false, and the full removal script runs.
    const std::optional<REGSAM> other = OtherView();
    return other && KeyExistsInView(ClassKey() + "\\InprocServer32", *other);
}

// A key as read, with its values and subkeys, to be written back.
struct SavedKey {
    struct Value {
        std::wstring name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::wstring name;
    std::vector<Value> values;
    std::vector<SavedKey> subkeys;
};

// Copies a key depth first. Any part that cannot be read makes the whole result empty, so a caller
// never takes a partial copy for a complete one.
std::optional<SavedKey> ReadKey(HKEY parent, const std::wstring& name, REGSAM view) {
    Key key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return std::nullopt;
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    // The longest name lengths are in characters without the terminator, the longest data in
    // bytes. They size the buffers for every entry below.
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    SavedKey saved{name, {}, {}};
    for (DWORD i = 0; i < values; ++i) {
        SavedKey::Value value;
        std::wstring valueName(longestName + 1, L'\0');
        // Set anew for each value, because the call replaces both with the actual lengths. With a
        // longest name of 5 it is told 6, terminator included, and a three-letter name comes back
        // as 3.
        DWORD nameLength = longestName + 1, size = longestData;
        value.data.resize(longestData);
        if (RegEnumValueW(key.Get(), i, valueName.data(), &nameLength, nullptr, &value.type, value.data.data(),
                          &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.name = valueName.substr(0, nameLength);
        // Cut from the longest data to this value's own, or writing it back would append stray
        // bytes.
        value.data.resize(size);
        saved.values.push_back(std::move(value));
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        std::wstring subkey(longestSubkey + 1, L'\0');
        DWORD length = longestSubkey + 1;
        if (RegEnumKeyExW(key.Get(), i, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The child is opened relative to this key, which stays open during the recursion, and the
        // same view is asked for at every level.
        std::optional<SavedKey> child = ReadKey(key.Get(), subkey.substr(0, length), view);
        if (!child) return std::nullopt;
        saved.subkeys.push_back(std::move(*child));
    }
    return saved;
}

// The counterpart of ReadKey: creates the key under the parent, then its values, then its subkeys.
// It stops at the first error, and what was written until then stays.
LSTATUS WriteKey(HKEY parent, const SavedKey& saved, REGSAM view) {
    Key key;
    LSTATUS status = RegCreateKeyExW(parent, saved.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | view, nullptr,
                                     key.Put(), nullptr);
    for (const SavedKey::Value& value : saved.values) {
        // Tested at the top of each round, so a failed creation is caught before its null handle
        // is used. An error in the last round falls through to the final return.
        if (status != ERROR_SUCCESS) return status;
        // Type and bytes go back exactly as read, without being interpreted, so every kind of
        // value survives the round trip.
        status = RegSetValueExW(key.Get(), value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                                value.data.data(), static_cast<DWORD>(value.data.size()));
    }
    for (const SavedKey& subkey : saved.subkeys) {
        if (status != ERROR_SUCCESS) return status;
        status = WriteKey(key.Get(), subkey, view);
    }
    return status;
}

// The interface keys of the library's interfaces, in both views: what the
// platform's marshaller needs, and what removing the library takes from both.
struct InterfaceKeys {
    REGSAM view;
    SavedKey key;
};

// Gathers the names from the library first, then reads each in both views. A key absent from one
// view is left out, so that writing back does not create it there.
std::vector<InterfaceKeys> ReadInterfaceKeys(ITypeLib& library) {
    std::vector<std::wstring> names;
    for (UINT i = 0, count = library.GetTypeInfoCount(); i < count; ++i) {
        TYPEKIND kind{};
        ComPtr<ITypeInfo> info;
        // Only these two kinds have keys under Interface; classes, enumerations and aliases are
        // passed over.
        if (FAILED(library.GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) ||
            FAILED(library.GetTypeInfo(i, info.Put()))) {
            continue;
        }
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes))) continue;
        wchar_t guid[40] = {};
        // A GUID in braces is 38 characters, 39 with the terminator, so 40 are enough.
        StringFromGUID2(attributes->guid, guid, 40);
        // The attributes belong to the type information and are invalid after this, so the GUID is
        // turned into text first.
        info->ReleaseTypeAttr(attributes);
        const std::wstring name = std::wstring(L"Interface\\") + guid;
        // A GUID listed twice would otherwise be read and written back twice.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::vector<InterfaceKeys> keys;
    for (const REGSAM view : kBothViews) {
        for (const std::wstring& name : names) {
            if (std::optional<SavedKey> key = ReadKey(HKEY_CLASSES_ROOT, name, view)) {
                keys.push_back({view, std::move(*key)});
            }
        }
    }
    return keys;
}

// The type library's key for locale 0 of this bitness, beside the one that
// type-library registration writes for the library's own locale: the
// platform's marshaller looks the library up under locale 0.
std::string NeutralLocaleKey(const TLIBATTR& attributes) {
    wchar_t guid[40] = {};
    StringFromGUID2(attributes.guid, guid, 40);
    // Version 1.2 gives "TypeLib\{...}\1.2\0", where the last part is the locale. The caller
    // appends the platform's key name.
    return "TypeLib\\" + Narrowed(guid) + "\\" + std::to_string(attributes.wMajorVerNum) + "." +
           std::to_string(attributes.wMinorVerNum) + "\\0";
}
const char* PlatformKeyName(SYSKIND kind) { return kind == SYS_WIN64 ? "win64" : "win32"; }

HRESULT RegisterTypeLibrary() {
    const std::wstring path = ModulePath();
    ComPtr<ITypeLib> library;
    // REGKIND_NONE only loads the library; registering it is the explicit call below.
    HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(status)) return status;
    status = RegisterTypeLib(library.Get(), const_cast<wchar_t*>(path.c_str()), nullptr);
    if (FAILED(status)) return status;
    TLIBATTR* attributes = nullptr;
    status = library->GetLibAttr(&attributes);
    if (FAILED(status)) return status;
    // Built as a string of its own before the attributes are released.
    const std::string neutral = NeutralLocaleKey(*attributes) + "\\" + PlatformKeyName(attributes->syskind);
    library->ReleaseTLibAttr(attributes);
    SystemRegistry registry;
    // The empty name makes the module's path the key's default value, which is where the platform
    // looks for the library file.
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
    // Copied by value, because the fields are needed up to the final removal while the library's
    // own structure is given back at once.
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);

    SystemRegistry registry;
    const std::string neutral = NeutralLocaleKey(copy);
    // Only this platform's key goes at first. If a 64-bit module removes "win64" while "win32" is
    // present, the locale's key still has a subkey and stays.
    status = registry.DeleteTree(RegistryRoot::ClassesRoot, neutral + "\\" + PlatformKeyName(copy.syskind));
    if (FAILED(status)) return status;
    if (!registry.HasSubkeys(RegistryRoot::ClassesRoot, neutral)) {
        status = registry.DeleteTree(RegistryRoot::ClassesRoot, neutral);
        if (FAILED(status)) return status;
    }
    // The platform's removal takes the interfaces' keys from both views, even
    // while the other architecture's module still registers the library
    // (under the same key: type libraries are shared) and its marshaller
    // needs them: those are written back as they were.
    const SYSKIND other = copy.syskind == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64;
    // Asks for the other platform's key under locale 0, which RegisterTypeLibrary writes for a
    // module of that bitness.
    const bool otherRemains = registry.KeyExists(RegistryRoot::ClassesRoot, neutral + "\\" + PlatformKeyName(other));
    std::vector<InterfaceKeys> interfaces;
    // Must come before UnRegisterTypeLib, which deletes the keys being copied. Without the other
    // module the list stays empty and the loop below does nothing.
    if (otherRemains) interfaces = ReadInterfaceKeys(*library.Get());
    status = UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    if (FAILED(status)) return status;
    for (const InterfaceKeys& keys : interfaces) {
        // Each key returns to the view it was read from. The first failure ends the restoring and
        // becomes the result.
        const LSTATUS written = WriteKey(HKEY_CLASSES_ROOT, keys.key, keys.view);
        if (written != ERROR_SUCCESS) return HRESULT_FROM_WIN32(written);
    }
    return S_OK;
}

}  // namespace

HRESULT RegisterComponent() {
    const HRESULT status = RunScript(automation::ScriptMode::Register);
    // The library is registered only after the script has succeeded; a failure there does not undo
    // the script's keys.
    return FAILED(status) ? status : RegisterTypeLibrary();
}

HRESULT UnregisterComponent() {
    // While the other architecture's module registers the class, its program
    // identifiers stay: only this view's class key goes.
    const HRESULT status = OtherViewRegistersClass()
                               ? SystemRegistry().DeleteTree(RegistryRoot::ClassesRoot, ClassKey())
                               : RunScript(automation::ScriptMode::Unregister);
    // Either way of removing the class must succeed before the library is touched. Since missing
    // keys count as deleted, the class step can be repeated after a failure in the library step.
    return FAILED(status) ? status : UnregisterTypeLibrary();
}

}  // namespace spectrel2::windows
