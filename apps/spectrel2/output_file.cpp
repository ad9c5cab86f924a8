/*
 * Writes a file under a temporary name and renames it when finished. Create opens the temporary
 * file, Write and WriteAt fill it, ReadAt reads it back, and Commit ends the work. An fd_ of zero
 * or more means the file is open, and a non-empty temporary_ means there is a file to unlink. A
 * failed read, write or commit step goes through Fail, which discards the file, so later calls
 * return false and the first message stays.
 */
#include "apps/spectrel2/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace spectrel2::app {
namespace {

// The file mode before the umask: what any newly created file gets.
constexpr mode_t kNewFileMode = 0666;
constexpr int kNameAttempts = 100;

// Shared by the whole process and atomic, so files created at once on several threads draw
// different serials.
std::atomic<uint64_t> temporaryCounter{0};

// ".NAME.PID-COUNTER.part" in the path's folder: hidden, and never a name the
// command writes on purpose.
std::string TemporaryBeside(const std::string& path, uint64_t serial) {
    const std::filesystem::path target(path);
    const std::string name = "." + target.filename().string() + "." + std::to_string(getpid()) + "-" +
                             std::to_string(serial) + ".part";
    return (target.parent_path() / name).string();
}

}  // namespace

std::variant<OutputFile, std::string> OutputFile::Create(const std::string& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = TemporaryBeside(path, temporaryCounter.fetch_add(1));
        // O_EXCL makes a name already taken fail with EEXIST instead of reusing that file, and the
        // loop then tries the next serial. Reading is allowed for ReadAt.
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) return OutputFile(path, temporary, fd);
        if (errno != EEXIST) return "'" + path + "': cannot create: " + std::strerror(errno);
    }
    return "'" + path + "': cannot create a temporary file beside it";
}

OutputFile::OutputFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      error_(std::move(other.error_)) {
    // A moved-from string may keep its text, and the source's destructor would then unlink the
    // file this object now owns.
    other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, {});
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        error_ = std::move(other.error_);
    }
    return *this;
}

OutputFile::~OutputFile() { Discard(); }

// Can run repeatedly: both members are reset, and after a successful Commit it finds nothing to
// do.
void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::Fail(const std::string& what) {
    if (error_.empty()) error_ = "'" + path_ + "': " + what;
    Discard();
    return false;
}

bool OutputFile::Write(std::span<const uint8_t> bytes) {
    if (!WriteAt(size_, bytes)) return false;
    return true;
}

// pwrite may take only part of the bytes: if 60 of 100 go out at offset 0, the next round writes
// 40 at offset 60. A return of zero sets no errno, so it is reported as a full disk. Rewriting 8
// bytes at the start of a 1000-byte file leaves size_ at 1000.
bool OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    size_ = std::max(size_, offset);
    return true;
}

bool OutputFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the requested range did; this too discards the file.
        if (n <= 0) return Fail(std::string("cannot read back: ") + std::strerror(n < 0 ? errno : EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    // close() reports the errors of writes that a file system defers.
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) return Fail(std::string("cannot write: ") + std::strerror(errno));
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return Fail(std::string("cannot move into place: ") + std::strerror(errno));
    }
    // Cleared only after the rename, so that a failure above still removes the temporary file.
    temporary_.clear();
    return true;
}

}  // namespace spectrel2::app
