/*
 * Turns a font description into a font file plus the traits the drawing code must add itself.
 * ChooseFace works out the height in pixels, tries the fixed bitmap strikes when their face is
 * named, and otherwise asks fontconfig; SystemFace goes straight to one fixed file. An empty
 * result means no file was found and leaves the fallback to the caller. Strike lookups touch only
 * the file system, while fontconfig lookups share one configuration and run one at a time under
 * its mutex.
 */
#include "platform/fonts/face_choice.hpp"

#include "platform/ascii.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace spectrel2::platform::fonts {

namespace {

constexpr std::string_view kMiscFonts = SPECTREL2_X11_MISC_FONTS;
constexpr int32_t kBoldWeight = 600;
constexpr int32_t kDefaultPoints = 10;
constexpr int32_t kPointsPerInch = 72;
constexpr const char* kDefaultFamily = "sans-serif";
constexpr const char* kSmallFontsName = "Small Fonts";

struct Strike {
    int32_t pixels;
    const char* regular;
    const char* bold;  // null: emboldened from the regular file
};
// The misc-fixed strikes with their pixel sizes, smallest first.
constexpr std::array<Strike, 11> kSmallFontsStrikes = {{
    {7, "5x7.pcf.gz", nullptr},
    {8, "5x8.pcf.gz", nullptr},
    {9, "6x9.pcf.gz", nullptr},
    {10, "6x10.pcf.gz", nullptr},
    {12, "6x12.pcf.gz", nullptr},
    {13, "6x13.pcf.gz", "6x13B.pcf.gz"},
    {14, "7x14.pcf.gz", "7x14B.pcf.gz"},
    {15, "9x15.pcf.gz", "9x15B.pcf.gz"},
    {18, "9x18.pcf.gz", "9x18B.pcf.gz"},
    {20, "10x20.pcf.gz", nullptr},
    {24, "12x24.pcf.gz", nullptr},
}};
constexpr const char* kSystemFile = "7x14B.pcf.gz";

// The error_code overload turns a missing or unreadable path into an empty result instead of an
// exception.
std::optional<std::string> MiscFile(const char* name) {
    std::string path = std::string(kMiscFonts) + "/" + name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

// The strict comparison keeps the earlier strike on a tie: 11 pixels is one away from both 10 and
// 12 and gets 6x10. Bold at 13 pixels opens 6x13B as it is; bold at 9 opens 6x9 with emboldened
// set.
std::optional<FaceChoice> SmallFontsFace(int32_t pixels, bool bold) {
    const Strike* best = &kSmallFontsStrikes.front();
    for (const Strike& s : kSmallFontsStrikes) {
        if (std::abs(s.pixels - pixels) < std::abs(best->pixels - pixels)) best = &s;
    }
    const bool boldFile = bold && best->bold;
    auto path = MiscFile(boldFile ? best->bold : best->regular);
    if (!path) return std::nullopt;
    return FaceChoice{*path, 0, kSmallFontsName, true, bold && !boldFile, false};
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Our own fontconfig configuration, loaded on first use and released at exit
// with fontconfig's own caches. Calls are serialised, as older fontconfig
// releases are not safe to call concurrently.
class Fontconfig {
public:
    static Fontconfig& Instance() {
        static Fontconfig instance;
        return instance;
    }
    // The configuration is null when loading fails, so users of Config() must check it.
    Fontconfig() : config_(FcInitLoadConfigAndFonts()) {}
    ~Fontconfig() {
        if (config_) FcConfigDestroy(config_);
        FcFini();
    }
    Fontconfig(const Fontconfig&) = delete;
    Fontconfig& operator=(const Fontconfig&) = delete;

    std::mutex& Mutex() { return mutex_; }
    FcConfig* Config() const { return config_; }

private:
    std::mutex mutex_;
    FcConfig* config_;
};

std::optional<FaceChoice> FontconfigFace(const FontDescription& description, int32_t pixels) {
    Fontconfig& fontconfig = Fontconfig::Instance();
    // Declared before the patterns, so they are destroyed while the lock is still held.
    const std::lock_guard lock(fontconfig.Mutex());
    FcConfig* const config = fontconfig.Config();
    if (!config) return std::nullopt;

    const std::string family = description.face.empty() ? kDefaultFamily : description.face;
    Pattern pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    // A weight of 0 or less counts as regular; others move from the OpenType scale to fontconfig's
    // own, where 700 becomes 200.
    const int weight = description.weight <= 0 ? FC_WEIGHT_REGULAR : FcWeightFromOpenType(description.weight);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, description.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have run: first the configuration's rules, then
    // defaults for whatever is still unset.
    if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, pattern.get(), &result));
    if (!match) return std::nullopt;

    FcChar8* file = nullptr;
    // The string belongs to the match pattern, so it is copied into the choice before the pattern
    // goes.
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    FaceChoice choice;
    choice.path = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) choice.index = index;
    FcChar8* matchedFamily = nullptr;
    choice.family = FcPatternGetString(match.get(), FC_FAMILY, 0, &matchedFamily) == FcResultMatch
                        ? reinterpret_cast<const char*>(matchedFamily)
                        : family;
    // These values stand when the match lacks the property, which then counts as regular and
    // upright.
    int matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &matchedSlant);
    // The two sides use different scales: a request of 700 matched by a regular file is
    // emboldened, one matched by a demibold file is not.
    choice.emboldened = description.weight >= kBoldWeight && matchedWeight < FC_WEIGHT_DEMIBOLD;
    choice.slanted = description.italic && matchedSlant == FC_SLANT_ROMAN;
    FcBool scalable = FcTrue;
    FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable);
    choice.bitmap = scalable != FcTrue;
    return choice;
}

}  // namespace

// Height 0 at 96 pixels per inch gives (10 * 96 + 36) / 72 = 13, the 36 rounding to nearest.
int32_t RequestedPixels(const FontDescription& description, int32_t pixelsPerInch) {
    if (description.height == 0) {
        return int32_t(std::min<int64_t>((int64_t{kDefaultPoints} * pixelsPerInch + kPointsPerInch / 2) / kPointsPerInch,
                                         INT32_MAX));
    }
    // Widened before taking the absolute value, because INT32_MIN has no positive 32-bit
    // counterpart; it ends up as INT32_MAX.
    return int32_t(std::min<int64_t>(std::llabs(int64_t{description.height}), INT32_MAX));
}

std::optional<FaceChoice> SystemFace() {
    auto path = MiscFile(kSystemFile);
    if (!path) return std::nullopt;
    return FaceChoice{*path, 0, "System", true, false, false};
}

std::optional<FaceChoice> ChooseFace(const FontDescription& description, int32_t pixelsPerInch) {
    const int32_t pixels = RequestedPixels(description, pixelsPerInch);
    if (EqualIgnoringAsciiCase<char>(description.face, kSmallFontsName) && pixels <= kSmallFontsStrikes.back().pixels) {
        if (auto small = SmallFontsFace(pixels, description.weight >= kBoldWeight)) return small;
    }
    // Also reached when a strike file is missing. Clearing the face name makes FontconfigFace ask
    // for the default family.
    FontDescription scalable = description;
    if (EqualIgnoringAsciiCase<char>(description.face, kSmallFontsName)) scalable.face.clear();
    return FontconfigFace(scalable, pixels);
}

}  // namespace spectrel2::platform::fonts
