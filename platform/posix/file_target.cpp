#include "platform/file_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace spectrel2::platform {
namespace {

namespace fs = std::filesystem;

// As many links in a row as the kernel follows before it gives up.
constexpr int kMostLinksFollowed = 40;
// Before the umask: what any newly made file gets.
constexpr mode_t kNewFileMode = 0666;
constexpr int kNameAttempts = 100;

std::atomic<uint64_t> fileSerial{0};

}  // namespace

std::variant<FileTarget, std::string> FindFileTarget(const std::string& path) {
    // What the path leads to, as the kernel follows it: the links of /proc
    // (/dev/stdout among them) name pipes and sockets by no path a link
    // could be followed along by hand.
    struct stat reached {};
    if (stat(path.c_str(), &reached) == 0) {
        if (S_ISDIR(reached.st_mode)) return std::string("is a folder, not a file name");
        if (S_ISBLK(reached.st_mode)) return std::string("is a block device; refusing to write over a disk");
        if (!S_ISREG(reached.st_mode)) return FileTarget{path, TargetKind::Stream};
    }
    fs::path current(path);
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT) return FileTarget{current.string(), TargetKind::NewFile};
            return std::string("cannot be looked at: ") + std::strerror(errno);
        }
        if (S_ISLNK(info.st_mode)) {
            if (followed == kMostLinksFollowed) return std::string("leads through too many symbolic links");
            std::error_code error;
            const fs::path link = fs::read_symlink(current, error);
            if (error) return "is a link that cannot be read: " + error.message();
            current = link.is_absolute() ? link : current.parent_path() / link;
            continue;
        }
        if (S_ISDIR(info.st_mode)) return std::string("is a folder, not a file name");
        if (S_ISBLK(info.st_mode)) return std::string("is a block device; refusing to write over a disk");
        if (S_ISREG(info.st_mode)) {
            if (info.st_nlink > 1) {
                return "is one of " + std::to_string(info.st_nlink) +
                       " names of one file (hard links); refusing to write it and split them";
            }
            return FileTarget{current.string(), TargetKind::RegularFile, info.st_uid, info.st_gid,
                              static_cast<uint32_t>(info.st_mode & 07777)};
        }
        return FileTarget{current.string(), TargetKind::Stream};
    }
}

NewFileBeside MakeFileBeside(const std::string& target) {
    const fs::path path(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // ".NAME.PID-SERIAL.part": hidden, and never a name written on purpose.
        const std::string name = "." + path.filename().string() + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(fileSerial.fetch_add(1)) + ".part";
        std::string beside = (path.parent_path() / name).string();
        const int descriptor = open(beside.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (descriptor >= 0) return {std::move(beside), descriptor};
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

bool WriteWhole(int descriptor, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(descriptor, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

void KeepOwnership(int descriptor, const FileTarget& target) {
    if (target.kind != TargetKind::RegularFile) return;
    // The owner first: changing it clears the set-user and set-group bits,
    // which the mode then restores where they were. A process that may not
    // give the file away keeps at least the group, if it may, and the mode.
    if (fchown(descriptor, target.owner, target.group) != 0) (void)fchown(descriptor, static_cast<uid_t>(-1), target.group);
    (void)fchmod(descriptor, target.mode);
}

}  // namespace spectrel2::platform
