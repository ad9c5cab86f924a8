// The live tests' children: what they print lands in files of their own
// folder, readable by the test, and the folder goes with the child.

#include "child_process.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace spectrel2::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Where the child's descriptor `fd` leads.
fs::path Target(const ChildProcess& child, int fd) {
    std::error_code error;
    const auto target = fs::read_symlink("/proc/" + std::to_string(child.Pid()) + "/fd/" + std::to_string(fd), error);
    return error ? fs::path() : target;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ChildProcess, WhatAChildPrintsGoesToFilesOfItsOwnThatGoWithIt) {
    const fs::path log = fs::temp_directory_path() / ("spectrel2-child-log-" + std::to_string(getpid()) + ".txt");
    const struct {
        const char* what;
        fs::path errorLog;
    } cases[] = {{"errors beside the output", {}}, {"errors in the test's log", log}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder;
        {
            // Still running while the test looks at its descriptors.
            ChildProcess child({"sh", "-c", "echo out; echo err >&2; exec sleep 30"}, {}, c.errorLog);
            ASSERT_TRUE(child.Running());
            for (int i = 0; i < 1000 && child.Output().empty(); ++i) std::this_thread::sleep_for(10ms);
            EXPECT_EQ(child.Output(), "out\n");
            folder = Target(child, 1).parent_path();
            EXPECT_EQ(folder.parent_path(), fs::temp_directory_path()) << folder << ": a folder of the child's own";
            if (c.errorLog.empty()) {
                EXPECT_EQ(Target(child, 2).parent_path(), folder);
                EXPECT_EQ(child.Errors(), "err\n");
            } else {
                EXPECT_EQ(Target(child, 2), c.errorLog);
                EXPECT_EQ(Slurp(c.errorLog), "err\n");
            }
        }
        EXPECT_FALSE(fs::exists(folder)) << "the child's folder goes with it";
        fs::remove(log);
    }
}

}  // namespace
}  // namespace spectrel2::testing
