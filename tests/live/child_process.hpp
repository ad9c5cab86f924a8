#pragma once

// A program a test starts and stops: started with posix_spawn, ended with
// SIGTERM (then SIGKILL) and reaped when the object goes. What it prints goes
// to files in a temporary folder of its own, never to the test's terminal or
// a device, and the folder goes with the object.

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
    // to the child's own folder, like its standard output.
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

    // What it has printed so far on its standard output, and on its standard
    // error when no log was named.
    std::string Output() const;
    std::string Errors() const;

private:
    // Stops the program and removes its folder.
    void Release();

    pid_t pid_ = -1;
    std::filesystem::path folder_;  // its output; empty when none could be made
};

// Whether `program` is found in PATH.
bool HaveProgram(const std::string& program);

}  // namespace spectrel2::testing
