/*
 * Turns a registration script into a tree of keys and then applies that tree to a registry or
 * takes it back out. The lexer cuts the text into tokens, and a recursive-descent parser with one
 * token of lookahead builds the roots, keys and values, replacing placeholders as it copies token
 * texts. A runner then walks the finished tree, one root block at a time. Parsing never touches
 * the registry, so a script with a syntax error changes nothing.
 */
#include "automation/registration_script.hpp"

#include <cctype>
#include <charconv>
#include <string_view>

namespace spectrel2::automation {
namespace {

struct Token {
    enum class Kind : uint8_t { Word, Quoted, Open, Close, Equals, End } kind = Kind::End;
    std::string text;
};

// The character functions are undefined for negative values, which a plain char can hold, hence
// the cast to unsigned char here and below.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Splits the text into words, quoted texts ('' inside stands for one quote)
// and the three marks. A brace directly followed by a hex digit opens a bare
// GUID such as {0BE35203-...}, which is one word up to its closing brace.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // False on a quote that is never closed.
    bool Next(Token& token) {
        SkipSpace();
        // Clears the text as well, because Quoted appends to it. The fresh token has kind End, so
        // running out of text succeeds with an End token.
        token = Token{};
        if (at_ >= text_.size()) return true;
        const char c = text_[at_];
        // The hex test also matches letters such as the F of ForceRemove or the D of Delete, so a
        // block's opening brace needs white space before a key that starts with a hex digit.
        if (c == '{' && at_ + 1 < text_.size() && IsHexDigit(text_[at_ + 1])) {
            const size_t close = text_.find('}', at_);
            if (close == std::string_view::npos) return false;
            token = {Token::Kind::Word, std::string(text_.substr(at_, close + 1 - at_))};
            at_ = close + 1;
            return true;
        }
        if (c == '{' || c == '}' || c == '=') {
            token.kind = c == '{' ? Token::Kind::Open : c == '}' ? Token::Kind::Close : Token::Kind::Equals;
            ++at_;
            return true;
        }
        if (c == '\'') return Quoted(token);
        const size_t start = at_;
        // At least one character is consumed, since spaces, marks and quotes were handled above. A
        // // inside a word does not start a comment: a//b is one word.
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '{' && text_[at_] != '}' &&
               text_[at_] != '=' && text_[at_] != '\'') {
            ++at_;
        }
        token = {Token::Kind::Word, std::string(text_.substr(start, at_ - start))};
        return true;
    }

private:
    void SkipSpace() {
        for (;;) {
            while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
            // At the end of the text substr yields an empty view, so the loop ends there too.
            if (text_.substr(at_, 2) != "//") return;
            const size_t end = text_.find('\n', at_);
            // Stops on the newline itself, which the next round skips as white space.
            at_ = end == std::string_view::npos ? text_.size() : end;
        }
    }

    // Starts on the opening quote and ends just past the closing one. For 'it''s' the doubled
    // quote adds one quote and skips its partner, giving it's.
    bool Quoted(Token& token) {
        token.kind = Token::Kind::Quoted;
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != '\'') {
                token.text += text_[at_];
            } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                token.text += '\'';
                ++at_;
            } else {
                ++at_;
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

std::optional<RegistryRoot> RootNamed(std::string_view name) {
    static constexpr struct {
        std::string_view shortName, longName;
        RegistryRoot root;
    } kRoots[] = {
        {"HKCR", "HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},
        {"HKCU", "HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
        {"HKLM", "HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
        {"HKU", "HKEY_USERS", RegistryRoot::Users},
        {"HKCC", "HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig},
    };
    for (const auto& entry : kRoots) {
        if (EqualsIgnoringCase(name, entry.shortName) || EqualsIgnoringCase(name, entry.longName)) return entry.root;
    }
    return std::nullopt;
}

// A number as `d` takes it: decimal (a negative one wraps to 32 bits) or &H hex.
std::optional<uint32_t> ParseNumber(std::string_view text) {
    // A lone &H is too short for the hex branch and then fails as a decimal.
    int base = 10;
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        text.remove_prefix(2);
        base = 16;
    }
    bool negative = false;
    if (base == 10 && !text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text has to be used up, so 12x fails, as does a lone minus sign, which is empty by
    // now. The limit applies before negation: 4294967296 is refused with or without a minus.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > UINT32_MAX) return std::nullopt;
    const auto number = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps by definition: -1 becomes 0xFFFFFFFF.
    return negative ? 0u - number : number;
}

// Each parsing method starts with its first token already in token_ and, on success, leaves the
// token after its last one there. A failure abandons the whole parse, so nothing is rewound.
class Parser {
public:
    Parser(std::string_view text, const ScriptReplacements& replacements) : lexer_(text), replacements_(replacements) {}

    std::optional<RegistrationScript> Script() {
        RegistrationScript script;
        if (!Advance()) return std::nullopt;
        // A text with no tokens gives a script without roots, which counts as a success.
        while (token_.kind != Token::Kind::End) {
            if (token_.kind != Token::Kind::Word) return std::nullopt;
            const auto root = RootNamed(token_.text);
            if (!root || !Advance() || token_.kind != Token::Kind::Open || !Advance()) return std::nullopt;
            ScriptRoot block{*root, {}};
            if (!Body(block.keys, nullptr)) return std::nullopt;
            script.roots.push_back(std::move(block));
        }
        return script;
    }

private:
    bool Advance() { return lexer_.Next(token_); }

    // Keys (and, inside a key, named values) up to and including the closing brace.
    bool Body(std::vector<ScriptKey>& keys, ScriptKey* owner) {
        // The end of the text is neither a closing brace nor a name, so an unclosed block fails in
        // Key instead of looping.
        while (token_.kind != Token::Kind::Close) {
            // Directly under a root there is no owner, so val is an ordinary key name there.
            // Inside a key, a subkey of that name has to be quoted.
            if (token_.kind == Token::Kind::Word && owner && EqualsIgnoringCase(token_.text, "val")) {
                if (!Advance()) return false;
                auto name = Name();
                RegistryValue value;
                if (!name || token_.kind != Token::Kind::Equals || !Advance() || !Value(value)) return false;
                owner->namedValues.emplace_back(std::move(*name), std::move(value));
                continue;
            }
            // Built as a local and moved into the list only when complete. Nested calls hold a
            // pointer to it as their owner, which growth of the list could otherwise invalidate.
            ScriptKey key;
            if (!Key(key)) return false;
            keys.push_back(std::move(key));
        }
        return Advance();
    }

    bool Key(ScriptKey& key) {
        // Only an unquoted word can be a rule, so a key that is itself called Delete is written in
        // quotes.
        if (token_.kind == Token::Kind::Word) {
            static constexpr std::pair<std::string_view, KeyRule> kRules[] = {
                {"ForceRemove", KeyRule::ForceRemove}, {"NoRemove", KeyRule::NoRemove}, {"Delete", KeyRule::Delete}};
            for (const auto& [word, rule] : kRules) {
                if (EqualsIgnoringCase(token_.text, word)) {
                    key.rule = rule;
                    if (!Advance()) return false;
                    break;
                }
            }
        }
        // The checks below see the name after replacement, so a placeholder whose text contains a
        // backslash fails the parse as well.
        auto name = Name();
        // One name is one key: a backslash would reach into another path.
        if (!name || name->empty() || name->find('\\') != std::string::npos) return false;
        key.name = std::move(*name);
        // The default value comes before the block, and both are optional: a name alone is a
        // complete key.
        if (token_.kind == Token::Kind::Equals) {
            RegistryValue value;
            if (!Advance() || !Value(value)) return false;
            key.defaultValue = std::move(value);
        }
        if (token_.kind == Token::Kind::Open) {
            if (!Advance()) return false;
            return Body(key.subkeys, &key);
        }
        return true;
    }

    std::optional<std::string> Name() {
        if (token_.kind != Token::Kind::Word && token_.kind != Token::Kind::Quoted) return std::nullopt;
        // Copied before Advance, which overwrites token_.
        std::string name = Replace(token_.text);
        if (!Advance()) return std::nullopt;
        return name;
    }

    bool Value(RegistryValue& value) {
        if (token_.kind != Token::Kind::Word) return false;
        // The letter s demands a quoted text, while d takes a quoted text or a bare word.
        // Placeholders are replaced only for s; a number is parsed from the token as written.
        const bool isString = EqualsIgnoringCase(token_.text, "s");
        const bool isNumber = EqualsIgnoringCase(token_.text, "d");
        if ((!isString && !isNumber) || !Advance()) return false;
        if (isString) {
            if (token_.kind != Token::Kind::Quoted) return false;
            value = Replace(token_.text);
        } else {
            if (token_.kind != Token::Kind::Quoted && token_.kind != Token::Kind::Word) return false;
            const auto number = ParseNumber(token_.text);
            if (!number) return false;
            value = *number;
        }
        return Advance();
    }

    // Known %NAME% placeholders become their text; anything else stays.
    std::string Replace(const std::string& text) const {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            // With MODULE standing for a.dll, 100%,%MODULE% becomes 100%,a.dll: the comma between
            // the first two signs is no known name, so only one character is copied and the second
            // sign can still open %MODULE%. Replacement text goes straight to the output and is
            // not scanned again.
            const size_t close = text[at] == '%' ? text.find('%', at + 1) : std::string::npos;
            if (close != std::string::npos) {
                const auto found = replacements_.find(text.substr(at + 1, close - at - 1));
                if (found != replacements_.end()) {
                    out += found->second;
                    at = close + 1;
                    continue;
                }
            }
            out += text[at++];
        }
        return out;
    }

    Lexer lexer_;
    // Held by reference, so the map must outlive the parser.
    const ScriptReplacements& replacements_;
    Token token_;
};

// Applies the keys of one root block. Paths grow by one name per level of recursion, and the first
// negative status unwinds all levels.
class Runner {
public:
    Runner(RegistryRoot root, Registry& registry) : root_(root), registry_(registry) {}

    int32_t Register(const ScriptKey& key, const std::string& parent) {
        const std::string path = Join(parent, key.name);
        // Returns before values and subkeys, so whatever the script nests under a Delete key has
        // no effect.
        if (key.rule == KeyRule::Delete) return registry_.DeleteTree(root_, path);
        if (key.rule == KeyRule::ForceRemove) {
            // Clearing the old tree first keeps stale values and subkeys out of the new key.
            if (const int32_t status = registry_.DeleteTree(root_, path); status < 0) return status;
        }
        if (const int32_t status = registry_.CreateKey(root_, path); status < 0) return status;
        if (key.defaultValue) {
            if (const int32_t status = registry_.SetValue(root_, path, "", *key.defaultValue); status < 0) return status;
        }
        for (const auto& [name, value] : key.namedValues) {
            if (const int32_t status = registry_.SetValue(root_, path, name, value); status < 0) return status;
        }
        for (const ScriptKey& subkey : key.subkeys) {
            if (const int32_t status = Register(subkey, path); status < 0) return status;
        }
        return 0;
    }

    // Removes what registration made: a replaced key entirely, a plain key
    // once the subkeys the script names are gone and no others remain.
    int32_t Unregister(const ScriptKey& key, const std::string& parent) {
        const std::string path = Join(parent, key.name);
        // A Delete key was not created by registration, so there is nothing to undo. A missing key
        // counts as done, which lets removal run twice.
        if (key.rule == KeyRule::Delete || !registry_.KeyExists(root_, path)) return 0;
        if (key.rule == KeyRule::ForceRemove) return registry_.DeleteTree(root_, path);
        // Subkeys go first, so that the HasSubkeys test below sees only those the script did not
        // remove. This also runs for NoRemove keys: CLSID stays, but a ForceRemove class key under
        // it is deleted.
        for (const ScriptKey& subkey : key.subkeys) {
            if (const int32_t status = Unregister(subkey, path); status < 0) return status;
        }
        if (key.rule == KeyRule::NoRemove || registry_.HasSubkeys(root_, path)) return 0;
        return registry_.DeleteTree(root_, path);
    }

private:
    static std::string Join(const std::string& parent, const std::string& name) {
        // A top-level key has no parent and must not start with a backslash: CLSID stays as it is,
        // and a child Foo becomes CLSID\Foo.
        return parent.empty() ? name : parent + '\\' + name;
    }

    RegistryRoot root_;
    Registry& registry_;
};

}  // namespace

std::optional<RegistrationScript> ParseRegistrationScript(const std::string& text,
                                                          const ScriptReplacements& replacements) {
    return Parser(text, replacements).Script();
}

// Both modes walk roots and keys in script order. Only a negative status stops the run; a positive
// one is dropped and the result is still 0.
int32_t RunRegistrationScript(const RegistrationScript& script, ScriptMode mode, Registry& registry) {
    for (const ScriptRoot& block : script.roots) {
        Runner runner(block.root, registry);
        for (const ScriptKey& key : block.keys) {
            const int32_t status = mode == ScriptMode::Register ? runner.Register(key, "") : runner.Unregister(key, "");
            if (status < 0) return status;
        }
    }
    return 0;
}

}  // namespace spectrel2::automation
