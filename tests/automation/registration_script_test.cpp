/*
 * Parses registration scripts and runs them against a registry kept in memory, so no test touches
 * the real one. ParseRegistrationScript turns text and replacements into a RegistrationScript, or
 * into nothing if the text breaks the grammar; RunRegistrationScript then applies it through the
 * Registry interface in Register or Unregister mode. The ComponentRegistration tests use the
 * script file of the component itself, while the RegistrationScript tests use short inline texts.
 * Results are judged by the keys and values left in MemoryRegistry, which starts empty in each
 * test that creates one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "automation/identity.hpp"
#include "automation/registration_script.hpp"

namespace spectrel2::automation {
namespace {

// A registry in memory: every key by its full path, with its values.
class MemoryRegistry final : public Registry {
public:
    // Adds the ancestors of a path before the key itself: A\B\C yields A, A\B and A\B\C. Indexing
    // the map leaves the values of existing keys alone. The failure test comes first, so a refused
    // key leaves no ancestors behind.
    int32_t CreateKey(RegistryRoot root, const std::string& path) override {
        if (failOn == path) return kFailure;
        for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
            keys[{root, path.substr(0, at)}];
        }
        keys[{root, path}];
        return 0;
    }
    bool KeyExists(RegistryRoot root, const std::string& path) override { return keys.count({root, path}) != 0; }
    // Looks at the whole subtree, which gives the same answer as direct children because CreateKey
    // fills in the levels between.
    bool HasSubkeys(RegistryRoot root, const std::string& path) override {
        for (const auto& [key, values] : keys) {
            if (IsBelow(key, root, path)) return true;
        }
        return false;
    }
    // Removes the key with all that lies below it and leaves its parents. A path that does not
    // exist also counts as success.
    int32_t DeleteTree(RegistryRoot root, const std::string& path) override {
        std::erase_if(keys, [&](const auto& entry) { return entry.first == Path{root, path} || IsBelow(entry.first, root, path); });
        return 0;
    }
    int32_t SetValue(RegistryRoot root, const std::string& path, const std::string& name,
                     const RegistryValue& value) override {
        // Overwrites a value of the same name. A missing key would appear here without its
        // ancestors, unlike in CreateKey.
        keys[{root, path}][name] = value;
        return 0;
    }

    // Looks under ClassesRoot, with an empty name standing for the default value. A missing key
    // and a missing value both give nullopt, so a comparison fails instead of throwing.
    std::optional<RegistryValue> Value(const std::string& path, const std::string& name = "") const {
        const auto key = keys.find({RegistryRoot::ClassesRoot, path});
        if (key == keys.end()) return std::nullopt;
        const auto value = key->second.find(name);
        if (value == key->second.end()) return std::nullopt;
        return value->second;
    }
    // Drops the root from each entry, so equal paths under two roots would merge into one.
    std::set<std::string> Paths() const {
        std::set<std::string> paths;
        for (const auto& [key, values] : keys) paths.insert(key.second);
        return paths;
    }

    using Path = std::pair<RegistryRoot, std::string>;
    // The added backslash makes the prefix end at a level boundary: CLSID\X is below CLSID, but
    // CLSIDX is not, and neither is CLSID itself.
    static bool IsBelow(const Path& key, RegistryRoot root, const std::string& path) {
        return key.first == root && key.second.rfind(path + '\\', 0) == 0;
    }

    static constexpr int32_t kFailure = static_cast<int32_t>(0x80070005u);
    // An entry with an empty inner map is a key that exists without values.
    std::map<Path, std::map<std::string, RegistryValue>> keys;
    // The exact path whose creation fails, whatever its root. Keys above or below it are not
    // affected by the comparison.
    std::string failOn;
};

constexpr char kModule[] = "C:\\Program Files\\Spectrel2\\OmbrixSpectrel2.dll";

// Reads the script from the path that the build supplies as a macro and puts the module path in
// place of MODULE. A non-fatal check is used because the function returns a value; on a parse
// failure the caller gets an empty script and the test is already marked as failed.
RegistrationScript ComponentScript(const std::string& module = kModule) {
    std::ifstream file(SPECTREL2_REGISTRATION_SCRIPT);
    std::stringstream text;
    text << file.rdbuf();
    auto script = ParseRegistrationScript(text.str(), {{"MODULE", module}});
    EXPECT_TRUE(script.has_value());
    return script.value_or(RegistrationScript{});
}

const std::string kClassKey = std::string("CLSID\\") + kClassId;

TEST(ComponentRegistration, WritesTheClassAndProgramIdentifiers) {
    MemoryRegistry registry;
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), 0);

    const std::string id = kClassId;
    const std::string name = kClassName;
    // An empty value name selects the default value of the key. The expected data are strings
    // throughout, even for entries such as 0 and 131473.
    const struct {
        std::string path, value, expected;
    } entries[] = {
        {kVersionedProgramId, "", name},
        {std::string(kVersionedProgramId) + "\\CLSID", "", id},
        {kProgramId, "", name},
        {std::string(kProgramId) + "\\CLSID", "", id},
        {std::string(kProgramId) + "\\CurVer", "", kVersionedProgramId},
        {kClassKey, "", name},
        {kClassKey + "\\ProgID", "", kVersionedProgramId},
        {kClassKey + "\\VersionIndependentProgID", "", kProgramId},
        {kClassKey + "\\InprocServer32", "", kModule},
        {kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClassKey + "\\ToolboxBitmap32", "", std::string(kModule) + ", 101"},
        {kClassKey + "\\MiscStatus", "", "0"},
        {kClassKey + "\\MiscStatus\\1", "", "131473"},
        {kClassKey + "\\TypeLib", "", kLibraryId},
        {kClassKey + "\\Version", "", "2.0"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.path + " " + entry.value);
        EXPECT_EQ(registry.Value(entry.path, entry.value), RegistryValue(entry.expected));
    }
    // These keys carry their meaning by existing, so they must be present and hold no value, not
    // even a default one.
    for (const char* empty : {"Programmable", "Control", "Insertable"}) {
        EXPECT_TRUE(registry.KeyExists(RegistryRoot::ClassesRoot, kClassKey + "\\" + empty)) << empty;
        EXPECT_TRUE(registry.keys.at({RegistryRoot::ClassesRoot, kClassKey + "\\" + empty}).empty()) << empty;
    }
}

TEST(ComponentRegistration, RegisteringAgainRemovesForeignSubkeysOfTheClass) {
    MemoryRegistry registry;
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), 0);
    const auto firstTime = registry.keys;
    // Adds three kinds of leftovers: a new branch of two levels, a subkey under a key the script
    // writes, and an extra value in a key the script writes.
    registry.CreateKey(RegistryRoot::ClassesRoot, kClassKey + "\\Implemented Categories\\{0}");
    registry.CreateKey(RegistryRoot::ClassesRoot, kClassKey + "\\Control\\Extra");
    registry.SetValue(RegistryRoot::ClassesRoot, kClassKey + "\\InprocServer32", "Stale", RegistryValue(7u));

    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), 0);
    // Compares the full map, values included. Merely writing the script's entries again would
    // leave the leftovers in place, so the old class tree has to go first.
    EXPECT_EQ(registry.keys, firstTime);
}

TEST(ComponentRegistration, RemovalLeavesClsidAndWhatOthersAdded) {
    MemoryRegistry registry;
    // Stands for another component's class. Creating it also creates CLSID, which the script
    // shares and must not remove.
    registry.CreateKey(RegistryRoot::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), 0);
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Unregister, registry), 0);
    EXPECT_EQ(registry.Paths(), (std::set<std::string>{"CLSID", "CLSID\\{00000000-0000-0000-0000-000000000001}"}));

    // A program identifier that someone else extended keeps their subkey.
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), 0);
    registry.CreateKey(RegistryRoot::ClassesRoot, std::string(kProgramId) + "\\Shell");
    ASSERT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Unregister, registry), 0);
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::ClassesRoot, std::string(kProgramId) + "\\Shell"));
    // The extended key survives for the sake of Shell, but the script's own subkey below it is
    // still taken away.
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::ClassesRoot, std::string(kProgramId) + "\\CurVer"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::ClassesRoot, kVersionedProgramId));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::ClassesRoot, kClassKey));
}

TEST(ComponentRegistration, AModulePathCannotChangeTheScript) {
    // Quotes and braces in a path stay text: they are replaced after reading.
    const std::string odd = "C:\\O'Brien\\} = s 'x' {\\%MODULE%.dll";
    MemoryRegistry registry;
    ASSERT_EQ(RunRegistrationScript(ComponentScript(odd), ScriptMode::Register, registry), 0);
    // The path itself contains %MODULE%, so this also shows that replaced text is not searched for
    // replacements again.
    EXPECT_EQ(registry.Value(kClassKey + "\\InprocServer32"), RegistryValue(odd));
    EXPECT_EQ(registry.Value(kClassKey + "\\ToolboxBitmap32"), RegistryValue(odd + ", 101"));
}

TEST(ComponentRegistration, TheFirstFailureEndsTheRunAndKeepsWhatWasDone) {
    MemoryRegistry registry;
    registry.failOn = kClassKey + "\\InprocServer32";
    EXPECT_EQ(RunRegistrationScript(ComponentScript(), ScriptMode::Register, registry), MemoryRegistry::kFailure);
    // ProgID was written before the failing key and stays, as nothing is rolled back. Control
    // would have come later and is absent.
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::ClassesRoot, kClassKey + "\\ProgID"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::ClassesRoot, kClassKey + "\\Control"));
}

TEST(RegistrationScript, ReadsTheGrammar) {
    // Packs the grammar into one text: a comment, a short and a long root name, the key rules, and
    // a key name that starts with a brace without opening a block. Inside quotes, two apostrophes
    // stand for one, so the default value becomes It's us. Numbers may be quoted hexadecimal, as
    // in &H55, or plain decimal with a sign.
    const auto script = ParseRegistrationScript(
        "HKLM { // a comment\n"
        "  NoRemove Software { ForceRemove {0BE35203-8F91-11CE-9DE3-00AA004BB851} = s 'It''s %WHO%'\n"
        "    { val Count = d '&H55' val Minus = d -1 Delete Old Plain = d 12 } } }\n"
        "HKEY_CURRENT_USER { Key }",
        {{"WHO", "us"}});
    ASSERT_TRUE(script);
    ASSERT_EQ(script->roots.size(), 2u);
    EXPECT_EQ(script->roots[0].root, RegistryRoot::LocalMachine);
    EXPECT_EQ(script->roots[1].root, RegistryRoot::CurrentUser);
    const ScriptKey& software = script->roots[0].keys.at(0);
    EXPECT_EQ(software.rule, KeyRule::NoRemove);
    const ScriptKey& guid = software.subkeys.at(0);
    EXPECT_EQ(guid.name, "{0BE35203-8F91-11CE-9DE3-00AA004BB851}");
    EXPECT_EQ(guid.rule, KeyRule::ForceRemove);
    EXPECT_EQ(guid.defaultValue, RegistryValue(std::string("It's us")));
    // The inner block has four entries: the two marked val become named values and the other two
    // become subkeys, both in script order.
    ASSERT_EQ(guid.namedValues.size(), 2u);
    EXPECT_EQ(guid.namedValues[0], (std::pair<std::string, RegistryValue>{"Count", 0x55u}));
    // Numbers are held as unsigned 32-bit values, so -1 wraps to 0xFFFFFFFF.
    EXPECT_EQ(guid.namedValues[1], (std::pair<std::string, RegistryValue>{"Minus", 0xFFFFFFFFu}));
    ASSERT_EQ(guid.subkeys.size(), 2u);
    EXPECT_EQ(guid.subkeys[0].rule, KeyRule::Delete);
    EXPECT_EQ(guid.subkeys[1].defaultValue, RegistryValue(12u));
}

TEST(RegistrationScript, RefusesWhatIsNotTheGrammar) {
    // In order: an unclosed quote, a missing closing brace, an unknown root, an unknown value
    // kind, a number that is not one, a number too large, a backslash in a key name, a missing
    // value and a surplus closing brace. The large number, &H100000000, is one more than
    // 0xFFFFFFFF, the greatest that 32 bits hold.
    const char* broken[] = {
        "HKCR { Key = s 'unclosed }",
        "HKCR { Key",
        "HKXX { Key }",
        "HKCR { Key = x 'text' }",
        "HKCR { Key = d 'twelve' }",
        "HKCR { Key = d '&H100000000' }",
        "HKCR { 'A\\B' }",
        "HKCR { Key = }",
        "HKCR { Key } }",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(ParseRegistrationScript(text, {})) << text;
    }
}

TEST(RegistrationScript, DeleteRemovesOnRegistrationOnly) {
    MemoryRegistry registry;
    // Creates Old as well as Old\Sub, so the Delete rule meets a key with content.
    registry.CreateKey(RegistryRoot::ClassesRoot, "Old\\Sub");
    const auto script = ParseRegistrationScript("HKCR { Delete Old Kept = s 'x' }", {});
    ASSERT_TRUE(script);
    ASSERT_EQ(RunRegistrationScript(*script, ScriptMode::Register, registry), 0);
    // Both Old keys are gone and Delete did not create Old anew, while the ordinary key after it
    // was written.
    EXPECT_EQ(registry.Paths(), (std::set<std::string>{"Kept"}));
    ASSERT_EQ(RunRegistrationScript(*script, ScriptMode::Unregister, registry), 0);
    EXPECT_TRUE(registry.Paths().empty());
}

}  // namespace
}  // namespace spectrel2::automation
