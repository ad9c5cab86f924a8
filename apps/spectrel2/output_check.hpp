#pragma once

// Before anything is written: no output may be an input (the same file by
// device and inode, whatever its name), and no two outputs may be one file,
// an animation, video or saved look named like a frame of a frame folder
// among them.

#include <optional>
#include <string>
#include <vector>

namespace spectrel2::app {

// Where one render's output goes; an empty path is not wanted.
struct OutputTargets {
    std::string sequenceDir;
    std::string apngPath;
    std::string videoPath;
};

// The saved look read before the render and the one written; empty: none.
struct SettingsFiles {
    std::string load;
    std::string save;
};

// Inputs are paths, "-" for standard input; the look loaded counts as one
// more, the look saved as one more output. Every output must also be a path
// that may be written (see FindFileTarget). The reason for refusing, or nothing.
[[nodiscard]] std::optional<std::string> CheckOutputs(const std::vector<std::string>& inputs,
                                                      const std::vector<OutputTargets>& outputs,
                                                      const SettingsFiles& settings = {});

// Whether the animation or the video goes to where standard output goes.
bool WritesToStandardOutput(const OutputTargets& targets);

// "frame-000000.png", ...: the files of a frame folder.
std::string SequenceFileName(int64_t index);
bool IsSequenceFileName(const std::string& name);

}  // namespace spectrel2::app
