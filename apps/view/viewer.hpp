#pragma once

// `spectrel2 view`: a window of its own with the control embedded in it, fed
// from the sound server as the sound is heard, with keys for the picture.

#include <string>
#include <vector>

namespace spectrel2::view {

// Runs the viewer on `args` (without the program name and "view"); the exit
// status: 0 done, 1 failure, 2 bad command line.
int RunView(const std::string& program, const std::vector<std::string>& args);

}  // namespace spectrel2::view
