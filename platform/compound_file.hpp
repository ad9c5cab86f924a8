#pragma once

// Streams at the root of an OLE2 compound file, the storage format Windows
// hosts keep their documents and controls' saved sets in. A back end, so that
// portable code reads and writes them without knowing the library behind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace spectrel2::platform {

enum class CompoundResult : uint8_t {
    Ok,
    NotCompound,  // the file exists but is no compound file
    NoStream,     // a compound file without the stream asked for
    Damaged,      // a compound file of which some part cannot be read
    Failed,       // the file could not be read or written, or nothing may be written at the path
    Unavailable,  // this build has no compound files
};

// The first bytes of every compound file.
inline constexpr std::array<uint8_t, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The whole stream `name` at the root of the compound file at `path`.
[[nodiscard]] CompoundResult ReadCompoundStream(const std::string& path, const std::string& name,
                                                std::vector<std::byte>* bytes);
// The same of a compound file already read whole into memory (from a pipe,
// say, which cannot be read twice).
[[nodiscard]] CompoundResult ReadCompoundStream(std::span<const std::byte> file, const std::string& name,
                                                std::vector<std::byte>* bytes);

// Makes `bytes` the stream `name` at the root of the compound file at `path`:
// a new file when there is none, else the file rewritten with every other
// stream and storage copied and renamed over the old one, with its owner,
// group and mode; the old one stays as it was when anything fails. A file
// that is no compound file, or one that cannot be read whole, is left alone.
// A symbolic link is followed; a FIFO or device gets a new compound file
// written into it in place.
[[nodiscard]] CompoundResult WriteCompoundStream(const std::string& path, const std::string& name,
                                                 std::span<const std::byte> bytes);

}  // namespace spectrel2::platform
