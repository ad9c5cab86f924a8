#pragma once

// The render command's command line: what to render, how the control is set
// up, and where the frames go.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spectrel2/constants.hpp"

namespace spectrel2::app {

enum class Pacing : uint8_t { Simulated, RealTime };

struct ControlSettings {
    int32_t visType = vtFFTNormal;
    int32_t window = fftWindowNone;
    int32_t transformSize = 1024;
    int32_t width = 192;  // the control's own initial size at 96 pixels per inch
    int32_t height = 192;
    int32_t border = bNone;
    bool grid = true;
    bool scaleX = true;
    bool scaleY = true;
    std::optional<int32_t> rangeMin;  // percent
    std::optional<int32_t> rangeMax;
    // Host colour values (0x00BBGGRR), when given.
    std::optional<uint32_t> backColor, borderColor, gridColor, scaleColor, textColor, lineColorLeft,
        lineColorRight;
    // A saved property set (compound file or bare) whose look replaces the above.
    std::string settingsFile;
};

struct Options {
    std::vector<std::string> inputs;  // none: the built-in signal; "-": standard input
    double demoSeconds = 6.0;
    std::optional<double> durationSeconds;
    std::optional<int64_t> maxFrames;
    std::optional<double> fps;
    Pacing pacing = Pacing::Simulated;
    ControlSettings control;
    std::string sequenceDir;  // PNG sequence folder
    std::string apngPath;     // one animated PNG
    std::string videoPath;    // one video with the sound
    std::vector<int32_t> channels;  // 0-based channels picked; empty: mono, stereo or mixed down
    std::string saveSettingsFile;  // the control's saved property set, as a compound file
    bool quiet = false;
    int32_t jobs = 0;  // encoding threads; 0: one per available core
};

enum class ParseOutcome : uint8_t { Run, ShowHelp, ShowVersion, UsageError };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Run;
    Options options;
    std::string error;  // for UsageError, without the program name
};

[[nodiscard]] ParseResult ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText(const std::string& program);
std::string VersionText();

// Output names with several inputs hold this, replaced by each input's file
// name without its extension.
inline constexpr const char* kNamePlaceholder = "{name}";
std::string OutputNameFor(const std::string& pattern, const std::string& input);

// "#RRGGBB" as a host colour value (0x00BBGGRR).
std::optional<uint32_t> ParseColour(const std::string& text);

}  // namespace spectrel2::app
