// `spectrel2 view` against a sound server and an X server of the test's own:
// it plays a file into the null sink, and it records from that sink's monitor
// what another program plays; either way its window shows the tones of the
// file as bars at their frequencies.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "apps/png/png_file.hpp"
#include "test_servers.hpp"
#include "x_test_support.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kRate = 44100;
constexpr int32_t kWidth = 440, kHeight = 200;
// With both scales off the plot is the whole width, 0 Hz to 22000 Hz.
constexpr double kTopFrequency = 22000;
constexpr double kTones[] = {2000, 6000};

// `silence` seconds of nothing, then `seconds` of the two tones together, stereo.
std::string WriteTones(const std::filesystem::path& dir, const char* name, int format, double silence,
                       double seconds) {
    const std::string path = (dir / name).string();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    const auto quiet = std::size_t(silence * kRate);
    std::vector<int16_t> samples((quiet + std::size_t(seconds * kRate)) * 2, int16_t{0});
    for (std::size_t i = quiet; i < samples.size() / 2; ++i) {
        double v = 0;
        for (const double f : kTones) v += 0.3 * std::sin(2 * std::numbers::pi * f * double(i) / kRate);
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(v * 32767));
    }
    sf_writef_short(file, samples.data(), sf_count_t(samples.size() / 2));
    sf_close(file);
    return path;
}

// Per column, how many pixels are not the background's (the top left one).
std::vector<int> BarHeights(const Frame& frame) {
    std::vector<int> heights(std::size_t(frame.width), 0);
    const auto at = [&](int x, int y) {
        const std::size_t i = 3 * (std::size_t(y) * std::size_t(frame.width) + std::size_t(x));
        return std::array{frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2]};
    };
    const auto background = at(0, 0);
    for (int x = 0; x < frame.width; ++x) {
        for (int y = 0; y < frame.height; ++y) heights[std::size_t(x)] += at(x, y) != background;
    }
    return heights;
}

// The title of the root's last child: the viewer's window.
std::string TopLevelTitle(testing::TestConnection& x) {
    std::string title;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.Get(), xcb_query_tree(x.Get(), x.Screen().root), nullptr);
    if (!tree) return title;
    const int count = xcb_query_tree_children_length(tree);
    if (count > 0) {
        const xcb_window_t window = xcb_query_tree_children(tree)[count - 1];
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            x.Get(), xcb_get_property(x.Get(), 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
        if (name) title.assign(static_cast<const char*>(xcb_get_property_value(name)), std::size_t(xcb_get_property_value_length(name)));
        std::free(name);
    }
    std::free(tree);
    return title;
}

// Whether the two highest bars stand at the tones' columns, far above the rest.
::testing::AssertionResult ShowsTheTones(const Frame& frame) {
    if (frame.rgb.empty()) return ::testing::AssertionFailure() << "no picture";
    const std::vector<int> heights = BarHeights(frame);
    std::vector<int> sorted = heights;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    std::string seen;
    bool all = true;
    for (const double f : kTones) {
        const int column = int(std::lround(f * kWidth / kTopFrequency));
        int peak = 0;
        for (int x = column - 2; x <= column + 2; ++x) peak = std::max(peak, heights[std::size_t(x)]);
        seen += std::to_string(int(f)) + " Hz: " + std::to_string(peak) + "; ";
        all = all && peak > median + kHeight / 3;
    }
    if (all) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen << "median bar " << median;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string problem = !x_.Running() ? x_.Problem() : sound_.Problem();
        if (testing::CannotRun(problem)) GTEST_SKIP() << problem;
        test_ = std::make_unique<testing::TestConnection>(x_.Display());
        ASSERT_TRUE(test_->Ok());
        // The silence first: a viewer whose picture did not follow the sound
        // as it is heard would show nothing.
        tones_ = WriteTones(folder_.Path(), "tones.wav", SF_FORMAT_WAV, 1.5, 6.0);
        ASSERT_FALSE(tones_.empty());
        flac_ = WriteTones(folder_.Path(), "tones.flac", SF_FORMAT_FLAC, 1.5, 6.0);
        ASSERT_FALSE(flac_.empty());
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> environment = sound_.Environment();
        environment.push_back("DISPLAY=" + x_.Display());
        return environment;
    }
    testing::ChildProcess View(std::vector<std::string> args) const {
        args.insert(args.begin(), {SPECTREL2_COMMAND, "view"});
        return testing::ChildProcess(args, Environment());
    }
    // The viewer's window is the only top-level one, at the root's corner.
    ::testing::AssertionResult WindowShowsTheTones() {
        Frame last;
        const bool shown = testing::Eventually(
            [&] {
                last = test_->Pixels(test_->Screen().root, {0, 0, kWidth, kHeight});
                return bool(ShowsTheTones(last));
            },
            [] { std::this_thread::sleep_for(100ms); }, 8s);
        return shown ? ::testing::AssertionSuccess() : ShowsTheTones(last);
    }

    static inline const std::vector<std::string> kPicture{"--type=fire", "--geometry=440x200", "--no-scale-x",
                                                         "--no-scale-y", "--no-grid", "--duration=10"};
    testing::XServer x_{kWidth, kHeight};
    testing::SoundServer sound_;
    testing::TemporaryFolder folder_;
    std::unique_ptr<testing::TestConnection> test_;
    std::string tones_;
    std::string flac_;
};

TEST_F(ViewerTest, AFileShowsAsItPlaysIntoTheSoundServer) {
    std::vector<std::string> args = kPicture;
    args.push_back(flac_);
    testing::ChildProcess viewer = View(args);
    ASSERT_TRUE(viewer.Running());
    EXPECT_TRUE(WindowShowsTheTones());
}

TEST_F(ViewerTest, CaptureShowsWhatAnotherProgramPlays) {
    std::vector<std::string> args = kPicture;
    args.push_back("--capture");  // the default output's monitor: the null sink's
    testing::ChildProcess viewer = View(args);
    ASSERT_TRUE(viewer.Running());
    testing::ChildProcess player({"paplay", tones_}, Environment());
    ASSERT_TRUE(player.Running());
    EXPECT_TRUE(WindowShowsTheTones());
}

TEST_F(ViewerTest, KeysChangeThePictureWriteItAsPngAndQuit) {
    std::vector<std::string> args = kPicture;
    args.insert(args.end(), {"--output-dir=" + folder_.Path().string(), tones_});
    testing::ChildProcess viewer = View(args);
    ASSERT_TRUE(viewer.Running());
    ASSERT_TRUE(WindowShowsTheTones());
    // Keys go to the window under the pointer; the title reads out what is
    // under it: at the middle column, half the top frequency.
    test_->MovePointer(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(testing::Eventually([&] { return TopLevelTitle(*test_).find("(11000 Hz, ") != std::string::npos; },
                                    [] { std::this_thread::sleep_for(50ms); }))
        << TopLevelTitle(*test_);
    test_->Type('s');
    const auto snapshot = folder_.Path() / "view001.png";
    ASSERT_TRUE(testing::Eventually([&] { return std::filesystem::exists(snapshot); },
                                    [] { std::this_thread::sleep_for(50ms); }));
    std::this_thread::sleep_for(200ms);  // written whole
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(app::ReadPng(snapshot.string(), width, height, pixels));
    Frame written{width, height, {}};
    for (const uint32_t p : pixels) written.rgb.insert(written.rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(ShowsTheTones(written));

    // The oscilloscope draws no bars: the tones' columns lose their peaks.
    for (int i = 0; i < 3; ++i) test_->Type('v');  // fire, glass, kryptonite, then the oscilloscope
    EXPECT_TRUE(testing::Eventually([&] { return !ShowsTheTones(test_->Pixels(test_->Screen().root, {0, 0, kWidth, kHeight})); },
                                    [] { std::this_thread::sleep_for(100ms); }));
    test_->Type('q');
    EXPECT_EQ(viewer.Wait(10s), 0);
}

// A server that goes away mid-run ends the viewer with a failure that names it.
TEST_F(ViewerTest, AServerThatGoesAwayEndsTheViewerWithAFailureNamingIt) {
    struct Case {
        const char* name;
        bool capture;
        bool stopXServer;  // else the sound server
        const char* says;
    };
    for (const Case& c : {Case{"sound server under playback", false, false, "the sound server went away"},
                          Case{"sound server under capture", true, false, "the sound server went away"},
                          Case{"X server", false, true, "the X server went away"}}) {
        SCOPED_TRACE(c.name);
        // Each case takes its servers down: fresh ones of its own.
        testing::XServer x(kWidth, kHeight);
        testing::SoundServer sound;
        ASSERT_TRUE(x.Running() && sound.Running());
        std::vector<std::string> environment = sound.Environment();
        environment.push_back("DISPLAY=" + x.Display());
        std::vector<std::string> args{SPECTREL2_COMMAND, "view"};
        args.insert(args.end(), kPicture.begin(), kPicture.end());
        args.push_back(c.capture ? "--capture" : tones_);
        const auto log = folder_.Path() / "viewer-errors.txt";
        testing::ChildProcess viewer(args, environment, log);
        ASSERT_TRUE(viewer.Running());
        testing::TestConnection watch(x.Display());
        ASSERT_TRUE(watch.Ok());
        // Running: its window is up.
        ASSERT_TRUE(testing::Eventually([&] { return !TopLevelTitle(watch).empty(); },
                                        [] { std::this_thread::sleep_for(50ms); }));
        if (c.stopXServer) {
            x.Stop();
        } else {
            sound.Stop();
        }
        EXPECT_EQ(viewer.Wait(10s), 1);
        std::ifstream errors(log);
        const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

TEST_F(ViewerTest, ABadCommandLineOrFileFailsClearly) {
    EXPECT_EQ(View({"--capture", tones_}).Wait(10s), 2);
    EXPECT_EQ(View({}).Wait(10s), 2);
    EXPECT_EQ(View({(folder_.Path() / "missing.flac").string()}).Wait(10s), 1);
}

}  // namespace
}  // namespace spectrel2
