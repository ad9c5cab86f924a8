#pragma once

// A file that appears at its path only when it is complete: the bytes go to a
// temporary file beside it (same folder, so the rename cannot cross file
// systems), Commit renames that into place, and a file dropped without Commit
// takes its temporary file with it. A reader never sees half a file, and a
// failure or an interrupt leaves what was at the path before untouched.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace spectrel2::app {

class OutputFile {
public:
    // The temporary file for `path`, or why it cannot be made.
    [[nodiscard]] static std::variant<OutputFile, std::string> Create(const std::string& path);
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
    // committed or discarded.
    const std::string& TemporaryPath() const { return temporary_; }
    // "'PATH': what failed", after a failure.
    const std::string& Error() const { return error_; }

private:
    OutputFile(std::string path, std::string temporary, int fd);
    bool Fail(const std::string& what);
    void Discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string error_;
};

}  // namespace spectrel2::app
