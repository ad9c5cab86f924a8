/*
 * Splits mixed-case names into lower-case words and joins them with hyphens. Both public functions
 * rest on Words: AttributeName joins all the words of one name, while MemberNicks compares the
 * words of a whole enumeration before it decides how much of each name to keep.
 */
#include "gst/property_names.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace spectrel2::gst {

namespace {

bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A word starts at a capital after a small letter or digit, at the last
// capital of a run that a small letter follows ("FFTType": "FFT", "Type"),
// and after an underscore.
std::vector<std::string> Words(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // grows in it.
            word.clear();
            continue;
        }
        const bool afterSmall = i > 0 && (IsLower(name[i - 1]) || IsDigit(name[i - 1]));
        // In "FFTType" the second T of the pair starts a word, since a capital precedes it and a
        // small letter follows.
        const bool endsCapitalRun = i > 0 && IsUpper(name[i - 1]) && i + 1 < name.size() && IsLower(name[i + 1]);
        if (IsUpper(c) && (afterSmall || endsCapitalRun) && !word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string Joined(std::span<const std::string> words) {
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) joined.push_back('-');
        joined += word;
    }
    return joined;
}

}  // namespace

std::string AttributeName(std::string_view automationName) { return Joined(Words(automationName)); }

std::vector<std::string> MemberNicks(const Enumeration& enumeration) {
    std::vector<std::vector<std::string>> words;
    for (const EnumerationMember& member : enumeration.members) words.push_back(Words(member.name));

    std::vector<std::string> nicks;
    std::set<std::string> lastWords;
    // Every member's name must give at least one word, as back() needs. An enumeration without
    // members returns here with no nicks, since both sizes are zero.
    for (const auto& w : words) lastWords.insert(w.back());
    if (lastWords.size() == words.size()) {
        for (const auto& w : words) nicks.push_back(w.back());
        return nicks;
    }
    // The leading words every member shares (never a member's last word).
    std::size_t shared = 0;
    // With FQ_44_KHZ and FQ_48_KHZ the last words coincide; "fq" is shared but "44" and "48"
    // differ, so one word is dropped. The index + 1 test also ends the search.
    const auto sharesWord = [&](std::size_t index) {
        return std::all_of(words.begin(), words.end(), [&](const std::vector<std::string>& w) {
            return index + 1 < w.size() && w[index] == words.front()[index];
        });
    };
    while (sharesWord(shared)) ++shared;
    for (const auto& w : words) nicks.push_back(Joined(std::span(w).subspan(shared)));
    return nicks;
}

}  // namespace spectrel2::gst
