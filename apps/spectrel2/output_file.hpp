#pragma once

// A file that appears at its path only when it is complete: the bytes go to a
// temporary file beside it (same folder, so the rename cannot cross file
// systems), Commit renames that into place with the owner, group and mode of
// the file it replaces, and a file dropped without Commit takes its temporary
// file with it. A reader never sees half a file, and a failure or an
// interrupt leaves what was at the path before untouched. A symbolic link is
// followed and what it names is replaced; a FIFO or a device is written in
// place, so that a consumer reading it gets the bytes as they come.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "platform/file_target.hpp"

namespace spectrel2::app {

// How a writer puts its bytes down.
enum class FileAccess : uint8_t {
    Sequential,  // from start to end, never going back
    Random,      // going back to rework bytes already written: into a FIFO or
                 // device such a file is spooled and copied at Commit
};

class OutputFile {
public:
    // The temporary file for `path`, or why it cannot be made.
    [[nodiscard]] static std::variant<OutputFile, std::string> Create(const std::string& path,
                                                                      FileAccess access = FileAccess::Sequential);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False (see Error) when the bytes could not all be written.
    bool Write(std::span<const uint8_t> bytes);
    // Overwrites bytes already written, at `offset` from the start.
    bool WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Reads back bytes written before (for writers that rework their file).
    bool ReadAt(uint64_t offset, std::span<uint8_t> bytes);
    // Bytes written so far (the end of the file).
    uint64_t Size() const { return size_; }
    // Flushes, closes and renames the file into place; false on a failure,
    // after which the temporary file is gone.
    bool Commit();

    const std::string& Path() const { return path_; }
    // The file being written, for a library that writes by name; empty once
    // committed or discarded, and when the bytes go straight to the path.
    const std::string& TemporaryPath() const { return temporary_; }
    // True when the bytes go straight into the FIFO or device at the path
    // (sequential access): a library writes them to Descriptor(), in order.
    bool InPlace() const { return inPlace_; }
    int Descriptor() const { return fd_; }
    // "'PATH': what failed", after a failure.
    const std::string& Error() const { return error_; }

private:
    OutputFile() = default;
    bool Fail(const std::string& what);
    void Discard();
    bool CopySpoolToTarget();

    std::string path_;
    platform::FileTarget target_;
    std::string temporary_;
    int fd_ = -1;       // where the bytes are written
    int spoolTo_ = -1;  // the FIFO or device that a spooled file is copied to
    bool inPlace_ = false;
    uint64_t size_ = 0;
    std::string error_;
};

}  // namespace spectrel2::app
