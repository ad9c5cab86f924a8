#pragma once

// Before anything is written: no output may be an input (the same file by
// device and inode, whatever its name), and no two outputs may be one file,
// an animation or video named like a frame of a frame folder among them.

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

// Inputs are paths, "-" for standard input. The reason for refusing, or nothing.
[[nodiscard]] std::optional<std::string> CheckOutputs(const std::vector<std::string>& inputs,
                                                      const std::vector<OutputTargets>& outputs);

// "frame-000000.png", ...: the files of a frame folder.
std::string SequenceFileName(int64_t index);
bool IsSequenceFileName(const std::string& name);

}  // namespace spectrel2::app
