// The render command's settings phase: a look read from a FIFO or a pipe
// renders as the same look from a regular file does, and a stop asked for
// while the look is read ends the command at once, with 128 + the signal's
// number and nothing written.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Starts the render command in two ways. Script has bash run a whole script and waits for it,
// which allows background jobs and process substitution; Child spawns the command directly, so
// that the test holds the process id it needs to look into /proc and to send a signal. Both write
// the output to stdout.txt and stderr.txt in the test's folder, replacing that of the run before.
// The stop test must first see the FIFO open in the command and only then send the signal, or the
// stop could come before the reading it is meant to interrupt.
extern char** environ;

namespace spectrel2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing file gives an empty string too, so a comparison of two files proves something only
// once one of them is known not to be empty.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class SettingsPhase : public ::testing::Test {
protected:
    SettingsPhase() {
        dir_ = fs::temp_directory_path() / ("spectrel2-settings-phase-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an earlier process with the same id would make mkfifo fail on
        // the existing name and upset the check for stray files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~SettingsPhase() override { fs::remove_all(dir_); }

    // A bash script's exit status; it and its output are files of the test's folder.
    int Script(const std::string& script) {
        std::ofstream(dir_ / "script.sh") << script << "\n";
        // std::system hands its line to sh, which need not know `<( )`. Bash is therefore named
        // outright, and the script goes through a file, which spares a second layer of quoting.
        const std::string command = "/bin/bash " + Quoted(dir_ / "script.sh") + " >" + Quoted(dir_ / "stdout.txt") +
                                    " 2>" + Quoted(dir_ / "stderr.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The command, a hang of which is killed.
    static std::string Command() { return "timeout -s KILL 30 '" + std::string(SPECTREL2_RENDER_COMMAND) + "'"; }

    fs::path dir_;
};

TEST_F(SettingsPhase, ALookFromAFifoOrAPipeRendersAsFromARegularFile) {
    const fs::path look = dir_ / "look.ole";
    const std::string render = " -f 12 -W 160 -H 90 -q -o ";
    ASSERT_EQ(Script(Command() + " --type kryptonite --back-color '#203040' --no-grid -q --save-settings " +
                     Quoted(look)),
              0)
        << Slurp(dir_ / "stderr.txt");
    ASSERT_EQ(Script(Command() + " --settings " + Quoted(look) + render + Quoted(dir_ / "file")), 0)
        << Slurp(dir_ / "stderr.txt");
    const fs::path fifo = dir_ / "look.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // `wait $!` makes the script end with the status of the background job, which is the command,
    // and not with that of the cat feeding it. Each case renders into a folder of its own, named
    // by `frames`.
    const struct {
        const char* what;
        const char* frames;
        std::string script;
    } cases[] = {
        // The writer comes after the command has started waiting.
        {"a FIFO", "fifo", Command() + " --settings " + Quoted(fifo) + render + Quoted(dir_ / "fifo") +
                       " & sleep 0.2; timeout 30 cat " + Quoted(look) + " >" + Quoted(fifo) + "; wait $!"},
        {"a pipe", "pipe", Command() + " --settings <(sleep 0.2; cat " + Quoted(look) + ")" + render + Quoted(dir_ / "pipe")},
    };
    const std::string expected = Slurp(dir_ / "file" / "frame-000011.png");
    // Without this check, a frame missing from both runs would compare as equal.
    ASSERT_FALSE(expected.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Script(c.script), 0) << Slurp(dir_ / "stderr.txt");
        EXPECT_TRUE(Slurp(dir_ / c.frames / "frame-000011.png") == expected) << "the same look in every frame";
    }
}

// The command, started with its output in files of `dir`.
class Child {
public:
    // `argv` only points into the strings of `args`. The vector is therefore the constructor's own
    // copy, and the program's name goes in before any pointer is taken, as a later insertion could
    // move the strings.
    Child(std::vector<std::string> args, const fs::path& dir) {
        args.insert(args.begin(), SPECTREL2_RENDER_COMMAND);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // O_TRUNC empties the file for each child, so the test that expects no messages sees those
        // of this run alone.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns its error and leaves the id unspecified on failure; -1 then tells
        // the destructor there is nothing to end.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would kill and reap the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        // The test for a positive id matters: kill with -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Id() const { return pid_; }
    // Whether it holds `path` open, within `patience`.
    bool Opens(const fs::path& path, std::chrono::milliseconds patience) const {
        for (const auto deadline = std::chrono::steady_clock::now() + patience;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            std::error_code error;
            // Descriptors can close and the process can end during the listing, so errors go into
            // codes instead of exceptions, and the next round tries again.
            for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code gone;
                // The link holds the absolute, resolved name of the open file, so `path` must be
                // spelt the same way. A link that has vanished yields an empty path, which does
                // not match.
                if (fs::read_symlink(it->path(), gone) == path) return true;
            }
        }
        return false;
    }
    // Its exit status within `patience`; -1 when a signal ended it or it hung
    // (then it is killed).
    int Exit(std::chrono::milliseconds patience) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 as long as the child runs. Once it has ended, the same
        // call reaps it and fills in `status`.
        for (const auto deadline = std::chrono::steady_clock::now() + patience; waitpid(pid_, &status, WNOHANG) == 0;
             std::this_thread::sleep_for(5ms)) {
            // `pid_` stays set here, which leaves the killing and reaping to the destructor.
            if (std::chrono::steady_clock::now() > deadline) return -1;
        }
        // Once reaped, the id may be given to another process, which the destructor must not kill.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

TEST_F(SettingsPhase, AStopWhileTheLookIsReadEndsTheCommandWithNothingWritten) {
    const fs::path fifo = dir_ / "look.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::vector<std::string> args;
    } uses[] = {
        {"saving it", {"--settings", fifo.string(), "--save-settings", (dir_ / "saved.ole").string()}},
        {"rendering it", {"--settings", fifo.string(), "-f", "4", "-q", "-o", (dir_ / "frames").string()}},
    };
    // On Linux SIGINT is 2 and SIGTERM 15, so the expected statuses are 130 and 143. The command
    // has to exit with them itself: if the signal killed it, Exit would return -1.
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(use.what) + ", signal " + std::to_string(signal));
            Child child(use.args, dir_);
            ASSERT_GT(child.Id(), 0);
            // No writer ever comes: the command waits with the FIFO open.
            ASSERT_TRUE(child.Opens(fifo, 10s)) << "waits for the look without blocking a stop";
            // A blocking open of a FIFO for reading does not return until a writer comes and would
            // show no descriptor, so getting this far means the command opened it without
            // blocking.
            kill(child.Id(), signal);
            EXPECT_EQ(child.Exit(10s), 128 + signal) << Slurp(dir_ / "stderr.txt");
            EXPECT_EQ(Slurp(dir_ / "stderr.txt"), "") << "a stop is no failure to report";
            // All four rounds use this folder, so a saved look, a frames folder or a temporary
            // file left by any of them is caught here.
            for (const auto& entry : fs::directory_iterator(dir_)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "look.fifo" || name == "stdout.txt" || name == "stderr.txt") << "left: " << name;
            }
        }
    }
}

}  // namespace
}  // namespace spectrel2
