#pragma once

// Servers a live test starts for itself: a virtual X server (Xvfb) and a sound
// server (PulseAudio with one null sink), each private to the test, in a
// temporary folder of its own. A test without them skips with the reason,
// unless live tests are required (CI): then it fails.

#include <filesystem>
#include <string>

#include "child_process.hpp"

namespace spectrel2::testing {

// SPECTREL2_LIVE_TESTS=required in the environment.
bool LiveTestsRequired();

// Whether a live test cannot run, for `problem` (empty: it can). Where live
// tests are required that is also a failure of the test; the caller skips.
bool CannotRun(const std::string& problem);

class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

class XServer {
public:
    // Starts Xvfb with one 24-bit screen of width × height, with or without
    // the shared-memory extension; check Running().
    explicit XServer(int width = 640, int height = 480, bool sharedMemory = true);
    bool Running() const { return !display_.empty(); }
    // ":N", for xcb_connect and DISPLAY; empty when it did not start.
    const std::string& Display() const { return display_; }
    // Why it is not running.
    const std::string& Problem() const { return problem_; }
    // Ends the server, as a server that goes away mid-run.
    void Stop() { process_.Stop(); }

private:
    ChildProcess process_;
    std::string display_;
    std::string problem_;
};

class SoundServer {
public:
    static constexpr const char* kSinkName = "spectrel2_test";

    SoundServer();
    bool Running() const { return !server_.empty(); }
    // "unix:/path/native", for PULSE_SERVER.
    const std::string& Server() const { return server_; }
    // "PULSE_SERVER=..." and a private runtime folder, for child programs.
    std::vector<std::string> Environment() const;
    const std::string& Problem() const { return problem_; }
    // Ends the server, as a server that goes away mid-run.
    void Stop() { process_.Stop(); }

private:
    TemporaryFolder folder_;
    ChildProcess process_;
    std::string server_;
    std::string problem_;
};

}  // namespace spectrel2::testing
