/*
 * Turns the command line into Options and provides the help, the version text and the naming of
 * outputs. One static table describes the options, each row pairing its names with a function that
 * checks the value and stores it in Options. ParseCommandLine walks the arguments once, finds the
 * row, fetches the value and runs that function; the first error ends the parse. Rules that span
 * several options, such as needing at least one output, are checked only after the walk, when the
 * order of arguments no longer matters. Syntax and ranges are settled here without opening any
 * file.
 */
#include "apps/spectrel2/options.hpp"

#include "apps/spectrel2/video_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <span>
#include <sstream>

namespace spectrel2::app {
namespace {

// Returns an error message, or nothing when the value was taken.
using Apply = std::function<std::optional<std::string>(Options&, const std::string& value)>;

// One row of the option table. Adding an option takes a row here and a line in HelpText, which is
// written by hand. The help and version options have no row: ParseCommandLine answers them before
// any lookup, so the short letters h and V are taken.
struct OptionInfo {
    // Without the leading dashes; FindLong compares the whole name, so abbreviations are not
    // accepted.
    const char* name;
    char shortName;  // 0: none
    // When true, a missing value is fetched from the next argument; when false, an attached value
    // is a usage error.
    bool takesValue;
    // Runs once for each occurrence on the command line, in order, so a repeated option overwrites
    // the earlier value. A switch receives an empty string. The message it returns is passed on
    // unchanged and has to be complete by itself.
    Apply apply;
};

// A word the user types and the constant it stands for. The tables below feed both the parser and
// the help text.
template <typename T>
struct Named {
    const char* name;
    T value;
};

// The array length must match the number of entries: extra entries do not compile, but too few
// would leave a null name at the end, which Choices and Choice would then turn into a std::string.
constexpr std::array<Named<int32_t>, 6> kTypes{{{"analog", vtAnalog},
                                                {"linear", vtFFTLinear},
                                                {"log", vtFFTNormal},
                                                {"fire", vtFFTFire},
                                                {"glass", vtFFTGlass},
                                                {"kryptonite", vtFFTKryptonite}}};
constexpr std::array<Named<int32_t>, 5> kWindows{{{"none", fftWindowNone},
                                                  {"welch", fftWindowWelch},
                                                  {"bartlett", fftWindowBartlett},
                                                  {"hanning", fftWindowHanning},
                                                  {"hamming", fftWindowHamming}}};
constexpr std::array<Named<int32_t>, 4> kBorders{
    {{"none", bNone}, {"single", bSingle}, {"lowered", bLowered}, {"raised", bRaised}}};
// The values the size option accepts. Its error message and the help spell the same five numbers
// out as text, so a change here has to be made there too.
constexpr std::array<int32_t, 5> kTransformSizes{64, 256, 1024, 4096, 16384};
// Beyond this a frame is more than the control composes.
constexpr int32_t kMaxSide = 8192;

// Joins the names with a comma and a space for the help, in table order: kBorders gives "none,
// single, lowered, raised". The separator depends on whether anything has been written yet, so
// none leads or trails.
template <typename T, std::size_t N>
std::string Choices(const std::array<Named<T>, N>& table) {
    std::string out;
    for (const auto& entry : table) out += (out.empty() ? "" : ", ") + std::string(entry.name);
    return out;
}

// Accepts the text only if all of it is one decimal integer. from_chars skips no spaces and takes
// no plus sign, and it stops at the first character that does not fit, so "12x" is caught by
// comparing the stop position with the end. A number too large for 64 bits comes back as an error,
// not as a wrapped value.
std::optional<int64_t> ParseInteger(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || text.empty()) return std::nullopt;
    return value;
}

// The same whole-text rule for a finite number above zero; "0.5" and "1e3" pass. from_chars also
// reads "inf" and "nan", hence the isfinite test: a NaN would slip through the comparison with
// zero. Its decimal point is a dot whatever the locale.
std::optional<double> ParsePositiveReal(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || text.empty() || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

// Checks the 64-bit value before narrowing it, so a huge number is refused and cannot wrap into
// the valid range. On an error the side keeps its old value.
std::optional<std::string> SetSide(int32_t& side, const std::string& value, const char* what) {
    const auto n = ParseInteger(value);
    if (!n || *n < 1 || *n > kMaxSide) {
        return std::string("invalid ") + what + " '" + value + "' (1 to " + std::to_string(kMaxSide) + " pixels)";
    }
    side = static_cast<int32_t>(*n);
    return std::nullopt;
}

// Makes the apply function for one colour field. The member pointer is captured by value, so one
// function serves all the colour rows, and the field is only touched once the text has parsed.
Apply Colour(std::optional<uint32_t> ControlSettings::*field) {
    return [field](Options& o, const std::string& v) -> std::optional<std::string> {
        const auto colour = ParseColour(v);
        if (!colour) return "invalid colour '" + v + "' (expected #RRGGBB)";
        o.control.*field = colour;
        return std::nullopt;
    };
}

// Makes the apply function for an option that turns something off. It can only store false, and no
// option in the table stores true again, so the position of a --no- option on the command line
// does not matter.
Apply Switch(bool ControlSettings::*field) {
    return [field](Options& o, const std::string&) -> std::optional<std::string> {
        o.control.*field = false;
        return std::nullopt;
    };
}

// Makes the apply function for a field chosen by name; the match is exact, including case. The
// returned function keeps a span and a plain pointer, not copies, so the table and the text have
// to outlive it: the constexpr arrays above and string literals do.
Apply Choice(int32_t ControlSettings::*field, std::span<const Named<int32_t>> table, const char* what) {
    return [field, table, what](Options& o, const std::string& v) -> std::optional<std::string> {
        for (const auto& entry : table) {
            if (v == entry.name) {
                o.control.*field = entry.value;
                return std::nullopt;
            }
        }
        // Built only after no name matched, so the error lists exactly what the table accepts.
        std::string choices;
        for (const auto& entry : table) choices += (choices.empty() ? "" : ", ") + std::string(entry.name);
        return std::string("invalid ") + what + " '" + v + "' (choose " + choices + ")";
    };
}

// Built on the first call and kept until the program ends. The finders return pointers into this
// vector, which stay valid because it is const and never grows. Lookup takes the first match, so
// long names and short letters must each be unique.
const std::vector<OptionInfo>& OptionTable() {
    static const std::vector<OptionInfo> table = {
        {"type", 't', true, Choice(&ControlSettings::visType, kTypes, "type")},
        {"window", 'w', true, Choice(&ControlSettings::window, kWindows, "window")},
        {"size", 'n', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto n = ParseInteger(v);
             // The comparison is made on the 64-bit number, before the cast, so an oversized value
             // cannot turn into a listed one.
             if (!n || std::find(kTransformSizes.begin(), kTransformSizes.end(), *n) == kTransformSizes.end()) {
                 return "invalid transform size '" + v + "' (choose 64, 256, 1024, 4096 or 16384)";
             }
             o.control.transformSize = static_cast<int32_t>(*n);
             return std::nullopt;
         }},
        {"width", 'W', true,
         [](Options& o, const std::string& v) { return SetSide(o.control.width, v, "width"); }},
        {"height", 'H', true,
         [](Options& o, const std::string& v) { return SetSide(o.control.height, v, "height"); }},
        {"geometry", 'g', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto x = v.find('x');
             if (x == std::string::npos) return "invalid geometry '" + v + "' (expected WIDTHxHEIGHT)";
             // Splits at the first lowercase x: "800x400" gives width 800 and height 400. In
             // "800x400x2" the height part is "400x2", which ParseInteger refuses. This writes the
             // same fields as the separate width and height options, so whichever comes last wins.
             if (auto e = SetSide(o.control.width, v.substr(0, x), "width")) return e;
             return SetSide(o.control.height, v.substr(x + 1), "height");
         }},
        {"border", 'b', true, Choice(&ControlSettings::border, kBorders, "border")},
        {"no-grid", 0, false, Switch(&ControlSettings::grid)},
        {"no-scale-x", 0, false, Switch(&ControlSettings::scaleX)},
        {"no-scale-y", 0, false, Switch(&ControlSettings::scaleY)},
        {"range", 'r', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto colon = v.find(':');
             // Without a colon both halves are left empty, so one test below covers a missing
             // colon and a malformed number alike. A second colon ends up in the upper half and
             // fails there.
             const auto low = colon == std::string::npos ? std::nullopt : ParseInteger(v.substr(0, colon));
             const auto high = colon == std::string::npos ? std::nullopt : ParseInteger(v.substr(colon + 1));
             constexpr int64_t kLimit = 1'000'000;  // percent; far beyond any useful range
             // Two limits are enough: with the minimum at least -kLimit, the maximum at most
             // kLimit and the minimum below the maximum, both lie within the limits and fit 32
             // bits. "-10:110" passes, while "50:50" is refused as an empty range.
             if (!low || !high || *low < -kLimit || *high > kLimit || *low >= *high) {
                 return "invalid range '" + v + "' (expected MIN:MAX in percent, MIN < MAX)";
             }
             o.control.rangeMin = static_cast<int32_t>(*low);
             o.control.rangeMax = static_cast<int32_t>(*high);
             return std::nullopt;
         }},
        {"back-color", 0, true, Colour(&ControlSettings::backColor)},
        {"border-color", 0, true, Colour(&ControlSettings::borderColor)},
        {"grid-color", 0, true, Colour(&ControlSettings::gridColor)},
        {"scale-color", 0, true, Colour(&ControlSettings::scaleColor)},
        {"text-color", 0, true, Colour(&ControlSettings::textColor)},
        {"line-color-left", 0, true, Colour(&ControlSettings::lineColorLeft)},
        {"line-color-right", 0, true, Colour(&ControlSettings::lineColorRight)},
        {"demo-seconds", 0, true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto s = ParsePositiveReal(v);
             if (!s || *s > 3600) return "invalid demo length '" + v + "' (seconds, up to 3600)";
             o.demoSeconds = *s;
             return std::nullopt;
         }},
        {"duration", 'd', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto s = ParsePositiveReal(v);
             if (!s) return "invalid duration '" + v + "' (positive seconds)";
             o.durationSeconds = *s;
             return std::nullopt;
         }},
        {"frames", 'f', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto n = ParseInteger(v);
             // The only upper bound is that of a 64-bit integer; the count is stored at that width
             // without narrowing.
             if (!n || *n < 1) return "invalid frame count '" + v + "' (a positive number)";
             o.maxFrames = *n;
             return std::nullopt;
         }},
        {"fps", 0, true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto r = ParsePositiveReal(v);
             if (!r) return "invalid frame rate '" + v + "' (positive frames per second)";
             o.fps = *r;
             return std::nullopt;
         }},
        {"realtime", 0, false,
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.pacing = Pacing::RealTime;
             return std::nullopt;
         }},
        {"output-dir", 'o', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (v.empty()) return "empty output folder";
             o.sequenceDir = v;
             return std::nullopt;
         }},
        {"apng", 'a', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (v.empty()) return "empty animation path";
             o.apngPath = v;
             return std::nullopt;
         }},
        {"jobs", 'j', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const auto n = ParseInteger(v);
             constexpr int64_t kMaxJobs = 1024;
             if (!n || *n < 1 || *n > kMaxJobs) return "invalid job count '" + v + "' (1 to 1024)";
             o.jobs = static_cast<int32_t>(*n);
             return std::nullopt;
         }},
        {"video", 0, true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (!IsVideoName(v)) return "invalid video name '" + v + "' (.mp4 for H.264 and AAC, .webm for VP9 and Opus)";
             o.videoPath = v;
             return std::nullopt;
         }},
        {"channels", 'c', true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             const std::string error = "invalid channels '" + v + "' (one or two channel numbers from 1, e.g. 3,4)";
             const auto comma = v.find(',');
             // Each use replaces the earlier choice. Without this, giving the option twice would
             // pile up more than two channels.
             o.channels.clear();
             // With no comma, substr takes the whole text and there is one part. Only the first
             // comma splits, so "1,2,3" becomes "1" and "2,3", and the second part fails as an
             // integer. That is what limits the choice to two channels.
             std::vector<std::string> parts{v.substr(0, comma)};
             if (comma != std::string::npos) parts.push_back(v.substr(comma + 1));
             for (const std::string& part : parts) {
                 const auto n = ParseInteger(part);
                 constexpr int64_t kMaxChannel = 64;
                 if (!n || *n < 1 || *n > kMaxChannel) return error;
                 // The user counts from 1, the program from 0: "3,4" is stored as 2 and 3. The
                 // upper limit of 64 is only a bound on the syntax and says nothing about how many
                 // channels the input has.
                 o.channels.push_back(static_cast<int32_t>(*n - 1));
             }
             return std::nullopt;
         }},
        {"settings", 0, true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (v.empty()) return "empty settings file name";
             o.control.settingsFile = v;
             return std::nullopt;
         }},
        {"save-settings", 0, true,
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (v.empty()) return "empty settings file name";
             o.saveSettingsFile = v;
             return std::nullopt;
         }},
        {"quiet", 'q', false,
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.quiet = true;
             return std::nullopt;
         }},
    };
    return table;
}

const OptionInfo* FindLong(const std::string& name) {
    for (const OptionInfo& option : OptionTable()) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

const OptionInfo* FindShort(char c) {
    for (const OptionInfo& option : OptionTable()) {
        // Rows without a short form hold 0 and are skipped, so a zero character in an argument
        // cannot match them.
        if (option.shortName != 0 && c == option.shortName) return &option;
    }
    return nullptr;
}

}  // namespace

// Builds an output name by putting the input's name in place of each placeholder. Standard input
// counts as "stdin", no input as "demo", and a file loses its folder and last extension: with
// "out/{name}.mp4", "music/a.b.flac" gives "out/a.b.mp4".
std::string OutputNameFor(const std::string& pattern, const std::string& input) {
    const std::string name = input == "-" ? "stdin" : input.empty() ? "demo" : std::filesystem::path(input).stem().string();
    std::string out = pattern;
    const std::string placeholder = kNamePlaceholder;
    // The search goes on behind the inserted name. Starting again at the same position would find
    // a placeholder contained in the file's own name and replace it without end.
    for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + name.size())) {
        out.replace(at, placeholder.size(), name);
    }
    return out;
}

// Reads #RRGGBB and returns the bytes in the opposite order, with red lowest. "#FF8000" parses to
// 0xFF8000, whose red 0xFF, green 0x80 and blue 0x00 are returned as 0x0080FF. The exact length
// rules out short forms and leaves no room for more than 24 bits.
std::optional<uint32_t> ParseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint32_t rgb = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + 1, end, rgb, 16);
    if (error != std::errc{} || at != end) return std::nullopt;
    const uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return red | (green << 8) | (blue << 16);
}

// Goes through the arguments once, then checks the rules that concern them together. Success never
// sets the outcome, so the value a fresh ParseResult starts with is what the caller sees then.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    // Records the error and returns a copy of the result. That copy also carries the options
    // applied before the error, so the outcome has to be looked at before the options are used.
    auto fail = [&result](std::string message) {
        result.outcome = ParseOutcome::UsageError;
        result.error = std::move(message);
        return result;
    };
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and so counts as an input, standard input. The
        // length test also makes reading arg[1] below valid, and sends an empty argument to the
        // check after the loop.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionInfo* option = nullptr;
        std::optional<std::string> value;
        std::string shown;
        if (arg[1] == '-') {
            std::string name = arg.substr(2);
            const auto equals = name.find('=');
            // Only the first equals sign separates, so "--output-dir=a=b" has the value "a=b".
            // "--width=" has an empty value, which is still a value: the next argument is not
            // consumed and the option's own check refuses the empty text.
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            shown = "--" + name;
            // Answers at once, so nothing after it is examined; an error further left has already
            // been returned.
            if (name == "help") return {ParseOutcome::ShowHelp, options, {}};
            if (name == "version") return {ParseOutcome::ShowVersion, options, {}};
            option = FindLong(name);
            if (!option) return fail("unrecognised option '" + shown + "'");
            if (!option->takesValue && value) return fail("option '" + shown + "' takes no value");
        } else {
            shown = arg.substr(0, 2);
            if (arg[1] == 'h') return {ParseOutcome::ShowHelp, options, {}};
            if (arg[1] == 'V') return {ParseOutcome::ShowVersion, options, {}};
            option = FindShort(arg[1]);
            if (!option) return fail("invalid option -- '" + arg.substr(1, 1) + "'");
            // The rest of the argument is the value, as in "-n1024". Short switches cannot be
            // bundled: "-qa" is an error, not two options. An equals sign is not removed here, so
            // "-n=1024" passes on "=1024".
            if (arg.size() > 2) {
                if (!option->takesValue) return fail("option '" + shown + "' takes no value");
                value = arg.substr(2);
            }
        }
        if (option->takesValue && !value) {
            if (i + 1 >= args.size()) return fail("option '" + shown + "' requires a value");
            // Takes the next argument whatever it looks like, so "-r -10:100" works although the
            // value starts with a dash. Advancing i keeps the loop from reading the value again as
            // an option or input.
            value = args[++i];
        }
        if (auto error = option->apply(options, value.value_or(""))) return fail(*error);
    }
    // An empty name is no file (a variable that was never set); without a
    // name at all the demonstration renders.
    if (std::find(positional.begin(), positional.end(), std::string()) != positional.end()) {
        return fail("empty input name");
    }
    options.inputs = positional;
    // Saving settings counts as an output of its own, so it is enough without any rendered one.
    if (options.sequenceDir.empty() && options.apngPath.empty() && options.videoPath.empty() &&
        options.saveSettingsFile.empty()) {
        return fail("no output given: use --output-dir DIR, --apng FILE and/or --video FILE");
    }
    // Several inputs sharing a fixed name would all write to the same place, so each rendered
    // output that was asked for must contain the placeholder. Outputs left empty were not
    // requested and are skipped.
    if (options.inputs.size() > 1) {
        for (const std::string* output : {&options.sequenceDir, &options.apngPath, &options.videoPath}) {
            if (!output->empty() && output->find(kNamePlaceholder) == std::string::npos) {
                return fail("with several inputs every output needs " + std::string(kNamePlaceholder) + " in its name, '" +
                            *output + "' has none");
            }
        }
    }
    return result;
}

// The names of types, windows and borders come from the tables and follow them by themselves.
// Everything else, the defaults and limits included, is plain text that has to be kept in step
// with the code by hand. The stated default of 33.3 frames per second follows from the 30 ms tick:
// 1000 / 30.
std::string HelpText(const std::string& program) {
    std::ostringstream out;
    // The program name is a parameter, so the usage lines show whatever name the caller passes.
    // The "view" command they mention is not known to ParseCommandLine, which would take that word
    // as an input name.
    out << "Usage: " << program << " [OPTION]... [INPUT]...\n"
        << "  or:  " << program << " view [OPTION]... FILE | --capture[=SOURCE]\n"
        << "Render audio through the Spectrel2 control into PNG frames, an animated\n"
           "PNG and/or a video with the sound. INPUT is an audio file (WAV, FLAC, Ogg\n"
           "Vorbis or Opus, MP3, AAC/M4A, or the sound of a video file), or - for\n"
           "standard input. Without INPUT, a built-in demonstration signal is rendered\n"
           "(tones, a sweep, drum-like bursts and silence).\n"
           "\n"
           "Each frame is the control's picture at the frame size, as a window of\n"
           "that size shows it. Rendering runs in simulated time: one block of the\n"
           "transform size per 30 ms tick, starting at the tick's time in the audio,\n"
           "then one tick of the control, then one frame; nothing waits.\n"
           "\n"
           "'"
        << program << " view' shows a file as it plays, or live sound, in a window\n"
        << "instead; '" << program << " view --help' lists its options and keys.\n"
           "\n"
           "Picture:\n"
           "  -t, --type=TYPE          "
        << Choices(kTypes) << " (default: log)\n"
        << "  -w, --window=WINDOW      " << Choices(kWindows) << "\n"
        << "                           (default: none)\n"
           "  -n, --size=N             transform size: 64, 256, 1024, 4096 or 16384\n"
           "                           (default: 1024)\n"
           "  -W, --width=PIXELS       frame width (default: 192)\n"
           "  -H, --height=PIXELS      frame height (default: 192)\n"
           "  -g, --geometry=WxH       frame width and height at once\n"
           "  -b, --border=STYLE       "
        << Choices(kBorders) << " (default: none)\n"
        << "      --no-grid            leave out the grid\n"
           "      --no-scale-x         leave out the horizontal scale\n"
           "      --no-scale-y         leave out the vertical scale\n"
           "  -r, --range=MIN:MAX      visible vertical range in percent (default: 0:100)\n"
           "      --back-color=#RRGGBB, --border-color=, --grid-color=, --scale-color=,\n"
           "      --text-color=, --line-color-left=, --line-color-right=\n"
           "                           colours of the picture's parts\n"
           "      --settings=FILE      the look saved in FILE, in place of the options\n"
           "                           above but the frame size: a compound file with\n"
           "                           its set in the stream Contents, as Windows hosts\n"
           "                           keep it, or a bare property set\n"
           "\n"
           "Input and timing:\n"
           "      --demo-seconds=S     length of the built-in signal (default: 6)\n"
           "  -d, --duration=S         render at most S seconds of audio\n"
           "  -f, --frames=N           write at most N frames\n"
           "      --fps=RATE           write at most RATE frames per second of audio\n"
           "                           (default: every tick, 33.3 per second)\n"
           "      --realtime           pace the blocks at real time, ticks coming from\n"
           "                           the control's refresh thread\n"
           "\n"
           "Output (at least one):\n"
           "  -o, --output-dir=DIR     write frame-000000.png, frame-000001.png, ... into DIR\n"
           "  -a, --apng=FILE          write one animated PNG\n"
           "      --video=FILE         write a video with the input's sound: FILE.mp4\n"
           "                           (H.264 and AAC) or FILE.webm (VP9 and Opus)\n"
           "      --save-settings=FILE write the control's settings at the frame size\n"
           "                           into the compound file FILE (its stream Contents;\n"
           "                           other streams are kept); alone, nothing renders\n"
           "  -j, --jobs=N             encode on N threads (default: one per core); at\n"
           "                           most 3 frames per thread and 64 MB of frames are\n"
           "                           in flight; a video's encoders take about 2 s of\n"
           "                           pictures more for each segment they encode at\n"
           "                           once (on 15 threads 4 at 800x400, 1 at 1920x1080)\n"
           "  -q, --quiet              no progress bar and no summary\n"
           "  -h, --help               show this help and exit\n"
           "  -V, --version            show the version and exit\n"
           "\n"
           "  -c, --channels=A[,B]     take channel A (mono) or A and B (stereo) of the\n"
           "                           input, counted from 1\n"
           "\n"
           "Inputs are rendered at their own sample rate, converted to 16 bits. More\n"
           "than two channels are mixed down to stereo: front left and right as they\n"
           "are, centre and surround channels added at -3 dB, the low-frequency\n"
           "channel left out, all scaled so that no sum clips.\n"
           "\n"
           "Several inputs render in parallel, each to its own outputs: every output\n"
           "name then holds {name}, which becomes the input's file name without its\n"
           "extension (e.g. --video 'out/{name}.mp4'). A file that fails is reported\n"
           "and the others go on.\n"
           "\n"
           "Each output appears only when complete. No output may be an input or\n"
           "another output. On SIGINT, SIGTERM or SIGXFSZ the outputs are finished\n"
           "with the frames so far.\n"
           "\n"
           "Exit status: 0 on success, 1 when an input cannot be read or an output\n"
           "cannot be written (for any of several inputs), 2 on a usage error,\n"
           "128+N when signal N stopped the render.\n";
    return out.str();
}

std::string VersionText() {
    // Starting with a std::string makes each + a concatenation; two plain literals cannot be
    // added.
    return std::string("spectrel2 (OmbrixSpectrel2) ") + SPECTREL2_VERSION + "\n";
}

}  // namespace spectrel2::app
