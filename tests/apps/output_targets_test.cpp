// What an output does to whatever stands at its path: a regular file is
// replaced whole and keeps its owner, group and mode; a symbolic link is
// followed; a FIFO or device is written in place and stays what it is; a file
// of several names, a folder or a socket is left as it was. Every writer of the
// command goes the same way: the frames' and the video's sequential files, the
// animation's reworked one, and the saved look's compound file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/spectrel2/output_file.hpp"
#include "platform/compound_file.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {
namespace {

namespace fs = std::filesystem;

// What stood at the path before: a picture, or for a saved look a compound
// file holding a look.
std::string OldBytes(bool compound) {
    if (!compound) return "the old picture";
    const fs::path seed = fs::temp_directory_path() / ("spectrel2-old-look-" + std::to_string(getpid()));
    Control control;
    EXPECT_EQ(control.SaveSettingsFile(seed.string()), SettingsStatus::Ok);
    std::ifstream in(seed, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    fs::remove(seed);
    return bytes;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// One way of writing a file, and the bytes it is expected to leave.
struct Writer {
    const char* name;
    // True when the write went through; `error` says why not.
    std::function<bool(const std::string& path, std::string* error)> write;
    // Whether `bytes` are what it writes.
    std::function<bool(const std::string& bytes)> wrote;
    bool compound = false;  // it rewrites compound files only
};

const std::string kNewBytes = "the new picture, written in one go";

bool WriteSequential(const std::string& path, std::string* error) {
    auto created = OutputFile::Create(path);
    if (auto* refusal = std::get_if<std::string>(&created)) return *error = *refusal, false;
    OutputFile& file = std::get<OutputFile>(created);
    const std::span bytes(reinterpret_cast<const uint8_t*>(kNewBytes.data()), kNewBytes.size());
    if (file.Write(bytes) && file.Commit()) return true;
    *error = file.Error();
    return false;
}

// As the animation writes: a placeholder first, patched once the end is known.
bool WriteReworked(const std::string& path, std::string* error) {
    auto created = OutputFile::Create(path, FileAccess::Random);
    if (auto* refusal = std::get_if<std::string>(&created)) return *error = *refusal, false;
    OutputFile& file = std::get<OutputFile>(created);
    const std::string placeholder = "XXX" + kNewBytes.substr(3);
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    std::vector<uint8_t> readBack(3);
    if (file.Write(bytes(placeholder)) && file.ReadAt(3, readBack) && file.WriteAt(0, bytes(kNewBytes.substr(0, 3))) &&
        file.Commit()) {
        return true;
    }
    *error = file.Error();
    return false;
}

std::vector<uint8_t> SavedSet() {
    Control control;
    control.SetBackColor(0x00123456);
    std::vector<uint8_t> set;
    EXPECT_EQ(control.SaveSettings(set), SettingsStatus::Ok);
    return set;
}

bool WriteSettings(const std::string& path, std::string* error) {
    Control control;
    control.SetBackColor(0x00123456);
    const SettingsStatus status = control.SaveSettingsFile(path);
    *error = "status " + std::to_string(static_cast<int>(status));
    return status == SettingsStatus::Ok;
}

bool IsSavedLook(const std::string& bytes) {
    const fs::path copy = fs::temp_directory_path() / ("spectrel2-look-check-" + std::to_string(getpid()));
    Put(copy, bytes);
    std::vector<std::byte> contents;
    const bool read = platform::ReadCompoundStream(copy.string(), "Contents", &contents) == platform::CompoundResult::Ok;
    fs::remove(copy);
    const std::vector<uint8_t> expected = SavedSet();
    return read && std::ranges::equal(std::as_bytes(std::span(expected)), contents);
}

const Writer kWriters[] = {
    {"sequential file", WriteSequential, [](const std::string& bytes) { return bytes == kNewBytes; }},
    {"reworked file", WriteReworked, [](const std::string& bytes) { return bytes == kNewBytes; }},
    {"saved look", WriteSettings, IsSavedLook, true},
};

enum class Outcome {
    Replaced,  // a new regular file where the old one was
    InPlace,   // the bytes went into what stands there, which stays
    Refused,   // nothing written; what stands there stays as it was
};

constexpr uid_t kOtherOwner = 4321;
constexpr gid_t kOtherGroup = 4322;
constexpr mode_t kOtherMode = 0640;

class OutputTargets : public ::testing::Test {
protected:
    OutputTargets() {
        dir_ = fs::temp_directory_path() / ("spectrel2-targets-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    ~OutputTargets() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Reads a FIFO to its end on a thread of its own.
class FifoReader {
public:
    explicit FifoReader(fs::path path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            const int fd = open(path_.c_str(), O_RDONLY);
            if (fd < 0) return;
            char chunk[4096];
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes_.append(chunk, static_cast<size_t>(n));
            close(fd);
        });
    }
    // What arrived; a writer that never came is stood in for, so that the
    // reader ends either way.
    std::string Finish() {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        thread_.join();
        return bytes_;
    }

private:
    fs::path path_;
    std::string bytes_;
    std::thread thread_;
};

TEST_F(OutputTargets, EachKindOfFileAtThePathGetsWhatSuitsIt) {
    struct Case {
        const char* name;
        Outcome outcome;
        // Makes what stands at the path; returns the path written to, and in
        // `lands` where a replaced file's bytes end up. Empty: cannot be made here.
        std::function<std::string(const fs::path& dir, const std::string& old, fs::path* lands)> make;
    };
    const Case cases[] = {
        {"nothing there yet", Outcome::Replaced,
         [](const fs::path& dir, const std::string&, fs::path* lands) { return (*lands = dir / "new.out").string(); }},
        {"a regular file of another owner", Outcome::Replaced,
         [](const fs::path& dir, const std::string& old, fs::path* lands) {
             *lands = dir / "theirs.out";
             Put(*lands, old);
             if (chmod(lands->c_str(), kOtherMode) != 0) return std::string();
             if (geteuid() == 0 && chown(lands->c_str(), kOtherOwner, kOtherGroup) != 0) return std::string();
             return lands->string();
         }},
        {"a symbolic link", Outcome::Replaced,
         [](const fs::path& dir, const std::string& old, fs::path* lands) {
             fs::create_directories(dir / "elsewhere");
             *lands = dir / "elsewhere" / "target.out";
             Put(*lands, old);
             fs::create_symlink("elsewhere/target.out", dir / "link.out");
             return (dir / "link.out").string();
         }},
        {"a link to a link to nothing yet", Outcome::Replaced,
         [](const fs::path& dir, const std::string&, fs::path* lands) {
             *lands = dir / "end.out";
             fs::create_symlink("end.out", dir / "middle.out");
             fs::create_symlink(dir / "middle.out", dir / "start.out");
             return (dir / "start.out").string();
         }},
        {"a FIFO", Outcome::InPlace,
         [](const fs::path& dir, const std::string&, fs::path*) {
             const fs::path path = dir / "stream.out";
             return mkfifo(path.c_str(), 0600) == 0 ? path.string() : std::string();
         }},
        {"a character device", Outcome::InPlace,
         [](const fs::path& dir, const std::string&, fs::path*) {
             // The null device's numbers, as a node of this folder.
             constexpr unsigned kMemoryMajor = 1, kNullMinor = 3;
             const fs::path path = dir / "null.out";
             return mknod(path.c_str(), S_IFCHR | 0600, makedev(kMemoryMajor, kNullMinor)) == 0 ? path.string()
                                                                                                 : std::string();
         }},
        {"a file of two names", Outcome::Refused,
         [](const fs::path& dir, const std::string& old, fs::path* lands) {
             *lands = dir / "first.out";
             Put(*lands, old);
             fs::create_hard_link(*lands, dir / "second.out");
             return (dir / "second.out").string();
         }},
        {"a folder", Outcome::Refused,
         [](const fs::path& dir, const std::string&, fs::path*) {
             fs::create_directories(dir / "folder.out");
             return (dir / "folder.out").string();
         }},
        {"a socket", Outcome::Refused,
         [](const fs::path& dir, const std::string&, fs::path*) {
             const fs::path path = dir / "socket.out";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (path.string().size() >= sizeof address.sun_path) return std::string();
             std::strcpy(address.sun_path, path.c_str());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0) close(fd);  // the socket's node stays
             return bound ? path.string() : std::string();
         }},
    };
    for (const Writer& writer : kWriters) {
        const std::string old = OldBytes(writer.compound);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + " into " + c.name);
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            fs::path lands;
            const std::string path = c.make(dir_, old, &lands);
            if (path.empty()) {
                ADD_FAILURE() << "cannot make it here: " << std::strerror(errno);
                continue;
            }
            struct stat before {};
            const bool stood = lstat(path.c_str(), &before) == 0;
            std::optional<FifoReader> reader;
            if (S_ISFIFO(before.st_mode)) reader.emplace(path);
            std::string error;
            const bool written = writer.write(path, &error);
            const std::string streamed = reader ? reader->Finish() : std::string();

            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            if (stood) {
                EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "what stands at the path stays";
            }
            switch (c.outcome) {
                case Outcome::Replaced: {
                    EXPECT_TRUE(written) << error;
                    EXPECT_TRUE(writer.wrote(Slurp(lands)));
                    struct stat result {};
                    ASSERT_EQ(stat(lands.c_str(), &result), 0);
                    if (std::string(c.name) == "a regular file of another owner") {
                        EXPECT_EQ(result.st_mode & 07777, kOtherMode);
                        if (geteuid() == 0) {
                            EXPECT_EQ(result.st_uid, kOtherOwner);
                            EXPECT_EQ(result.st_gid, kOtherGroup);
                        }
                    }
                    break;
                }
                case Outcome::InPlace:
                    EXPECT_TRUE(written) << error;
                    if (reader) {
                        EXPECT_TRUE(writer.wrote(streamed)) << streamed.size() << " bytes arrived";
                    }
                    break;
                case Outcome::Refused:
                    EXPECT_FALSE(written);
                    if (!lands.empty()) {
                        EXPECT_EQ(Slurp(lands), old);
                        EXPECT_EQ(after.st_nlink, before.st_nlink) << "no name split off";
                    }
                    break;
            }
            for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.ends_with(".part") || name.find(".new-") != std::string::npos) << "left behind: " << name;
            }
        }
    }
}

TEST_F(OutputTargets, AFifoStaysUntouchedWhenTheWriterIsDroppedUnfinished) {
    fs::create_directories(dir_);
    const fs::path path = dir_ / "stream.out";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    FifoReader reader(path);
    {
        auto created = OutputFile::Create(path.string(), FileAccess::Random);
        ASSERT_TRUE(std::holds_alternative<OutputFile>(created));
        OutputFile& file = std::get<OutputFile>(created);
        const std::span bytes(reinterpret_cast<const uint8_t*>(kNewBytes.data()), kNewBytes.size());
        ASSERT_TRUE(file.Write(bytes));
    }
    EXPECT_EQ(reader.Finish(), "") << "a reworked file reaches its reader only once complete";
    EXPECT_TRUE(fs::is_fifo(path));
}

// The command itself, its animation and its video going to consumers that
// read them from FIFOs (as from "-a >(consumer)"): the animation where
// standard output goes too, which then keeps the summary out of it, and the
// video into a FIFO whose name tells no container.
TEST_F(OutputTargets, TheCommandStreamsItsAnimationAndVideoIntoFifos) {
    fs::create_directories(dir_);
    const fs::path animation = dir_ / "animation.png", video = dir_ / "video";
    ASSERT_EQ(mkfifo(animation.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(video.c_str(), 0600), 0);
    FifoReader animationReader(animation), videoReader(video);
    const std::string command = std::string("'") + SPECTREL2_RENDER_COMMAND + "' --demo-seconds 1 -g 64x48 -a '" +
                                animation.string() + "' --video '" + video.string() + "' >'" + animation.string() +
                                "' 2>'" + (dir_ / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    const std::string png = animationReader.Finish(), mp4 = videoReader.Finish();
    EXPECT_EQ(status, 0) << Slurp(dir_ / "stderr.txt");
    EXPECT_TRUE(png.starts_with("\x89PNG") && png.find("acTL") != std::string::npos && png.ends_with("IEND\xae\x42\x60\x82"))
        << png.size() << " bytes";
    EXPECT_NE(Slurp(dir_ / "stderr.txt").find("frames"), std::string::npos) << "the summary, on standard error";
    EXPECT_EQ(mp4.substr(4, 4), "ftyp");
    EXPECT_NE(mp4.find("moof"), std::string::npos) << "a stream of fragments, none of which needs going back";
    EXPECT_TRUE(fs::is_fifo(animation) && fs::is_fifo(video));
}

// A FIFO that nobody reads holds the command only until it is asked to stop.
TEST_F(OutputTargets, AnInterruptEndsTheWaitForAFifosReader) {
    fs::create_directories(dir_);
    const fs::path animation = dir_ / "unread.png";
    ASSERT_EQ(mkfifo(animation.c_str(), 0600), 0);
    std::vector<std::string> args = {SPECTREL2_RENDER_COMMAND, "--demo-seconds", "1", "-g", "64x48", "-q",
                                     "-a", animation.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting for a reader by now
    kill(pid, SIGINT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still waiting for a reader after the interrupt";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_TRUE(fs::is_fifo(animation));
}

// A file size limit stands in for a full disk, its signal ignored as the
// command's own handling leaves it: every file cut short is removed, the
// saved look's among them, and what stood at its path stays.
TEST_F(OutputTargets, AFileSizeLimitLeavesNoTemporaryFileBehind) {
    fs::create_directories(dir_);
    const fs::path look = dir_ / "look.ole";
    Control control;
    ASSERT_EQ(control.SaveSettingsFile(look.string()), SettingsStatus::Ok);
    const std::string before = Slurp(look);
    ASSERT_GT(before.size(), 1024u);
    const struct {
        std::string outputs;
        const char* message;
    } cases[] = {
        {"--save-settings '" + look.string() + "'", "cannot be written"},
        {"--save-settings '" + (dir_ / "new.ole").string() + "'", "cannot be written"},
        {"-q --demo-seconds 2 -g 320x200 -a '" + (dir_ / "animation.png").string() + "'", "cannot write"},
    };
    for (const auto& [outputs, message] : cases) {
        SCOPED_TRACE(outputs);
        const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 1; '" + std::string(SPECTREL2_RENDER_COMMAND) +
                                    "' --back-color '#123456' " + outputs + " 2>'" + (dir_ / "stderr.txt").string() + "'\"";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << Slurp(dir_ / "stderr.txt");
        EXPECT_NE(Slurp(dir_ / "stderr.txt").find(message), std::string::npos) << Slurp(dir_ / "stderr.txt");
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "look.ole" || name == "stderr.txt") << "left behind: " << name;
        }
        EXPECT_TRUE(Slurp(look) == before);
    }
}

}  // namespace
}  // namespace spectrel2::app
