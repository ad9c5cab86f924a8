/*
 * Presents the control's property catalogue as GObject properties and carries values between
 * GValue and the control. Installing the properties builds one parameter specification for each
 * catalogue entry, and this registers the enumeration types on first need. Reads and writes then
 * branch on what the GValue holds, except for the scale font, which travels as a text such as
 * "Courier New Bold 9.75". The formatter and the parser of that text must agree on word order and
 * style words, since a host may write back what it read.
 */
#include "gst/object_properties.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

#include "gst/property_names.hpp"

namespace spectrel2::gst {

namespace {

// A size of 97500 is thus 9.75 points.
constexpr int64_t kFontSizeUnitsPerPoint = 10000;
constexpr int16_t kNormalWeight = 400;
constexpr int16_t kBoldWeight = 700;

// Every enumeration of the catalogue registered once as a GEnum type; GLib
// keeps pointers to the values and their names for the process's life.
class EnumerationTypes {
public:
    EnumerationTypes() {
        for (const Enumeration& enumeration : Enumerations()) {
            // The strings and value arrays sit in deques because appending to a deque leaves
            // earlier elements where they are. In a vector, growth would move short strings, whose
            // characters may lie inside the string object, and the stored pointers would dangle.
            const std::vector<std::string> nicks = MemberNicks(enumeration);
            auto& values = values_.emplace_back();
            for (std::size_t i = 0; i < enumeration.members.size(); ++i) {
                const EnumerationMember& member = enumeration.members[i];
                const char* name = strings_.emplace_back(member.name).c_str();
                const char* nick = strings_.emplace_back(nicks[i]).c_str();
                values.push_back({member.value, name, nick});
            }
            // GLib finds the end of the array by this entry with null names. It must be added
            // before data() is taken, as a later push_back could reallocate the array.
            values.push_back({0, nullptr, nullptr});
            const std::string typeName = "Spectrel2" + std::string(enumeration.name);
            // A name already registered in this process is reused, because GLib refuses to
            // register the same type name twice.
            GType type = g_type_from_name(typeName.c_str());
            if (type == 0) type = g_enum_register_static(strings_.emplace_back(typeName).c_str(), values.data());
            types_[enumeration.name] = type;
        }
    }
    // Throws std::out_of_range for an enumeration that is not in the catalogue.
    GType Of(const Enumeration& enumeration) const { return types_.at(enumeration.name); }

private:
    std::deque<std::string> strings_;
    std::deque<std::vector<GEnumValue>> values_;
    std::map<std::string_view, GType> types_;
};

// Built on the first call, so the types are registered before any parameter specification refers
// to them.
const EnumerationTypes& Types() {
    static const EnumerationTypes types;
    return types;
}

GParamSpec* ParamFor(const PropertyInfo& property) {
    const std::string name = AttributeName(property.name);
    const std::string nick(property.name);
    const auto flags = static_cast<GParamFlags>((property.writable ? G_PARAM_READWRITE : G_PARAM_READABLE));
    switch (property.type) {
        case PropertyType::Colour:
            return g_param_spec_uint(name.c_str(), nick.c_str(), "Colour: 0x00BBGGRR, or 0x80000000 + a system colour index",
                                     static_cast<guint>(property.minimum), static_cast<guint>(property.maximum),
                                     static_cast<guint>(property.defaultValue), flags);
        case PropertyType::Boolean:
            return g_param_spec_boolean(name.c_str(), nick.c_str(), nick.c_str(), property.defaultValue != 0, flags);
        case PropertyType::Enumeration: {
            const GType type = EnumerationType(*property.enumeration);
            GEnumClass* enumClass = static_cast<GEnumClass*>(g_type_class_ref(type));
            // GLib accepts only a member as the default of an enum parameter, so this is checked
            // first, while the class reference keeps the value table available.
            const bool member = g_enum_get_value(enumClass, static_cast<gint>(property.defaultValue)) != nullptr;
            g_type_class_unref(enumClass);
            if (member)
                return g_param_spec_enum(name.c_str(), nick.c_str(), nick.c_str(), type,
                                         static_cast<gint>(property.defaultValue), flags);
            break;  // a default outside the members: offered as a number
        }
        case PropertyType::Integer: break;
        case PropertyType::Font:
            return g_param_spec_string(name.c_str(), nick.c_str(), "Font: Face [Bold] [Italic] [Underline] [Strikethrough] SIZE",
                                       nullptr, flags);
    }
    return g_param_spec_int(name.c_str(), nick.c_str(), nick.c_str(), static_cast<gint>(property.minimum),
                            static_cast<gint>(property.maximum), static_cast<gint>(property.defaultValue), flags);
}

// %g drops trailing zeros and keeps at most six significant digits: 120000 gives "12", 97500 gives
// "9.75".
std::string FormatPoints(int64_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(size) / kFontSizeUnitsPerPoint);
    return text;
}

}  // namespace

GType EnumerationType(const Enumeration& enumeration) { return Types().Of(enumeration); }

// Ids follow catalogue order, so the entry for an id is at index id - first. `first` must be at
// least 1, as GObject reserves id 0.
void InstallProperties(GObjectClass* objectClass, guint first) {
    guint id = first;
    for (const PropertyInfo& property : Properties()) g_object_class_install_property(objectClass, id++, ParamFor(property));
}

void ReadProperty(const Control& control, const PropertyInfo& property, GValue* value) {
    if (property.type == PropertyType::Font) {
        g_value_set_string(value, FontDescription(control.ScaleFont()).c_str());
        return;
    }
    const int64_t v = control.Property(property.name).value_or(0);
    // The GValue's type decides, not the catalogue's, because an enumeration may have been
    // installed as an int.
    if (G_VALUE_HOLDS_UINT(value)) g_value_set_uint(value, static_cast<guint>(v));
    else if (G_VALUE_HOLDS_BOOLEAN(value)) g_value_set_boolean(value, v != 0);
    else if (G_VALUE_HOLDS_ENUM(value)) g_value_set_enum(value, static_cast<gint>(v));
    else if (G_VALUE_HOLDS_INT(value)) g_value_set_int(value, static_cast<gint>(v));
}

bool WriteProperty(Control& control, const PropertyInfo& property, const GValue* value) {
    if (property.type == PropertyType::Font) {
        const char* text = g_value_get_string(value);
        // A null string is parsed as an empty one, which is rejected, so the scale font stays as
        // it was.
        const auto font = ParseFontDescription(text ? text : "", control.ScaleFont());
        if (!font) return false;
        control.SetScaleFont(*font);
        return true;
    }
    int64_t v = 0;
    if (G_VALUE_HOLDS_UINT(value)) v = g_value_get_uint(value);
    // An automation boolean: 0 or -1.
    else if (G_VALUE_HOLDS_BOOLEAN(value)) v = g_value_get_boolean(value) ? -1 : 0;
    else if (G_VALUE_HOLDS_ENUM(value)) v = g_value_get_enum(value);
    else if (G_VALUE_HOLDS_INT(value)) v = g_value_get_int(value);
    else return false;
    return control.SetProperty(property.name, v);
}

std::string FontDescription(const ScaleFontInfo& font) {
    std::string text = font.face;
    // Weights below 700 leave no trace in the text; parsing it back gives 400.
    if (font.weight >= kBoldWeight) text += " Bold";
    if (font.italic) text += " Italic";
    if (font.underline) text += " Underline";
    if (font.strikethrough) text += " Strikethrough";
    return text + " " + FormatPoints(font.size);
}

std::optional<ScaleFontInfo> ParseFontDescription(std::string_view description, const ScaleFontInfo& base) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < description.size();) {
        // Without a further space, find returns npos and min turns it into the end of the text.
        // Runs of spaces yield empty words, which are skipped.
        const std::size_t end = std::min(description.find(' ', at), description.size());
        if (end > at) words.push_back(description.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty()) return std::nullopt;
    double points = 0;
    const std::string last(words.back());
    const auto [rest, error] = std::from_chars(last.data(), last.data() + last.size(), points);
    // The whole last word must be a number, so "12pt" fails. Writing the test as !(points > 0)
    // also turns away NaN, and the upper limit keeps the scaled size within 1e10.
    if (error != std::errc() || rest != last.data() + last.size() || !(points > 0) || points > 1e6) return std::nullopt;
    words.pop_back();

    // Starting from `base` keeps whatever the text cannot express, while weight and styles are
    // reset so that a missing word means off.
    ScaleFontInfo font = base;
    font.size = std::llround(points * kFontSizeUnitsPerPoint);
    font.weight = kNormalWeight;
    font.italic = font.underline = font.strikethrough = false;
    const std::map<std::string_view, bool ScaleFontInfo::*> flags{
        {"Italic", &ScaleFontInfo::italic}, {"Underline", &ScaleFontInfo::underline}, {"Strikethrough", &ScaleFontInfo::strikethrough}};
    // Style words are taken from the end, in any order, until another word appears. "Courier New
    // Italic Bold" leaves "Courier New", and "Bold Sans" stays whole as a face.
    while (!words.empty()) {
        if (words.back() == "Bold") font.weight = kBoldWeight;
        else if (const auto flag = flags.find(words.back()); flag != flags.end()) font.*(flag->second) = true;
        else break;
        words.pop_back();
    }
    font.face.clear();
    for (const std::string_view word : words) font.face += (font.face.empty() ? "" : " ") + std::string(word);
    // A text such as "Bold 12" names no face and restyles the base one.
    if (font.face.empty()) font.face = base.face;
    return font;
}

}  // namespace spectrel2::gst
