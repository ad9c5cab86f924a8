#pragma once

// A program a test starts and stops: started with posix_spawn, ended with
// SIGTERM (then SIGKILL) and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace spectrel2::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts `argv[0]` (looked up in PATH) with `argv` and the test's
    // environment plus `extraEnvironment` ("NAME=value" entries, which win);
    // descriptors without close-on-exec are inherited. Not running when the
    // program cannot be started (see Running). Its standard error goes to
    // `errorLog` when one is named (a file in the test's own folder), else
    // nowhere.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnvironment = {},
                          const std::filesystem::path& errorLog = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits up to `limit` for the program to end; its exit status, or -1 when
    // it is still running (then it is stopped) or was killed by a signal.
    int Wait(std::chrono::milliseconds limit);
    void Stop();

private:
    pid_t pid_ = -1;
};

// Whether `program` is found in PATH.
bool HaveProgram(const std::string& program);

}  // namespace spectrel2::testing
