// The render command under the limits a system sets: threads the system
// refuses.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::size_t FilesIn(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

// How a child process ended; a child still running past the patience given
// is killed and counts as hung.
struct Outcome {
    bool hung = false;
    bool exited = false;
    int code = -1;   // when exited
    int signal = 0;  // when a signal ended it
};

class ChildProcess {
public:
    struct Setup {
        std::vector<std::string> args;  // the first a path
        int input = -1;                 // its standard input; -1: an empty file
        std::vector<std::pair<int, rlim_t>> limits;
    };

    ChildProcess(const Setup& setup, const fs::path& dir) : err_(dir / "stderr.txt") {
        const fs::path empty = dir / "empty-input";
        std::ofstream{empty};
        const int in = setup.input >= 0 ? setup.input : open(empty.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> args = setup.args;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork in a threaded program.
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            for (const auto& [resource, value] : setup.limits) {
                const rlimit limit{value, value};
                setrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (setup.input < 0) close(in);
        close(out);
        close(err);
    }

    pid_t Id() const { return pid_; }

    Outcome Wait(std::chrono::seconds patience) const {
        Outcome outcome;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                outcome.hung = true;
                return outcome;
            }
            std::this_thread::sleep_for(5ms);
        }
        outcome.exited = WIFEXITED(status);
        outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return outcome;
    }

    std::string Errors() const { return Slurp(err_); }

    // The child has a handler of its own for `signal`.
    bool Catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }
    bool HasOpen(const fs::path& path) const {
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", error), end; !error && it != end;
             it.increment(error)) {
            std::error_code gone;
            if (fs::read_symlink(it->path(), gone) == path) return true;
        }
        return false;
    }

private:
    fs::path err_;
    pid_t pid_ = -1;
};

// Far beyond what any of these commands takes; only a hang reaches it.
constexpr auto kPatience = 60s;

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("spectrel2-inputs-" + std::to_string(getpid()) + "-" +
                                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A WAV of a tone, 16-bit.
    fs::path MakeWav(int rate, double seconds, const std::string& name) {
        const fs::path path = dir_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file) return path;
        std::vector<short> samples(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<short>(std::lround(12000 * std::sin(0.05 * static_cast<double>(i))));
        }
        sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }

    ChildProcess Start(std::vector<std::string> arguments, int input = -1, std::vector<std::pair<int, rlim_t>> limits = {}) {
        arguments.insert(arguments.begin(), SPECTREL2_RENDER_COMMAND);
        return ChildProcess({std::move(arguments), input, std::move(limits)}, dir_);
    }
    // Through bash, for what only a shell does (process substitution).
    ChildProcess Script(const std::string& script) { return ChildProcess({{"/bin/bash", "-c", script}, -1, {}}, dir_); }

    static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    fs::path dir_;
};

// What the command needs of the system, whatever its input.
class CommandLimits : public CommandTest {};

TEST_F(CommandLimits, ThreadsTheSystemRefusesMeanFewerThreadsNotAnAbort) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    // Each thread's stack takes the stack limit of address space: room for
    // the command and a thread or two, not for sixteen.
    constexpr rlim_t kStack = rlim_t{256} << 20, kAddressSpace = rlim_t{400} << 20;
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {MakeWav(8000, 0.3, "a.wav").string(), MakeWav(8000, 0.3, "b.wav").string()},
    };
    for (const std::vector<std::string>& names : inputs) {
        std::vector<std::string> arguments{"--demo-seconds", "0.3", "-g", "40x30", "-q", "-j", "16", "-o",
                                           (dir_ / "{name}").string()};
        arguments.insert(arguments.end(), names.begin(), names.end());
        if (names.empty()) arguments[8] = (dir_ / "demo").string();
        const ChildProcess command = Start(arguments, -1, {{RLIMIT_STACK, kStack}, {RLIMIT_AS, kAddressSpace}});
        const Outcome o = command.Wait(kPatience);
        ASSERT_FALSE(o.hung) << names.size() << " inputs";
        EXPECT_TRUE(o.exited) << names.size() << " inputs: ended by signal " << o.signal;
        EXPECT_EQ(o.code, 0) << names.size() << " inputs: " << command.Errors();
    }
    for (const char* folder : {"demo", "a", "b"}) EXPECT_EQ(FilesIn(dir_ / folder), 10u) << folder;
}

}  // namespace
