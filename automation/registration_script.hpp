#pragma once

// Registration scripts: a root key, then nested blocks of keys with their
// values, each key marked ForceRemove (replaced on registration, removed with
// its subkeys), NoRemove (kept on removal) or Delete (removed on
// registration). A script runs in one of two modes against a registry:
// registration creates and replaces what it names, removal takes away what
// registration made and leaves what others added.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove '{...}' = s 'A Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//               Flags = d '&H10'
//           }
//       }
//   }
//
// Placeholders such as %MODULE% are replaced inside values and names after
// the script has been read, so a replacement text can never change the
// script's structure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace spectrel2::automation {

enum class RegistryRoot : uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// A string or a 32-bit number.
using RegistryValue = std::variant<std::string, uint32_t>;

// What a script runs against. Paths are relative to the root, their parts
// joined by a backslash; an empty value name is the key's default value. Each
// operation returns a status: 0 for success, a failure status (negative)
// otherwise.
class Registry {
public:
    virtual int32_t CreateKey(RegistryRoot root, const std::string& path) = 0;  // creates or opens
    virtual bool KeyExists(RegistryRoot root, const std::string& path) = 0;
    virtual bool HasSubkeys(RegistryRoot root, const std::string& path) = 0;
    // The key with all its subkeys; a missing key is no failure.
    virtual int32_t DeleteTree(RegistryRoot root, const std::string& path) = 0;
    virtual int32_t SetValue(RegistryRoot root, const std::string& path, const std::string& name,
                             const RegistryValue& value) = 0;

protected:
    ~Registry() = default;
};

enum class KeyRule : uint8_t { Plain, ForceRemove, NoRemove, Delete };

struct ScriptKey {
    std::string name;
    KeyRule rule = KeyRule::Plain;
    std::optional<RegistryValue> defaultValue;
    std::vector<std::pair<std::string, RegistryValue>> namedValues;  // `val name = ...`
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    RegistryRoot root = RegistryRoot::ClassesRoot;
    std::vector<ScriptKey> keys;
};

struct RegistrationScript {
    std::vector<ScriptRoot> roots;
};

// Placeholder name (without the percent signs) to its text.
using ScriptReplacements = std::map<std::string, std::string>;

// The script, its placeholders replaced; empty when the text does not follow
// the grammar.
[[nodiscard]] std::optional<RegistrationScript> ParseRegistrationScript(const std::string& text,
                                                                        const ScriptReplacements& replacements);

enum class ScriptMode : uint8_t { Register, Unregister };

// Runs the script; stops at the first failing operation and returns its
// status (what was done before it stays), else 0.
[[nodiscard]] int32_t RunRegistrationScript(const RegistrationScript& script, ScriptMode mode, Registry& registry);

}  // namespace spectrel2::automation
