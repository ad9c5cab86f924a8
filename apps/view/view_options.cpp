/*
 * Turns the viewer's arguments into ViewOptions by taking out --capture and handing the rest to
 * the render command's parser. What that parser accepts is then narrowed to what a live view can
 * do: no animation, at most one file, and exactly one of file and live input. The options are
 * meant for use only when the outcome is Run; otherwise the outcome, with error for a usage error,
 * says what to do instead.
 */
#include "apps/view/view_options.hpp"

#include <sstream>

namespace spectrel2::view {

namespace {

constexpr const char* kCaptureOption = "--capture";

// Recognises the separate form -o DIR, the joined form -oDIR, and --output-dir with or without a
// value attached.
bool NamesOutput(const std::string& arg) {
    return arg == "-o" || arg.rfind("--output-dir", 0) == 0 || (arg.size() > 2 && arg.rfind("-o", 0) == 0);
}

}  // namespace

ViewParse ParseViewCommandLine(const std::vector<std::string>& args) {
    ViewParse result;
    // --capture[=SOURCE] is the viewer's own; everything else is the render
    // command's option table, so both take the same picture options.
    std::vector<std::string> rest;
    bool outputNamed = false;
    for (const std::string& arg : args) {
        if (arg == kCaptureOption) {
            // An engaged but empty string means the default monitor, which differs from no
            // --capture at all. A word after a bare --capture is not taken as its source; it is
            // passed on with the other arguments. If the option is repeated, the last one wins.
            result.options.capture = std::string();
        } else if (arg.rfind(std::string(kCaptureOption) + "=", 0) == 0) {
            result.options.capture = arg.substr(std::string(kCaptureOption).size() + 1);
        } else {
            outputNamed = outputNamed || NamesOutput(arg);
            rest.push_back(arg);
        }
    }
    // Snapshots go to the output folder, by default the current one.
    if (!outputNamed) rest.push_back("--output-dir=.");
    const app::ParseResult parsed = app::ParseCommandLine(rest);
    result.outcome = parsed.outcome;
    result.error = parsed.error;
    // Help, version and errors leave here, before the checks below, so asking for help needs no
    // file.
    if (parsed.outcome != app::ParseOutcome::Run) return result;
    if (!parsed.options.apngPath.empty()) {
        result.outcome = app::ParseOutcome::UsageError;
        result.error = "the viewer writes no animation; --apng is for the render command";
        return result;
    }
    ViewOptions& options = result.options;
    options.control = parsed.options.control;
    if (parsed.options.inputs.size() > 1) {
        result.outcome = app::ParseOutcome::UsageError;
        result.error = "the viewer plays one file at a time";
        return result;
    }
    if (!parsed.options.inputs.empty()) options.file = parsed.options.inputs.front();
    options.channels = parsed.options.channels;
    // Replaces the "." of ViewOptions in any case, which is why the default folder is added to the
    // arguments above.
    options.snapshotDir = parsed.options.sequenceDir;
    options.seconds = parsed.options.durationSeconds;
    // True when both or neither are given. With a file alone the sides are false and true, which
    // passes; with both they are false and false, with neither true and true.
    if (options.file.empty() == !options.capture) {
        result.outcome = app::ParseOutcome::UsageError;
        result.error = options.capture ? "give a file or --capture, not both" : "give a file to play, or --capture";
    }
    return result;
}

// The key list is written by hand: it has to follow kKeys in the viewer and the keys its loop
// handles itself, s, q and Esc.
std::string ViewHelpText(const std::string& program) {
    std::ostringstream out;
    out << "Usage: " << program << " view [OPTION]... FILE\n"
        << "       " << program << " view --capture[=SOURCE] [OPTION]...\n"
        << "Show sound live in a window: FILE (any audio or video file the render\n"
           "command reads: WAV, FLAC, Ogg, MP3, ...) as it plays through the sound\n"
           "server, the picture showing the block being heard; or live input from the\n"
           "sound server: by default the monitor of the default output (whatever the\n"
           "machine plays), or SOURCE.\n"
           "\n"
           "The picture options are the render command's (see "
        << program
        << " --help): --type, --window,\n"
           "--size, --geometry, --border, --no-grid, --no-scale-x, --no-scale-y, --range,\n"
           "the colours and --channels. --output-dir=DIR is where snapshots go (default:\n"
           "here);\n"
           "--duration=S closes the window after S seconds. The window's title reads\n"
           "out the frequency (or sample) and level under the pointer.\n"
           "\n"
           "Keys:\n"
           "  v / V   next / previous style        w   next window function\n"
           "  n / N   larger / smaller transform   g   grid on or off\n"
           "  x / y   horizontal / vertical scale  b   next border\n"
           "  r / R   narrower / wider range       s   write the frame as PNG\n"
           "  q, Esc  quit\n";
    return out.str();
}

}  // namespace spectrel2::view
