/*
 * Writes one output in one of three ways, chosen in Create: into a temporary file beside the
 * target that Commit renames over it, straight into a FIFO or device, or into an unnamed spool
 * that Commit copies to the FIFO or device. Writing and reading back come between Create and
 * Commit; an object destroyed without Commit drops its temporary file. The first failure is kept
 * as the error and closes everything, after which fd_ is -1 and further calls return false.
 */
#include "apps/spectrel2/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "apps/spectrel2/interrupt.hpp"

namespace spectrel2::app {
namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

// Reads errno, so it must run before another call can change it; in Fail(Reason(...)) the text is
// built before Discard closes anything.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// An unnamed file in the temporary folder, gone with its descriptor.
int OpenSpool() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    const int fd = open(error ? "/tmp" : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Other errors go back to the caller with errno intact.
    if (fd >= 0 || errno != EOPNOTSUPP) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = (error ? std::string("/tmp") : folder) + "/spectrel2-spool-XXXXXX";
    // mkostemp replaces the X's in name itself, so the unlink has the real name.
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

// Opening a FIFO for writing waits for its reader, as any writer of one
// does; a request to stop ends the wait (the signal handlers restart calls,
// so a blocking open would wait on regardless).
int OpenInPlace(const std::string& path) {
    constexpr auto kReaderPoll = std::chrono::milliseconds(10);
    struct stat target {};
    // Without O_CREAT, the target must already exist.
    if (stat(path.c_str(), &target) != 0 || !S_ISFIFO(target.st_mode)) {
        return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    for (;;) {
        // Non-blocking, this open fails at once with ENXIO when nobody reads, which lets the loop
        // look for an interrupt about every 10 ms.
        const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            // Blocking is restored so that later writes wait for a slow reader instead of failing
            // with EAGAIN.
            if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
            close(fd);
            return -1;
        }
        if (errno != ENXIO) return -1;  // ENXIO: no reader yet
        if (InterruptSignal() != 0) {
            // Gives the caller's Reason an error to report, in place of ENXIO.
            errno = EINTR;
            return -1;
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
}

}  // namespace

std::variant<OutputFile, std::string> OutputFile::Create(const std::string& path, FileAccess access) {
    auto found = platform::FindFileTarget(path);
    if (auto* refusal = std::get_if<std::string>(&found)) return "'" + path + "' " + *refusal;
    OutputFile file;
    file.path_ = path;
    file.target_ = std::move(std::get<platform::FileTarget>(found));
    if (file.target_.kind != platform::TargetKind::Stream) {
        // Beside the target because rename cannot cross file systems.
        platform::NewFileBeside beside = platform::MakeFileBeside(file.target_.path);
        if (beside.descriptor < 0) return "'" + path + "': " + Reason("cannot create");
        file.temporary_ = std::move(beside.path);
        file.fd_ = beside.descriptor;
        return file;
    }
    const int target = OpenInPlace(file.target_.path);
    if (target < 0) return "'" + path + "': " + Reason("cannot open");
    if (access == FileAccess::Sequential) {
        file.fd_ = target;
        file.inPlace_ = true;
        return file;
    }
    // Other access may go back to earlier offsets, which a stream cannot, so the bytes wait in the
    // spool. The target is opened first; if the spool fails, the destructor closes it.
    file.spoolTo_ = target;
    file.fd_ = OpenSpool();
    if (file.fd_ < 0) return "'" + path + "': " + Reason("cannot make a temporary file to write it in");
    return file;
}

// The source must be left without descriptors or a temporary name, or its destructor would close
// and unlink what the new object now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      spoolTo_(std::exchange(other.spoolTo_, -1)),
      inPlace_(other.inPlace_),
      size_(other.size_),
      error_(std::move(other.error_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // Whatever this object had not committed is dropped before it takes over the other's file.
        Discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        fd_ = std::exchange(other.fd_, -1);
        spoolTo_ = std::exchange(other.spoolTo_, -1);
        inPlace_ = other.inPlace_;
        size_ = other.size_;
        error_ = std::move(other.error_);
    }
    return *this;
}

OutputFile::~OutputFile() { Discard(); }

// May run repeatedly: the -1 and the cleared name stop a second run from closing a reused
// descriptor number or unlinking again.
void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    if (spoolTo_ >= 0) close(spoolTo_);
    fd_ = spoolTo_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::Fail(const std::string& what) {
    if (error_.empty()) error_ = "'" + path_ + "': " + what;
    Discard();
    return false;
}

// Appends at the furthest end written so far, even after WriteAt has gone back to an earlier
// offset.
bool OutputFile::Write(std::span<const uint8_t> bytes) { return WriteAt(size_, bytes); }

bool OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0) return false;
    if (inPlace_) {
        // Skipping ahead is refused as well: after 100 bytes only offset 100 is accepted.
        if (offset != size_) return Fail("cannot go back in a FIFO or device");
        if (!platform::WriteWhole(fd_, bytes)) return Fail(Reason("cannot write"));
        size_ += bytes.size();
        return true;
    }
    while (!bytes.empty()) {
        // pwrite may take only part: 60 of 100 bytes at offset 0 leaves 40 for offset 60. A result
        // of 0 sets no errno, so it is reported as a full disk.
        const ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    // Rewriting 10 bytes at offset 0 of a 1000-byte file leaves the size at 1000.
    size_ = std::max(size_, offset);
    return true;
}

// Fills the whole span or fails; reaching the end of the file early counts as an error and
// discards the output.
bool OutputFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
    if (fd_ < 0) return false;
    if (inPlace_) return Fail("cannot read back from a FIFO or device");
    while (!bytes.empty()) {
        const ssize_t n = pread(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(std::string("cannot read back: ") + std::strerror(n < 0 ? errno : EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::CopySpoolToTarget() {
    std::array<uint8_t, kCopyChunk> chunk;
    for (uint64_t offset = 0; offset < size_;) {
        // A spool of 70000 bytes goes out as 65536 and then 4464.
        const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), size_ - offset));
        if (!ReadAt(offset, std::span(chunk).first(wanted))) return false;
        if (!platform::WriteWhole(spoolTo_, std::span(chunk).first(wanted))) return Fail(Reason("cannot write"));
        offset += wanted;
    }
    return true;
}

// The order matters: ownership needs the open descriptor, and closing before the rename lets a
// late write error leave the old target in place.
bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    if (spoolTo_ >= 0 && !CopySpoolToTarget()) return false;
    if (!temporary_.empty()) platform::KeepOwnership(fd_, target_);
    // close() reports the errors of writes that a file system defers.
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) return Fail(Reason("cannot write"));
    if (spoolTo_ >= 0 && close(std::exchange(spoolTo_, -1)) != 0) return Fail(Reason("cannot write"));
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        return Fail(Reason("cannot move into place"));
    }
    // The file now has its final name, so the destructor must have no temporary name left to
    // unlink.
    temporary_.clear();
    return true;
}

}  // namespace spectrel2::app
