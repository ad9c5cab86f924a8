/*
 * Runs a program as a child process with its output kept out of the test's own, and cleans up
 * after it. The constructor makes a temporary folder, points the child's stdout and stderr at
 * files and spawns it with a merged environment. The process id and the folder are the state the
 * methods share: an id of -1 means there is nothing left to wait for or stop, an empty folder that
 * there is nothing to read or remove. Destruction and move assignment both stop the child first
 * and then delete the folder, so output must be read before that.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

extern char** environ;

namespace spectrel2::testing {

namespace {

// An entry in `extra` replaces the inherited one with the same text before '=': with A=1 inherited
// and A=2 in `extra`, only A=2 is passed on.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string current = *entry;
        const std::string name = current.substr(0, current.find('='));
        bool overridden = false;
        for (const std::string& e : extra) overridden = overridden || e.substr(0, e.find('=')) == name;
        if (!overridden) merged.push_back(current);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// The pointers lead into `strings`, which must outlive them unchanged; the closing null is how the
// spawn call finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

constexpr const char* kOutputName = "stdout.txt";
constexpr const char* kErrorsName = "stderr.txt";

// mkdtemp writes the chosen name over the X's in `pattern`; on failure the path is empty.
std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spectrel2-child.XXXXXX").string();
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reaps `pid` if it has ended; true then.
bool Reaped(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                           const std::filesystem::path& errorLog) {
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(extraEnvironment);
    auto argPointers = Pointers(args);
    auto environmentPointers = Pointers(environment);
    // Quiet children: their chatter would bury the test's own output.
    folder_ = MakeFolder();
    if (folder_.empty()) return;
    const std::filesystem::path output = folder_ / kOutputName;
    const std::filesystem::path errors = errorLog.empty() ? folder_ / kErrorsName : errorLog;
    constexpr int kNewFile = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), kNewFile, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), kNewFile, 0600);
    pid_t pid = -1;
    // `argv` must hold at least the program's name, which is looked up in PATH if it has no slash.
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(), environmentPointers.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

// The source is left with -1 and no folder, so its destructor neither stops the child nor deletes
// its files.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), folder_(std::exchange(other.folder_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        pid_ = std::exchange(other.pid_, -1);
        folder_ = std::exchange(other.folder_, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
    Stop();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

std::string ChildProcess::Output() const { return folder_.empty() ? std::string() : Slurp(folder_ / kOutputName); }
std::string ChildProcess::Errors() const { return folder_.empty() ? std::string() : Slurp(folder_ / kErrorsName); }

// Gives the exit code, or -1 with no child, after a signal death, or when the limit passes and the
// child is stopped.
int ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (!Reaped(pid_, status)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the id may be given to another process, so it must not be signalled again.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Allows 200 polls of 10 ms, about two seconds, after SIGTERM; then SIGKILL, which cannot be
// ignored, lets the blocking waitpid finish.
void ChildProcess::Stop() {
    if (pid_ <= 0) return;
    int status = 0;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && !Reaped(pid_, status); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 199) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
}

bool HaveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        // Drops the entry just tried and its colon: "/usr/bin:/bin" becomes "/bin".
        rest.erase(0, colon + 1);
    }
    return false;
}

}  // namespace spectrel2::testing
