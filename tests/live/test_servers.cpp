/*
 * Starts the private X and sound servers for live tests and reports back through strings: each
 * constructor either fills the display or server address, which is what Running() checks, or
 * leaves it empty and sets a problem text. Nothing is thrown for a server that fails to start; the
 * test passes the text to CannotRun, which decides between a skip and a failure. Both constructors
 * block until their server is ready or a deadline passes.
 */
#include "test_servers.hpp"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace spectrel2::testing {

namespace {

using namespace std::chrono_literals;

// Reads what `fd` gives until a newline or `limit`; empty on timeout.
std::string ReadLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in 50 ms slices so the deadline is checked again even when nothing arrives.
        if (poll(&p, 1, 50) <= 0) continue;
        char c = 0;
        // End of file, as when the writer exits early, drops a partial line and returns empty.
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return {};
}

}  // namespace

bool LiveTestsRequired() {
    const char* setting = std::getenv("SPECTREL2_LIVE_TESTS");
    return setting && std::string(setting) == "required";
}

bool CannotRun(const std::string& problem) {
    if (problem.empty()) return false;
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value.
    EXPECT_FALSE(LiveTestsRequired()) << problem;
    return true;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spectrel2-live.XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the mutable string; on failure path_ stays empty.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

XServer::XServer(int width, int height, bool sharedMemory) {
    if (!HaveProgram("Xvfb")) {
        problem_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "no pipe";
        return;
    }
    // Xvfb picks a free display and writes its number to the descriptor.
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"};
    if (!sharedMemory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
    process_ = ChildProcess(argv);
    // With the parent's copy of the write end closed, ReadLine sees end of file if Xvfb exits,
    // instead of waiting the full 10 s.
    close(fds[1]);
    const std::string number = process_.Running() ? ReadLine(fds[0], 10s) : "";
    close(fds[0]);
    if (number.empty()) {
        problem_ = "Xvfb did not start";
        process_.Stop();
        return;
    }
    // A reply of "99" becomes ":99".
    display_ = ":" + number;
}

SoundServer::SoundServer() {
    if (!HaveProgram("pulseaudio")) {
        problem_ = "pulseaudio is not installed";
        return;
    }
    if (folder_.Path().empty()) {
        problem_ = "no temporary folder";
        return;
    }
    const std::string dir = folder_.Path().string();
    const std::string socket = dir + "/native";
    // -n: none of the system's configuration, only the modules named here.
    process_ = ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                             std::string("--load=module-null-sink rate=44100 channels=2 sink_name=") + kSinkName},
                            {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "PULSE_STATE_PATH=" + dir});
    // One deadline covers both waits: a socket that takes 4 s leaves 6 s for the sink.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (process_.Running() && !std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (!std::filesystem::exists(socket)) {
        problem_ = "pulseaudio did not start";
        process_.Stop();
        return;
    }
    // Set before the probe, because Environment() hands server_ to pactl.
    server_ = "unix:" + socket;
    // The socket comes first, the sink a moment later.
    while (std::chrono::steady_clock::now() < deadline) {
        ChildProcess probe({"pactl", "get-sink-volume", kSinkName}, Environment());
        if (probe.Wait(5s) == 0) return;
        std::this_thread::sleep_for(20ms);
    }
    problem_ = "the sound server has no null sink";
    // Cleared again so that Running() is false.
    server_.clear();
    process_.Stop();
}

std::vector<std::string> SoundServer::Environment() const {
    const std::string dir = folder_.Path().string();
    return {"PULSE_SERVER=" + server_, "XDG_RUNTIME_DIR=" + dir, "HOME=" + dir};
}

}  // namespace spectrel2::testing
