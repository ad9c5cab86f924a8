#pragma once

// `spectrel2 view`'s command line: what to show (a file as it plays, or live
// input), and the render command's own options for the picture.

#include <optional>
#include <string>
#include <vector>

#include "apps/spectrel2/options.hpp"

namespace spectrel2::view {

struct ViewOptions {
    app::ControlSettings control;
    std::string file;                  // played through the sound server
    std::vector<int32_t> channels;     // the render command's --channels: the file's channels picked
    std::optional<std::string> capture;  // live input: a source's name, or empty for the default monitor
    std::string snapshotDir = ".";     // where the snapshot key writes PNG files
    std::optional<double> seconds;     // stop after that long
};

struct ViewParse {
    app::ParseOutcome outcome = app::ParseOutcome::Run;
    ViewOptions options;
    std::string error;
};

// `args` without the program name and without "view".
[[nodiscard]] ViewParse ParseViewCommandLine(const std::vector<std::string>& args);

std::string ViewHelpText(const std::string& program);

}  // namespace spectrel2::view
