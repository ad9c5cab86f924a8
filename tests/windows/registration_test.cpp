// The registry entries that regsvr32 made, and what registering again and
// unregistering do to them. Runs in a process of its own: it unregisters
// the module on the way and registers it again at the end.

#include <optional>

#include "automation/identity.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

// Compares HKEY_CLASSES_ROOT with keys and values built from the constants of the automation
// header, which W widens byte by byte, so they must be ASCII. The first test only reads and needs
// the module registered beforehand. The second plants keys of its own, then calls the module's
// registerServer and unregisterServer and looks at what is left after each call. Its steps build
// on one another, so their order matters, and the last one registers the module again.
std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A null value name reads the key's default value. An absent key or value, a value of the wrong
// type and text too long for the buffer all give nullopt, so a comparison with the expected string
// fails in each case.
std::optional<std::wstring> ReadString(const std::wstring& key, const wchar_t* value = nullptr) {
    wchar_t buffer[1024];
    // RegGetValueW counts in bytes, not characters. It also guarantees the terminating null, which
    // the conversion to a string below depends on.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

// Opens the key without reading a value, so a key that holds nothing still counts as present.
bool KeyExists(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// Counts direct children only. A key that can't be opened gives 0, the same as a key without
// subkeys.
DWORD SubkeyCount(const std::wstring& key) {
    HKEY opened = nullptr;
    DWORD count = 0;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(opened);
    return count;
}

// RegCreateKeyExW also creates missing parents, so a nested path needs one call. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void CreateKey(const std::wstring& key) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
}

const std::wstring kClassKey = L"CLSID\\" + W(automation::kClassId);
const std::wstring kProgramId = W(automation::kProgramId);
const std::wstring kVersionedProgramId = W(automation::kVersionedProgramId);
const std::wstring kLibraryKey = L"TypeLib\\" + W(automation::kLibraryId) + L"\\2.0";
// Type libraries are registered per platform, and this follows the pointer size of the test
// process: 8 bytes gives win64.
const wchar_t* const kPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";

class Registration : public ComponentTest {};

TEST_F(Registration, RegsvrWroteTheTables) {
    const std::wstring module = ComponentPath();
    const std::wstring name = W(automation::kClassName);
    const std::wstring id = W(automation::kClassId);
    const struct {
        std::wstring key;
        const wchar_t* value;
        std::wstring expected;
    } entries[] = {
        {kVersionedProgramId, nullptr, name},
        {kVersionedProgramId + L"\\CLSID", nullptr, id},
        {kProgramId, nullptr, name},
        {kProgramId + L"\\CLSID", nullptr, id},
        {kProgramId + L"\\CurVer", nullptr, kVersionedProgramId},
        {kClassKey, nullptr, name},
        {kClassKey + L"\\ProgID", nullptr, kVersionedProgramId},
        {kClassKey + L"\\VersionIndependentProgID", nullptr, kProgramId},
        {kClassKey + L"\\InprocServer32", nullptr, module},
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClassKey + L"\\ToolboxBitmap32", nullptr, module + L", 101"},
        {kClassKey + L"\\MiscStatus", nullptr, L"0"},
        {kClassKey + L"\\MiscStatus\\1", nullptr, L"131473"},
        {kClassKey + L"\\TypeLib", nullptr, W(automation::kLibraryId)},
        {kClassKey + L"\\Version", nullptr, L"2.0"},
        // The type library under its own locale and under locale 0, where
        // the marshaller looks.
        {kLibraryKey + L"\\409\\" + kPlatform, nullptr, module},
        {kLibraryKey + L"\\0\\" + kPlatform, nullptr, module},
        {L"Interface\\" + W(automation::kInterfaceId) + L"\\TypeLib", nullptr, W(automation::kLibraryId)},
    };
    // EXPECT lets the loop go on after a wrong entry, so one run reports them all, each with its
    // key.
    for (const auto& entry : entries) {
        EXPECT_EQ(ReadString(entry.key, entry.value), entry.expected)
            << std::string(entry.key.begin(), entry.key.end());
    }
    // For these keys presence alone is checked, not a value.
    for (const wchar_t* empty : {L"Programmable", L"Control", L"Insertable"}) {
        EXPECT_TRUE(KeyExists(kClassKey + L"\\" + empty));
    }
    // Seven direct subkeys from the table and the three above make ten. MiscStatus\1 lies one
    // level deeper and does not count. An eleventh subkey would fail here even if all the entries
    // were right.
    EXPECT_EQ(SubkeyCount(kClassKey), 10u);
}

TEST_F(Registration, AgainReplacesTheClassKeyAndRemovalLeavesClsid) {
    Module module;
    ASSERT_TRUE(module.registerServer && module.unregisterServer);

    // Two keys that the table above does not list: one directly under the class key, one inside a
    // subkey that registration writes itself.
    CreateKey(kClassKey + L"\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}");
    CreateKey(kClassKey + L"\\Control\\Foreign");
    // Both planted keys must be gone afterwards, which shows that registering clears the whole
    // class key before writing it and does not merge into it.
    ASSERT_HRESULT_SUCCEEDED(module.registerServer());
    EXPECT_FALSE(KeyExists(kClassKey + L"\\Implemented Categories"));
    EXPECT_FALSE(KeyExists(kClassKey + L"\\Control\\Foreign"));
    EXPECT_EQ(SubkeyCount(kClassKey), 10u);

    ASSERT_EQ(module.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(kProgramId));
    EXPECT_FALSE(KeyExists(kVersionedProgramId));
    // The CLSID key is the parent of every class on the machine, so removal must stop below it.
    EXPECT_TRUE(KeyExists(L"CLSID"));
    EXPECT_FALSE(KeyExists(kLibraryKey + L"\\0\\" + kPlatform));
    EXPECT_FALSE(KeyExists(kLibraryKey + L"\\409\\" + kPlatform));
    CLSID clsid{};
    // COM's own lookup must fail too, not just the direct look at the keys.
    EXPECT_HRESULT_FAILED(CLSIDFromProgID(kProgramId.c_str(), &clsid));

    // A program identifier that someone extended keeps their part.
    ASSERT_EQ(module.registerServer(), S_OK);
    CreateKey(kProgramId + L"\\Shell");
    ASSERT_EQ(module.unregisterServer(), S_OK);
    EXPECT_TRUE(KeyExists(kProgramId + L"\\Shell"));
    EXPECT_FALSE(KeyExists(kProgramId + L"\\CurVer"));
    // Unregistering kept this key because of the planted Shell subkey, so the test removes it
    // itself before the last registration.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgramId.c_str());

    ASSERT_EQ(module.registerServer(), S_OK);
    // Creating the control goes through the fresh entries, which checks that they work as well as
    // exist.
    EXPECT_TRUE(CreateByProgramId());
}

}  // namespace
}  // namespace spectrel2::windows::test
