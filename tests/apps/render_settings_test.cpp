// The render command's saved settings: --save-settings writes the look of
// its options, --settings renders a saved look (one saved under Windows among
// them), and files that cannot serve are refused before anything renders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/png/png_file.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2 {
namespace {

namespace fs = std::filesystem;

// Runs the render command through the shell in a folder of the test's own, and checks its exit
// status, its messages and the files it leaves. The fixture makes the folder before each test and
// removes it afterwards. Run replaces `err` each time, so a test must look at the messages before
// it runs the command again. Looks cross between the command and Control both ways: Control loads
// a look the command saved, and the command is given looks that Control saved.
class RenderSettings : public ::testing::Test {
protected:
    RenderSettings() {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("spectrel2-render-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~RenderSettings() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The command's exit status, its messages in `err`.
    int Run(const std::string& arguments) {
        // The shell splits `arguments`, so the caller quotes paths and colours itself: an unquoted
        // word that starts with # would begin a comment and drop the rest of the line,
        // redirections included.
        const std::string command = std::string("'") + SPECTREL2_RENDER_COMMAND + "' " + arguments + " 2>'" +
                                    Path("stderr.txt") + "' >'" + Path("stdout.txt") + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(Path("stderr.txt"));
        err.assign(std::istreambuf_iterator<char>(in), {});
        // std::system returns a wait status, not an exit code. The -1 for a run that did not exit
        // normally equals neither the 0 nor the 1 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that cannot be opened reads as an empty string, without an error.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string err;

private:
    fs::path dir_;
};

TEST_F(RenderSettings, SavedSettingsHoldTheOptionsLookAtTheFrameSize) {
    ASSERT_EQ(Run("--type fire --back-color '#102030' --no-grid --border raised -n 4096 -W 240 -H 120 "
                  "--save-settings '" + Path("look.ole") + "'"),
              0)
        << err;
    Control control;
    ASSERT_EQ(control.LoadSettingsFile(Path("look.ole")), SettingsStatus::Ok);
    EXPECT_EQ(control.VisType(), vtFFTFire);
    // The option is written red, green, blue, while the property keeps red in its lowest byte:
    // #102030 becomes 0x00302010.
    EXPECT_EQ(control.BackColor(), 0x00302010u);
    EXPECT_FALSE(control.GridVisible());
    EXPECT_EQ(control.BorderStyle(), bRaised);
    EXPECT_EQ(control.WindowArraySize(), 4096);
    // 240 x 120 pixels at 96 pixels per inch, in hundredths of a millimetre.
    EXPECT_EQ(control.ExtentWidth(), 6350);
    EXPECT_EQ(control.ExtentHeight(), 3175);
}

TEST_F(RenderSettings, ASavedLookRendersAsItsOptionsOnceTheLevelsSettle) {
    // The set loads after the options, so the buffers take the saved type's
    // fill: the first frames may differ while the levels rise.
    const std::string options = "--type glass --back-color '#204060' --no-scale-y -f 60 -q";
    ASSERT_EQ(Run(options + " --save-settings '" + Path("look.ole") + "'"), 0) << err;
    ASSERT_EQ(Run("--settings '" + Path("look.ole") + "' -f 60 -q -o '" + Path("loaded") + "'"), 0) << err;
    ASSERT_EQ(Run(options + " -o '" + Path("given") + "'"), 0) << err;
    // Pixels, not bytes: the command may pack rows differently per type option.
    const std::string last = "/frame-000059.png";
    int32_t width = 0, height = 0, givenWidth = 0, givenHeight = 0;
    std::vector<uint32_t> loaded, given;
    // Frames are numbered from 0, so the last of 60 is 59. It is also the one that has had the
    // longest time to settle.
    ASSERT_TRUE(app::ReadPng(Path("loaded") + last, width, height, loaded));
    ASSERT_TRUE(app::ReadPng(Path("given") + last, givenWidth, givenHeight, given));
    EXPECT_EQ(width, givenWidth);
    EXPECT_EQ(height, givenHeight);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two vectors of pixels.
    EXPECT_TRUE(loaded == given) << "the pixels of the last frame";
}

TEST_F(RenderSettings, ALookSavedOnWindowsRenders) {
    // Without the variable the path is relative, and the test then has to run from the top of the
    // source tree.
    const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
    const std::string look = std::string(source ? source : ".") + "/tests/interop/data/windows-look.ole";
    ASSERT_EQ(Run("--settings '" + look + "' -f 2 -q -o '" + Path("frames") + "'"), 0) << err;
    // With -f 2 this is the last frame, so its presence shows that the run got to its end.
    EXPECT_TRUE(fs::exists(Path("frames/frame-000001.png")));
}

TEST_F(RenderSettings, UnusableFilesAreRefusedBeforeAnythingRenders) {
    std::ofstream(Path("notes.txt")) << "keep me";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command runs.
    std::ofstream(Path("bad.set")) << "no settings";
    Control control;
    ASSERT_EQ(control.SaveSettingsFile(Path("look.ole")), SettingsStatus::Ok);
    const std::string look = Slurp(Path("look.ole"));
    // A look cut short: the compound file's tables end in the part cut off.
    std::ofstream(Path("cut.ole"), std::ios::binary) << look.substr(0, look.size() / 2);
    fs::create_directories(Path("frames"));
    // A look under the name of the first frame: rendering into this folder would overwrite the
    // very file given as --settings.
    fs::copy_file(Path("look.ole"), Path("frames/frame-000000.png"));
    fs::create_directories(Path("folder"));
    const struct {
        const char* name;
        std::string arguments;
        const char* message;
    } cases[] = {
        {"missing", "--settings '" + Path("absent.ole") + "' -o '" + Path("out") + "'", "cannot be read"},
        {"not a set", "--settings '" + Path("bad.set") + "' -o '" + Path("out") + "'", "holds no settings"},
        {"no compound file", "--save-settings '" + Path("notes.txt") + "'", "no compound file"},
        {"a look cut short", "--settings '" + Path("cut.ole") + "' -o '" + Path("out") + "'",
         "damaged compound file: not loaded"},
        {"saving into a look cut short", "--save-settings '" + Path("cut.ole") + "' -o '" + Path("out") + "'",
         "cannot be read whole: left unchanged"},
        {"saving into a folder", "--save-settings '" + Path("folder") + "' -o '" + Path("out") + "'", "is a folder"},
        {"the look read is the animation", "--settings '" + Path("look.ole") + "' -a '" + Path("look.ole") + "'",
         "is the input"},
        {"the look read is a frame", "--settings '" + Path("frames/frame-000000.png") + "' -o '" + Path("frames") + "'",
         "is the input"},
        {"the look saved is the animation", "--save-settings '" + Path("out/x.ole") + "' -a '" + Path("out/x.ole") + "'",
         "given as two outputs"},
        {"the look saved is a frame", "--save-settings '" + Path("out/frame-000000.png") + "' -o '" + Path("out") + "'",
         "would be overwritten by a frame"},
    };
    // The cases share one folder and run in order, so a file spoilt by one case would also upset
    // those after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.arguments), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A damaged compound file is still a compound file, and its message must not say
        // otherwise. The string_view makes this a comparison of text; two plain char pointers
        // would compare addresses.
        if (std::string_view(c.message) != "no compound file") {
            EXPECT_EQ(err.find("no compound file"), std::string::npos) << "only a file of another kind is called so";
        }
        // Nothing in the test creates this folder, so finding it would mean the command began its
        // output before it refused.
        EXPECT_FALSE(fs::exists(Path("out")));
    }
    // Refused runs must leave their inputs and intended targets byte for byte as they were, the
    // damaged look among them.
    EXPECT_EQ(Slurp(Path("notes.txt")), "keep me");
    EXPECT_EQ(Slurp(Path("look.ole")), look);
    EXPECT_EQ(Slurp(Path("frames/frame-000000.png")), look);
    EXPECT_EQ(Slurp(Path("cut.ole")), look.substr(0, look.size() / 2));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
}

}  // namespace
}  // namespace spectrel2
