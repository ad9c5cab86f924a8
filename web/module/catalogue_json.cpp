/*
 * Builds the catalogue's JSON by joining strings. Quoted and Number turn single values into JSON
 * text, Member puts a key before such text, and CatalogueJson nests the pieces from the inside
 * out, finishing both lists before the outer object wraps them. Nothing is kept between calls, so
 * each call walks the tables again.
 */
#include "web/module/catalogue_json.hpp"

#include <cstdio>
#include <string_view>

#include "spectrel2/control.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::web {
namespace {

// A JSON string of `text`: quotes, backslashes and control characters escaped.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            // Bytes from 0x80 up also land here, because the unsigned comparison keeps them from
            // looking negative, so UTF-8 text passes through unchanged.
            out += c;
        }
    }
    return out + "\"";
}

std::string Number(int64_t value) { return std::to_string(value); }

// Only the key is quoted: `value` must already be JSON, so text has to go through Quoted first.
std::string Member(std::string_view key, const std::string& value) { return Quoted(key) + ":" + value; }

}  // namespace

std::string CatalogueJson() {
    std::string properties;
    for (const PropertyInfo& p : Properties()) {
        // Still empty only before the first entry, so no comma leads or trails.
        if (!properties.empty()) properties += ",";
        properties += "{" + Member("name", Quoted(p.name)) + "," + Member("type", Quoted(PropertyTypeName(p.type))) + "," +
                      Member("enumeration", p.enumeration ? Quoted(p.enumeration->name) : "null") + "," +
                      Member("writable", p.writable ? "true" : "false") + "," +
                      Member("saved", p.saved ? "true" : "false") + "," + Member("default", Number(p.defaultValue)) +
                      "," + Member("minimum", Number(p.minimum)) + "," + Member("maximum", Number(p.maximum)) + "}";
    }
    std::string enumerations;
    for (const Enumeration& e : Enumerations()) {
        // Fresh for each enumeration, which restarts the comma test; one without members yields
        // [].
        std::string members;
        for (const EnumerationMember& m : e.members) {
            if (!members.empty()) members += ",";
            members += "{" + Member("name", Quoted(m.name)) + "," + Member("value", Number(m.value)) + "}";
        }
        if (!enumerations.empty()) enumerations += ",";
        enumerations += "{" + Member("name", Quoted(e.name)) + "," + Member("members", "[" + members + "]") + "}";
    }
    const std::string limits = "{" + Member("maxSide", Number(kMaxCaptureSide)) + "," +
                               Member("maxPixels", Number(kMaxCapturePixels)) + "}";
    return "{" + Member("properties", "[" + properties + "]") + "," +
           Member("enumerations", "[" + enumerations + "]") + "," + Member("limits", limits) + "}";
}

}  // namespace spectrel2::web
