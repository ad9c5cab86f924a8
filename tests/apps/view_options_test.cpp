/*
 * Runs ParseViewCommandLine on argument lists and checks the ViewParse it returns. Accepted lines
 * give ParseOutcome::Run with filled options, refused ones give UsageError with a message, and
 * --help gives ShowHelp. The options cover what to show, a file or a capture source, together with
 * picture size, duration and snapshot directory.
 */
#include "apps/view/view_options.hpp"

#include <gtest/gtest.h>

namespace spectrel2::view {
namespace {

using app::ParseOutcome;

TEST(ViewOptions, WhatToShowAndThePictureOptions) {
    const ViewParse file = ParseViewCommandLine({"--type=fire", "-g", "300x150", "--duration=2.5", "song.flac"});
    // Stops the test on a refused line and prints the parser's message, since the options checked
    // below matter after a Run outcome.
    ASSERT_EQ(file.outcome, ParseOutcome::Run) << file.error;
    EXPECT_EQ(file.options.file, "song.flac");
    EXPECT_FALSE(file.options.capture);
    EXPECT_EQ(file.options.control.visType, vtFFTFire);
    EXPECT_EQ(file.options.control.width, 300);
    EXPECT_EQ(file.options.control.height, 150);
    EXPECT_EQ(file.options.seconds, 2.5);
    EXPECT_EQ(file.options.snapshotDir, ".");

    const ViewParse monitor = ParseViewCommandLine({"--capture", "-o", "shots"});
    ASSERT_EQ(monitor.outcome, ParseOutcome::Run) << monitor.error;
    // A bare --capture sets capture to an empty name, which differs from the unset capture that a
    // file input leaves behind.
    EXPECT_EQ(monitor.options.capture, std::string());
    EXPECT_EQ(monitor.options.snapshotDir, "shots");

    const ViewParse named = ParseViewCommandLine({"--capture=alsa_input.usb-mic"});
    ASSERT_EQ(named.outcome, ParseOutcome::Run) << named.error;
    EXPECT_EQ(named.options.capture, "alsa_input.usb-mic");
}

TEST(ViewOptions, BadCommandLinesSayWhy) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "give a file to play, or --capture"},
        {{"--capture", "a.wav"}, "not both"},
        {{"--apng=x.png", "a.wav"}, "--apng"},
        {{"--type=nonsense", "a.wav"}, "invalid type"},
        {{"a.wav", "b.wav"}, "several inputs"},
    };
    for (const auto& c : cases) {
        const ViewParse parsed = ParseViewCommandLine(c.args);
        EXPECT_EQ(parsed.outcome, ParseOutcome::UsageError) << c.says;
        // Searches for a fragment, so the rest of the message can be reworded without touching the
        // table.
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
    EXPECT_EQ(ParseViewCommandLine({"--help"}).outcome, ParseOutcome::ShowHelp);
}

}  // namespace
}  // namespace spectrel2::view
