#pragma once

// An input opened once and read from that one descriptor: a regular file, a
// FIFO, a pipe (`-`, `<(...)`) or a terminal. Nothing is read twice or
// reopened, so whatever a format check looks at is still there for the
// decoder, and a FIFO's writer sees one reader from start to end. Opening
// never waits for a FIFO's writer; reading a stream waits for its bytes
// until they come or a stop is asked for (interrupt.hpp).

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace spectrel2::app {

class InputFile {
public:
    // `path` "-" is standard input. The file, or why it cannot be read.
    [[nodiscard]] static std::variant<InputFile, std::string> Open(const std::string& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // "'PATH'" or "standard input", for messages.
    const std::string& Name() const { return name_; }
    // As given; "-" for standard input.
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }
    // A regular file: it has a size and can be read at any offset.
    bool Seekable() const { return seekable_; }
    uint64_t Size() const { return size_; }

    enum class Status : uint8_t { Ok, End, Interrupted, Failed };
    struct Outcome {
        Status status;
        std::size_t bytes;  // read, with Ok
    };
    // The next bytes from the current position, at most `into.size()`.
    Outcome Read(std::span<uint8_t> into);
    // Exactly `into.size()` bytes at `offset` of a regular file; false when
    // the file has fewer.
    bool ReadAt(uint64_t offset, std::span<uint8_t> into) const;

private:
    InputFile(std::string path, std::string name, int fd, bool seekable, uint64_t size);

    std::string path_;
    std::string name_;
    int fd_ = -1;
    bool seekable_ = false;
    uint64_t size_ = 0;
};

}  // namespace spectrel2::app
