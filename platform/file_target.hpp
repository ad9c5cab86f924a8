#pragma once

// What stands at a path that a file is about to be written to, and so how the
// file gets there. A new or regular file is replaced whole: a new file made
// beside it is renamed over it, so a reader sees the old or the new one and
// never half of one. A symbolic link is followed and what it names is
// replaced. A FIFO, a character device or a socket is opened and written in
// place: a consumer reading it gets the bytes as they come.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace spectrel2::platform {

enum class TargetKind : uint8_t {
    NewFile,      // nothing there yet
    RegularFile,  // a regular file of one name
    Stream,       // a FIFO, character device or socket
};

struct FileTarget {
    std::string path;  // the path given, every symbolic link followed (a stream's: as given)
    TargetKind kind = TargetKind::NewFile;
    // A regular file's owner, group and mode, for the file that replaces it.
    uint32_t owner = 0;
    uint32_t group = 0;
    uint32_t mode = 0;
};

// Where the bytes for `path` go, or why nothing is written there: a folder, a
// block device, a file with other names (hard links), which replacing would
// split, or a loop of links. The reason reads after the path: "'PATH' REASON".
[[nodiscard]] std::variant<FileTarget, std::string> FindFileTarget(const std::string& path);

// A new file's name beside `target`, hidden, made empty and open for reading
// and writing at the returned descriptor (-1 and an empty name on failure).
struct NewFileBeside {
    std::string path;
    int descriptor = -1;
};
[[nodiscard]] NewFileBeside MakeFileBeside(const std::string& target);

// All of `bytes` to `descriptor`, through interruptions and short writes;
// false, errno saying why, when they cannot all be written.
[[nodiscard]] bool WriteWhole(int descriptor, std::span<const uint8_t> bytes);

// Gives the new file at `descriptor` the owner, group and mode of the regular
// file it replaces, as far as this process may change them.
void KeepOwnership(int descriptor, const FileTarget& target);

}  // namespace spectrel2::platform
