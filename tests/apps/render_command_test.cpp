// Runs the render command as a user would and checks what it wrote.

#include <gtest/gtest.h>
#include "apps/png/png_file.hpp"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <sndfile.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run of the command left behind. The exit code starts at -1, a value no exit status can
// have, so a run that did not end by itself can never pass for an expected code.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes, with no newline translation, so PNG data can be compared exactly.
// A file that cannot be opened gives an empty string rather than an error, and the caller's own
// checks then fail on the content.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Every file under `dir`, as paths relative to it.
// Also while a command still renames its files into place there: an entry that
// goes meanwhile is left out.
std::set<std::string> FilesUnder(const fs::path& dir) {
    // Both calls use error codes instead of exceptions. A folder that is missing, or cannot be
    // read further, ends the loop, so the result is empty or holds the names found until then.
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code gone;
        if (it->is_regular_file(gone)) names.insert(it->path().lexically_relative(dir).string());
    }
    return names;
}

// A PNG file that was written to its end.
bool IsCompletePng(const std::string& bytes) {
    // The closing IEND chunk, which ends every PNG. The length is given because the literal begins
    // with null bytes and would otherwise be taken as empty.
    static const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // The size test comes first: it keeps the subtraction of 12 from wrapping round on short
    // input, and it leaves room for the 8-byte signature and the 12-byte end chunk without
    // overlap.
    return bytes.size() > 20 && bytes.rfind("\x89PNG", 0) == 0 && bytes.substr(bytes.size() - 12) == kEnd;
}

// Gives each test a folder of its own, removed afterwards. Tests usually make an input with
// MakeWav, start the built program with Run, then look at the Outcome and at the files in dir_.
class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running at the same time out of
        // each other's folders. The folder is emptied first, since an earlier process with the
        // same id may have left one behind.
        dir_ = fs::temp_directory_path() /
               ("spectrel2-render-" + std::to_string(getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the command through the shell: `before` prepares the shell (limits,
    // traps), `stdoutTo` is where standard output goes.
    Outcome Run(const std::string& arguments, const std::string& before = "", std::string stdoutTo = "") {
        const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        if (stdoutTo.empty()) stdoutTo = "'" + out.string() + "'";
        const std::string command = before + " '" + SPECTREL2_RENDER_COMMAND + "' " + arguments + " >" + stdoutTo +
                                    " 2>'" + err.string() + "'";
        // std::system already starts a shell, so the line is quoted once more to reach the inner
        // sh as one word. Limits and traps set by `before` apply in that inner shell and are
        // inherited by the command.
        const int status = std::system(("sh -c " + Quoted(command)).c_str());
        Outcome o;
        // Only a normal exit has an exit status to extract. Any other ending of the shell is
        // mapped to -1.
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = Slurp(out);
        o.err = Slurp(err);
        return o;
    }

    // Writes a WAV of a sine, 16-bit, or another kind of file libsndfile writes.
    fs::path MakeWav(int rate, int channels, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                     const std::string& extension = ".wav") {
        // The name holds the rate, the channel count and the extension, but neither length nor
        // format. A second call that differs only in those overwrites the first file, so a test
        // needing both at once must vary something else.
        const fs::path path = dir_ / ("in-" + std::to_string(rate) + "-" + std::to_string(channels) + extension);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // The check above has already marked the test as failed. Returning here only keeps a null
        // handle from being used below.
        if (!file) return path;
        // A frame is one sample for every channel, so 0.3 s at 8000 Hz is 2400 frames whatever the
        // channel count. A fraction is cut off: 0.3 s at 12345 Hz gives 3703 frames.
        const auto frames = static_cast<sf_count_t>(seconds * rate);
        std::vector<short> samples(static_cast<std::size_t>(frames * channels));
        for (sf_count_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved, and channel c carries a tone of (c + 1) kHz, so the
                // channels differ from one another. At 8000 Hz the first channel's sample 2 is a
                // quarter of a cycle in and has the peak value, 16000.
                samples[static_cast<std::size_t>(i * channels + c)] =
                    static_cast<short>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * (c + 1) * i / rate)));
            }
        }
        sf_writef_short(file, samples.data(), frames);
        // Closing completes the file, so it has to happen before the command is given the path.
        sf_close(file);
        return path;
    }

    // Reads the frame count an animated PNG declares about itself, without decoding it. The count
    // is the four bytes after the acTL chunk's type, highest byte first: 0, 0, 0, 17 gives 17. A
    // still PNG, an empty string or one cut off inside the count gives 0.
    static uint32_t AcTlFrames(const std::string& png) {
        const auto at = png.find("acTL");
        if (at == std::string::npos || at + 8 > png.size()) return 0;
        // Read as unsigned, because a plain char may be signed and a byte of 0x80 or more would
        // then spread its sign over the higher bits.
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at + 4);
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }

    fs::path dir_;
};

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Checks one render from three sides: the files in the folder, the count inside the animation and
// the numbers in the printed summary.
TEST_F(RenderCommand, TheBuiltInSignalGivesTheFramesTheSummarySays) {
    const Outcome o = Run("--demo-seconds 0.5 -t fire -w hanning -g 96x64 -b raised -q -o '" + (dir_ / "seq").string() +
                          "' -a '" + (dir_ / "anim.png").string() + "'");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(o.out.empty()) << "quiet prints nothing";

    // 0.5 s at one tick per 30 ms: the ticks at 0, 30, ..., 480 ms.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "seq")) files.push_back(entry.path());
    EXPECT_EQ(files.size(), 17u);
    for (const fs::path& f : files) {
        EXPECT_EQ(Slurp(f).substr(0, 8), kPngSignature) << f;
        EXPECT_EQ(f.filename().string().substr(0, 6), "frame-");
    }
    // Numbering starts at zero, so 16 is the last of 17 frames.
    EXPECT_TRUE(fs::exists(dir_ / "seq" / "frame-000016.png"));
    const std::string animation = Slurp(dir_ / "anim.png");
    EXPECT_EQ(animation.substr(0, 8), kPngSignature);
    const uint32_t animationFrames = AcTlFrames(animation);
    // The animation may hold fewer frames than the sequence but not more, so only a range is asked
    // for here. The second run below must then arrive at exactly the same number.
    EXPECT_GE(animationFrames, 2u);
    EXPECT_LE(animationFrames, 17u);

    // Without -q the summary names the same counts and the outputs.
    const Outcome loud = Run("--demo-seconds 0.5 -t fire -w hanning -g 96x64 -b raised -a '" +
                             (dir_ / "anim2.png").string() + "'");
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(loud.out, m, std::regex(R"(^(\d+) frames, 0\.51 s of audio -> (.*) \((\d+) animation frames\)\n$)")))
        << loud.out;
    EXPECT_EQ(m[1], "17");
    EXPECT_EQ(m[2], (dir_ / "anim2.png").string());
    EXPECT_EQ(std::stoul(m[3]), animationFrames);
    EXPECT_EQ(AcTlFrames(Slurp(dir_ / "anim2.png")), animationFrames);
}

TEST_F(RenderCommand, LimitsOnFramesRateAndDurationHold) {
    struct Case {
        std::string arguments;
        std::size_t frames;
    };
    // The counts follow from the 30 ms tick. One second alone would give 34 frames, so 5 shows the
    // frame limit at work, and 0.3 s of the two seconds gives 0.3 / 0.03 = 10.
    const std::vector<Case> cases = {
        {"--demo-seconds 1 --frames 5", 5},
        {"--demo-seconds 1 --fps 10", 10},  // one frame per 100 ms
        {"--demo-seconds 2 --duration 0.3", 10},
        {"--demo-seconds 0.01", 1},  // shorter than a tick: still one frame
    };
    for (const Case& c : cases) {
        const fs::path seq = dir_ / "limits";
        // The cases share one folder, so frames of a longer case must not be left to be counted in
        // a shorter one.
        fs::remove_all(seq);
        const Outcome o = Run(c.arguments + " -g 40x30 -q -o '" + seq.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << c.arguments << ": " << o.err;
        // Counts every entry in the folder, not just frames, so a leftover temporary file would
        // also make the number wrong.
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(seq), fs::directory_iterator())),
                  c.frames)
            << c.arguments;
    }
}

TEST_F(RenderCommand, WavFilesAreReadOrRefusedClearly) {
    const Outcome mono = Run("'" + MakeWav(8000, 1, 0.3).string() + "' -t analog -g 64x48 -q -o '" +
                             (dir_ / "mono").string() + "'");
    EXPECT_EQ(mono.exitCode, 0) << mono.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "mono"), fs::directory_iterator()), 10);

    const Outcome stereo = Run("'" + MakeWav(96000, 2, 0.1).string() + "' -g 64x48 -q -a '" +
                               (dir_ / "s.png").string() + "'");
    EXPECT_EQ(stereo.exitCode, 0) << stereo.err;
    EXPECT_GE(AcTlFrames(Slurp(dir_ / "s.png")), 1u);

    struct Refusal {
        fs::path input;
        std::string says;
    };
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the command reads it.
    std::ofstream(dir_ / "garbage.wav") << "RIFF, but nothing of a WAV file follows";
    const std::vector<Refusal> refusals = {
        {dir_ / "missing.wav", "cannot read"},
        {dir_ / "garbage.wav", "cannot read"},
    };
    for (const Refusal& r : refusals) {
        const Outcome o = Run("'" + r.input.string() + "' -q -a '" + (dir_ / "x.png").string() + "'");
        // Exit status 1 stands for a run that failed on its files. Mistakes in the arguments give
        // 2, as the usage test checks.
        EXPECT_EQ(o.exitCode, 1) << r.input;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.rfind("spectrel2: ", 0), 0u) << o.err;
    }
}

TEST_F(RenderCommand, UsageErrorsExitWithTwoAndHelpAndVersionWithZero) {
    // Each pair is a command line and a part of the message it must cause. The cases cover bad
    // values, missing or unwanted ones, unknown long and short options, and combinations that
    // cannot work, such as two inputs for one fixed output name.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"--type=bars -a x.png", "invalid type 'bars'"},
        {"--size 1000 -a x.png", "invalid transform size"},
        {"--back-color red -a x.png", "invalid colour 'red'"},
        {"--range 50:10 -a x.png", "invalid range"},
        {"--geometry 10 -a x.png", "invalid geometry"},
        {"--width", "requires a value"},
        {"--bogus -a x.png", "unrecognised option '--bogus'"},
        {"-Z -a x.png", "invalid option -- 'Z'"},
        {"--no-grid=1 -a x.png", "takes no value"},
        {"a.wav b.wav -a x.png", "needs {name} in its name"},
        {"--video x.avi", "invalid video name"},
        {"--channels 0 -a x.png", "invalid channels"},
        {"--channels 1,2,3 -a x.png", "invalid channels"},
        {"", "no output given"},
        {"'' -a x.png", "empty input name"},
    };
    for (const auto& [arguments, says] : errors) {
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.exitCode, 2) << arguments;
        EXPECT_NE(o.err.find(says), std::string::npos) << arguments << ": " << o.err;
        EXPECT_NE(o.err.find("Try 'spectrel2 --help'"), std::string::npos) << arguments;
        // Errors belong on standard error alone, so that a script reading standard output never
        // takes a message for a result.
        EXPECT_TRUE(o.out.empty()) << arguments;
    }
    const Outcome help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: spectrel2 [OPTION]... [INPUT]...\n  or:  spectrel2 view [OPTION]...", 0), 0u);
    EXPECT_NE(help.out.find("'spectrel2 view --help'"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    const Outcome version = Run("-V");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("spectrel2 ", 0), 0u);
}

TEST_F(RenderCommand, RealTimePacingTicksFromTheRefreshThread) {
    // The refresh thread's ticks land when it and the command get the
    // processor: a stall of the whole machine across the render's 0.3 s
    // (heavy load; a stopped and continued process shows it) lets every
    // block's time pass before the thread's first tick, and then every frame
    // is the first picture. Nothing bounds how long such a stall lasts, so a
    // render whose picture never moved is tried again, a few times.
    constexpr int kTries = 4;
    std::size_t pictures = 0;
    // Stops at the first attempt that shows two different pictures. Each attempt writes to a
    // folder of its own, so frames of an earlier one cannot add to the count.
    for (int attempt = 0; attempt < kTries && pictures < 2; ++attempt) {
        const fs::path out = dir_ / ("rt" + std::to_string(attempt));
        const Outcome o = Run("--realtime --demo-seconds 0.3 -t fire -g 40x30 -q -o '" + out.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << o.err;
        // One frame per block, as in simulated time.
        std::set<std::string> distinct;
        // The set keeps one copy of equal contents, so its size is the number of different
        // pictures, however many frames repeat them.
        for (const auto& entry : fs::directory_iterator(out)) distinct.insert(Slurp(entry.path()));
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 10);
        pictures = distinct.size();
    }
    // Only the refresh thread's ticks move the bars: the picture changes.
    EXPECT_GE(pictures, 2u);
}

TEST_F(RenderCommand, NoFrameRateMakesItSpin) {
    // Any rate of a frame per tick or more writes every tick's frame.
    for (const char* fps : {"33.4", "1e12", "1e300"}) {
        const fs::path seq = dir_ / "fps";
        fs::remove_all(seq);
        const Outcome o = Run(std::string("--demo-seconds 1 --fps ") + fps + " -g 40x30 -q -o '" + seq.string() + "'",
                              "exec timeout 60");
        ASSERT_EQ(o.exitCode, 0) << fps << ": " << o.err;
        EXPECT_EQ(FilesUnder(seq).size(), 34u) << fps;
    }
}

TEST_F(RenderCommand, OutputsThatAreTheInputOrEachOtherAreRefused) {
    const fs::path wav = MakeWav(8000, 1, 0.2);
    const std::string original = Slurp(wav);
    fs::create_directories(dir_ / "seq");
    // At 0.2 s a render has seven frames, 0 to 6, so writing the sequence into this folder would
    // replace frame 2, the input itself.
    const fs::path framed = dir_ / "seq" / "frame-000002.png";  // an input named like a frame
    fs::copy_file(wav, framed);
    // A hard link has a path of its own but the same contents on disk, so comparing names is not
    // enough to notice it.
    fs::create_hard_link(wav, dir_ / "linked.png");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const std::string in = "'" + wav.string() + "'", seq = "'" + (dir_ / "seq").string() + "'";
    // Each case must be refused for the reason given beside it. The one with "." in its path
    // spells a frame's name differently while that file does not exist yet, so there is nothing on
    // disk to compare.
    const std::vector<Case> cases = {
        {in + " --apng " + in, "is the input"},
        {in + " --apng '" + (dir_ / "linked.png").string() + "'", "is the input"},  // another name, the same file
        {"- --apng " + in + " <" + in, "is the input 'standard input'"},
        {"'" + framed.string() + "' -o " + seq, "is the input"},
        {"--demo-seconds 0.2 -o " + seq + " --apng '" + (dir_ / "seq" / "frame-000001.png").string() + "'",
         "would be overwritten by a frame"},
        {"--demo-seconds 0.2 -o " + seq + " --apng '" + (dir_ / "seq" / "." / "frame-000000.png").string() + "'",
         "would be overwritten by a frame"},
        {"--demo-seconds 0.2 --apng " + seq, "is a folder"},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.arguments + " -q");
        EXPECT_EQ(o.exitCode, 1) << c.arguments;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.arguments << ": " << o.err;
        // The refusal has to come before anything is written: both inputs keep their bytes, and
        // the folder gains no frame.
        EXPECT_EQ(Slurp(wav), original) << c.arguments;
        EXPECT_EQ(Slurp(framed), original) << c.arguments;
        EXPECT_EQ(FilesUnder(dir_ / "seq"), std::set<std::string>{"frame-000002.png"}) << c.arguments;
    }
}

TEST_F(RenderCommand, AFailingWriteLeavesNoPartialFile) {
    // A file size limit stands in for a full disk: writes past 64 KiB fail.
    fs::create_directories(dir_ / "out");
    const Outcome o = Run("--demo-seconds 3 -t fire -g 320x200 -q -o '" + (dir_ / "out" / "seq").string() + "' -a '" +
                              (dir_ / "out" / "anim.png").string() + "'",
                          "trap '' XFSZ; ulimit -f 64;");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "anim.png"));
    // Frames finished before the failure may stay, but each must be whole. Any other name, such as
    // that of a temporary file, counts as left behind.
    for (const std::string& name : FilesUnder(dir_ / "out")) {
        EXPECT_TRUE(name.rfind("seq/frame-", 0) == 0) << "left behind: " << name;
        EXPECT_TRUE(IsCompletePng(Slurp(dir_ / "out" / name))) << name;
    }
}

TEST_F(RenderCommand, AnInterruptFinishesTheAnimationWithTheFramesSoFar) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const fs::path out = dir_ / std::to_string(signal);
        fs::create_directories(out);
        const std::string seq = (out / "seq").string(), anim = (out / "anim.png").string();
        // Asks for an hour of signal, 120000 ticks, so that the render is still running when the
        // signal comes.
        std::vector<std::string> args = {SPECTREL2_RENDER_COMMAND, "--demo-seconds", "3600", "-g", "64x48", "-q",
                                         "-o", seq, "-a", anim};
        // The pointers lead into the strings of args, which must therefore stay alive and
        // unchanged until the process is started. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Started directly and not through Run, because the signal must reach the command itself
        // and not a shell around it.
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Interrupted once some frames are out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for files rather than a fixed time, so a slow machine still gets some frames out.
        // After 60 s it goes on anyway, and the signal is sent in either case, so the process is
        // not left running.
        while (std::chrono::steady_clock::now() < deadline && (!fs::exists(seq) || FilesUnder(seq).size() < 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        // The shell's convention for an ending by signal: 143 for SIGTERM (15) and 130 for SIGINT
        // (2). The command must exit with this number itself, after closing its files.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const std::string animation = Slurp(anim);
        EXPECT_TRUE(IsCompletePng(animation));
        EXPECT_GE(AcTlFrames(animation), 1u);
        for (const std::string& name : FilesUnder(out)) {
            EXPECT_TRUE(name == "anim.png" || name.rfind("seq/frame-", 0) == 0) << "left behind: " << name;
            EXPECT_TRUE(IsCompletePng(Slurp(out / name))) << name;
        }
    }
}

TEST_F(RenderCommand, AFailingWriteToStandardOutputFails) {
    // Every write to /dev/full fails as on a full disk. The run leaves out -q because it has to
    // print its summary for the failure to happen.
    const Outcome summary = Run("--demo-seconds 0.1 -g 40x30 -a '" + (dir_ / "x.png").string() + "'", "", "/dev/full");
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_NE(summary.err.find("standard output"), std::string::npos) << summary.err;
    EXPECT_EQ(Run("--help", "", "/dev/full").exitCode, 1);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set when the compiler announces an address or thread sanitizer. The memory test below cannot run
// in such a build.
#define SPECTREL2_SANITIZED 1
#endif

TEST_F(RenderCommand, RunningOutOfMemoryIsReportedAndLeavesNoPartialFile) {
#ifdef SPECTREL2_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    // 600 MB of address space: the program starts, but not one 8192 × 8192 frame fits.
    const Outcome o = Run("--demo-seconds 0.3 -g 8192x8192 -q -o '" + (dir_ / "seq").string() + "' -a '" +
                              (dir_ / "big.png").string() + "'",
                          "ulimit -v 600000;");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("spectrel2: out of memory"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "big.png"));
    // Looks through the whole test folder, where only the two files Run captures output in may
    // remain. Empty folders do not show, since FilesUnder lists regular files only.
    for (const std::string& name : FilesUnder(dir_)) {
        EXPECT_TRUE(name == "stdout.txt" || name == "stderr.txt") << "left behind: " << name;
    }
}

// Counts all entries of the folder. A folder that does not exist throws, which GoogleTest reports
// as a failure of the running test.
int FramesIn(const fs::path& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(RenderCommand, AudioFilesOfEveryKindAnyRateAndChannelCountAreRendered) {
    struct Case {
        std::string what;
        std::string input;  // arguments before the outputs
        int minFrames, maxFrames;  // lossy codecs pad the end a little
    };
    const auto in = [](const fs::path& p) { return "'" + p.string() + "'"; };
    // All inputs are written while this list is built, before the first render. The FLAC file is
    // made three times under one name with the same contents, so the later calls change nothing.
    // Channels are numbered from one: 5,6 picks the last two of six. The limit of 0.2 s leaves the
    // ticks at 0 to 180 ms, which are seven.
    const std::vector<Case> cases = {
        {"FLAC", in(MakeWav(44100, 2, 0.3, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac")), 10, 10},
        {"Ogg Vorbis", in(MakeWav(44100, 2, 0.3, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ".ogg")), 10, 12},
        {"Opus", in(MakeWav(48000, 1, 0.3, SF_FORMAT_OGG | SF_FORMAT_OPUS, ".opus")), 10, 12},
        {"MP3", in(MakeWav(44100, 2, 0.3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, ".mp3")), 10, 12},
        {"5.1, mixed down", in(MakeWav(48000, 6, 0.3)), 10, 10},
        {"5.1, two picked", in(MakeWav(48000, 6, 0.3)) + " --channels 5,6", 10, 10},
        {"192 kHz", in(MakeWav(192000, 2, 0.3)), 10, 10},
        {"an odd rate", in(MakeWav(12345, 1, 0.3)), 10, 10},
        {"a pipe", "- <" + in(MakeWav(44100, 2, 0.3, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac")), 10, 10},
        {"decoded only as far as asked", in(MakeWav(44100, 2, 0.3, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac")) + " -d 0.2", 7, 7},
    };
    for (const Case& c : cases) {
        const fs::path seq = dir_ / "seq";
        fs::remove_all(seq);
        const Outcome o = Run(c.input + " -g 64x48 -q -o '" + seq.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << c.what << ": " << o.err;
        EXPECT_GE(FramesIn(seq), c.minFrames) << c.what;
        EXPECT_LE(FramesIn(seq), c.maxFrames) << c.what;
        // The sine shows: the last frame differs from the first, silent one.
        EXPECT_NE(Slurp(seq / "frame-000000.png"), Slurp(seq / "frame-000005.png")) << c.what;
    }
    // The option is well formed, and only the file shows that it has two channels, so this is a
    // failed run with status 1 and not a usage error.
    const Outcome missing = Run(in(MakeWav(48000, 2, 0.1)) + " --channels 3 -q -o '" + (dir_ / "x").string() + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no channel 3"), std::string::npos) << missing.err;
}

// What a video file holds, as FFmpeg's libraries read it back.
struct Probe {
    // One name per stream, in the file's order. The tests compare the whole list, so video has to
    // come before sound.
    std::vector<std::string> codecs;
    int videoFrames = 0;
    double seconds = 0;
    std::vector<uint8_t> rgbOfFrame;  // the frame asked for, as RGB rows
    std::vector<int64_t> frameMs;     // every decoded frame's time, in order
    int keyPackets = 0;
    int decodeErrors = 0;  // packets or frames the decoder refused
};

// Decodes the whole video stream and gathers what the tests compare. `wantedFrame` counts from
// zero, and width and height are those of the picture as rendered. A file that cannot be opened
// gives an empty Probe, which fails the callers' counts. The file is expected to have a video
// stream.
Probe ProbeVideo(const fs::path& path, int wantedFrame, int width, int height) {
    Probe probe;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return probe;
    avformat_find_stream_info(format, nullptr);
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second.
    probe.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        probe.codecs.push_back(avcodec_get_name(format->streams[i]->codecpar->codec_id));
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoIndex = static_cast<int>(i);
    }
    const AVCodec* codec = avcodec_find_decoder(format->streams[videoIndex]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[videoIndex]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVRational timeBase = format->streams[videoIndex]->time_base;
    // Takes every frame the decoder has ready. One packet may yield none or several, because
    // frames can be held back for reordering. Asking for more input and reaching the end are the
    // normal ways out; any other result counts as an error.
    auto receive = [&] {
        int got = 0;
        while ((got = avcodec_receive_frame(decoder, frame)) == 0) {
            if (frame->decode_error_flags != 0) ++probe.decodeErrors;
            probe.frameMs.push_back(av_rescale_q(frame->best_effort_timestamp, timeBase, AVRational{1, 1000}));
            // The number before the increment is this frame's index, so 20 picks the 21st frame,
            // the one the sequence calls frame-000020.png.
            if (probe.videoFrames++ == wantedFrame) {
                // The even-sided picture less its repeated row and column.
                SwsContext* back = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format),
                                                  width, height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                // Three bytes per pixel and no padding between rows, so the buffer can be compared
                // with the PNG's pixels by index alone.
                probe.rgbOfFrame.resize(static_cast<std::size_t>(width * height * 3));
                uint8_t* rows[] = {probe.rgbOfFrame.data()};
                const int strides[] = {width * 3};
                sws_scale(back, frame->data, frame->linesize, 0, height, rows, strides);
                sws_freeContext(back);
            }
        }
        if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) ++probe.decodeErrors;
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == videoIndex) {
            if (packet->flags & AV_PKT_FLAG_KEY) ++probe.keyPackets;
            if (avcodec_send_packet(decoder, packet) < 0) ++probe.decodeErrors;
        }
        // Each read fills the packet with a new reference, so the old one is released first, also
        // for packets of the sound stream.
        av_packet_unref(packet);
        receive();
    }
    // A null packet tells the decoder that no more input follows. It then gives out the frames it
    // still holds; without this the last ones would be missing from the count.
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return probe;
}

TEST_F(RenderCommand, VideosHoldEveryFrameAndTheSound) {
    struct Case {
        std::string name;
        std::vector<std::string> codecs;
    };
    for (const Case& c : {Case{"v.mp4", {"h264", "aac"}}, Case{"v.webm", {"vp9", "opus"}}}) {
        const fs::path video = dir_ / c.name, seq = dir_ / ("seq-" + c.name);
        // 1 s: 34 ticks, odd sides to show the padding to even ones.
        const Outcome o = Run("--demo-seconds 1 -t fire -g 161x91 -q --video '" + video.string() + "' -o '" + seq.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << c.name << ": " << o.err;
        const Probe probe = ProbeVideo(video, 20, 161, 91);
        EXPECT_EQ(probe.codecs, c.codecs);
        EXPECT_EQ(probe.videoFrames, 34) << c.name;
        EXPECT_NEAR(probe.seconds, 1.0, 0.1) << c.name;
        // Frame 20 as decoded against its PNG, within the codec's loss.
        int32_t w = 0, h = 0;
        std::vector<uint32_t> png;
        ASSERT_TRUE(spectrel2::app::ReadPng((seq / "frame-000020.png").string(), w, h, png));
        // Has to stop the test when it fails, because the loop below reads both buffers by the
        // PNG's size. An empty buffer means frame 20 was never decoded.
        ASSERT_EQ(probe.rgbOfFrame.size(), png.size() * 3);
        double difference = 0;
        for (std::size_t i = 0; i < png.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                // A PNG pixel holds red, green and blue from bit 16 downwards, so k = 0, 1, 2
                // shifts by 16, 8 and 0 to match the byte order of the decoded rows.
                difference += std::abs(static_cast<int>(probe.rgbOfFrame[i * 3 + k]) -
                                       static_cast<int>((png[i] >> (16 - 8 * k)) & 0xFF));
            }
        }
        // The mean difference per colour value, on a scale of 0 to 255. Lossy coding changes the
        // values a little, while a wrong frame or swapped colours should differ by more.
        EXPECT_LT(difference / static_cast<double>(png.size() * 3), 6.0) << c.name;
        // Its sound track is an input like any other.
        const Outcome again = Run("'" + video.string() + "' -g 32x32 -q -o '" + (dir_ / ("from-" + c.name)).string() + "'");
        EXPECT_EQ(again.exitCode, 0) << again.err;
        // One second is 34 ticks. The sound has been through a lossy codec, which may change its
        // length slightly, so two frames either way are allowed.
        EXPECT_NEAR(FramesIn(dir_ / ("from-" + c.name)), 34, 2);
    }
}

// Longer videos are cut into segments of two seconds, several encoded at
// once by encoders of their own: joined, they must still be one stream that
// decodes whole, every frame at its tick's time, each segment from a keyframe.
TEST_F(RenderCommand, VideosInSegmentsDecodeAsOneStreamWithEveryFrameAtItsTime) {
    struct Case {
        std::string name;
        std::string options;
        std::vector<int64_t> frameMs;  // the times the frames must have
        std::size_t segmentFrames;     // two seconds of them
    };
    // 4 s: 134 ticks 30 ms apart, three segments; at 20 frames per second each frame is at
    // the first tick at or after k x 50 ms, so the times are uneven.
    std::vector<int64_t> everyTick, atTwenty;
    for (int64_t tick = 0; tick < 134; ++tick) everyTick.push_back(tick * 30);
    // Adding 29 before dividing by 30 rounds up to the next tick. For k = 1, 50 ms becomes 79 / 30
    // = 2, the tick at 60 ms; k = 2 gives 120 and k = 3 gives 150. The last is k = 79 at 3960 ms,
    // which makes 80 frames.
    for (int64_t k = 0; (k * 50 + 29) / 30 < 134; ++k) atTwenty.push_back((k * 50 + 29) / 30 * 30);
    const std::vector<Case> cases = {
        {"every.mp4", "", everyTick, 66},
        {"every.webm", "", everyTick, 66},
        {"twenty.mp4", "--fps 20", atTwenty, 40},
        {"serial.mp4", "-j 1", everyTick, 66},
    };
    for (const Case& c : cases) {
        const fs::path video = dir_ / c.name;
        // 12 threads: several segments at once, each encoder on threads of its own.
        const std::string jobs = c.options.find("-j") == std::string::npos ? " -j 12" : "";
        const Outcome o = Run("--demo-seconds 4 -t log -g 96x64 -q" + jobs + " " + c.options + " --video '" +
                              video.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << c.name << ": " << o.err;
        const Probe probe = ProbeVideo(video, 0, 96, 64);
        EXPECT_EQ(probe.codecs.size(), 2u) << c.name;  // one video stream, one sound
        EXPECT_EQ(probe.decodeErrors, 0) << c.name;
        // WebM moves every stream on by the sound encoder's start-up delay
        // (a few milliseconds): the times count from the first frame's.
        ASSERT_FALSE(probe.frameMs.empty()) << c.name;
        EXPECT_LT(probe.frameMs.front(), 10) << c.name;
        std::vector<int64_t> fromFirst;
        for (const int64_t ms : probe.frameMs) fromFirst.push_back(ms - probe.frameMs.front());
        EXPECT_EQ(fromFirst, c.frameMs) << c.name;
        // Division rounded up: 134 frames in segments of 66 give (134 + 65) / 66 = 3, and 80 in
        // segments of 40 give 2. An encoder may add further keyframes, so this is only the least
        // number.
        const std::size_t segments = (c.frameMs.size() + c.segmentFrames - 1) / c.segmentFrames;
        EXPECT_GE(probe.keyPackets, static_cast<int>(segments)) << c.name;
        EXPECT_NEAR(probe.seconds, 4.0, 0.15) << c.name;
    }
}

TEST_F(RenderCommand, SeveralInputsRenderEachToItsOwnOutputsAndABrokenOneFailsAlone) {
    const fs::path a = MakeWav(8000, 1, 0.3), b = MakeWav(44100, 2, 0.3, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac");
    const fs::path broken = dir_ / "broken.mp3";
    // The name promises an MP3, but the contents are 4000 equal letters that no decoder can use.
    // It stands between two good inputs, so the last one shows that the run went on after the
    // failure.
    std::ofstream(broken) << std::string(4000, 'x');
    const std::string original = Slurp(broken);
    fs::create_directories(dir_ / "out");
    const Outcome o = Run("'" + a.string() + "' '" + broken.string() + "' '" + b.string() + "' -g 40x30 -a '" +
                          (dir_ / "out" / "{name}.png").string() + "'");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("broken.mp3"), std::string::npos) << o.err;
    // {name} becomes the input's file name without its extension. The exact set shows that both
    // good inputs were rendered and that the broken one left no output, not even a partial one.
    EXPECT_EQ(FilesUnder(dir_ / "out"), (std::set<std::string>{"in-8000-1.png", "in-44100-2.png"}));
    EXPECT_EQ(Slurp(broken), original);
    EXPECT_NE(o.out.find("in-8000-1.png"), std::string::npos) << o.out;
    // Two inputs of one name would write one file.
    fs::create_directories(dir_ / "other");
    // The copy lies in another folder but has the same file name, so {name} gives the same output
    // path for both inputs. The command must refuse this instead of letting the second replace the
    // first.
    fs::copy_file(a, dir_ / "other" / a.filename());
    const Outcome clash = Run("'" + a.string() + "' '" + (dir_ / "other" / a.filename()).string() + "' -q -a '" +
                              (dir_ / "out" / "{name}.png").string() + "'");
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_NE(clash.err.find("given as two outputs"), std::string::npos) << clash.err;
}

}  // namespace
