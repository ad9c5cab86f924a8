#include "apps/spectrel2/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "apps/spectrel2/interrupt.hpp"

namespace spectrel2::app {

std::variant<InputFile, std::string> InputFile::Open(const std::string& path) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? std::string("standard input") : "'" + path + "'";
    if (path.empty()) return "no input name";
    // Standard input's file description is shared with whoever started the
    // command: a copy of the descriptor, its flags left alone. A file of our
    // own is opened without waiting (a FIFO has no writer yet, a line no
    // carrier); its reads wait in poll instead.
    const int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot read " + name + ": " + std::strerror(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const std::string error = std::strerror(errno);
        close(fd);
        return "cannot read " + name + ": " + error;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return "cannot read " + name + ": is a folder";
    }
    // Standard input from a file that someone has read from already is a
    // stream from where it stands.
    const bool regular = S_ISREG(info.st_mode) && (!standardInput || lseek(fd, 0, SEEK_CUR) == 0);
    if (regular && !standardInput) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return InputFile(path, name, fd, regular, regular ? static_cast<uint64_t>(info.st_size) : 0);
}

InputFile::InputFile(std::string path, std::string name, int fd, bool seekable, uint64_t size)
    : path_(std::move(path)), name_(std::move(name)), fd_(fd), seekable_(seekable), size_(size) {}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      seekable_(other.seekable_),
      size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        seekable_ = other.seekable_;
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

InputFile::Outcome InputFile::Read(std::span<uint8_t> into) {
    for (;;) {
        // A regular file never keeps a read waiting.
        if (!seekable_ && WaitToRead(fd_) == WaitOutcome::Interrupted) return {Status::Interrupted, 0};
        const ssize_t n = read(fd_, into.data(), into.size());
        if (n > 0) return {Status::Ok, static_cast<std::size_t>(n)};
        if (n == 0) return {Status::End, 0};
        if (errno != EINTR && errno != EAGAIN) return {Status::Failed, 0};
    }
}

bool InputFile::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace spectrel2::app
