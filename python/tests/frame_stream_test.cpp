/*
 * Checks FrameStream against a Control driven by hand over the same demo signal. Both get the same
 * options, and each captured image must match byte for byte, tick by tick. Further cases cover the
 * frame limit, an unusable size and a settings file that fails to load, where Ready() is false.
 */
#include "apps/spectrel2/frame_stream.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "apps/spectrel2/render_job.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2::app {
namespace {

Options Look(int32_t visType, int32_t transformSize) {
    Options options;
    options.control.visType = visType;
    options.control.transformSize = transformSize;
    options.control.width = 160;
    options.control.height = 96;
    return options;
}

// The stream gives what a host of its own would see: the block starting at
// each tick's time, one tick, one capture.
TEST(FrameStream, GivesTheFramesOfTheRenderLoop) {
    for (const int32_t visType : {vtAnalog, vtFFTNormal, vtFFTFire}) {
        const auto source = MakeDemoSignal(0.5);
        const Options options = Look(visType, 256);
        FrameStream stream(*source, options);
        ASSERT_TRUE(stream.Ready());
        EXPECT_EQ(stream.ExpectedFrames(), ExpectedTicks(*source, options));

        Control control;
        ApplySettings(control, options.control);
        control.SetFormat(source->Rate(), source->Channels());
        // Samples are interleaved, so 256 frames of two channels take 512 values. The 256 repeats
        // the transform size given to Look above; change both together.
        std::vector<int16_t> block(256 * static_cast<std::size_t>(source->Channels()));
        int64_t tick = 0;
        while (auto next = stream.Next()) {
            EXPECT_EQ(next->atMs, tick * kTickMs);
            // The position is worked out afresh from the tick number, so rounding to whole sample
            // frames does not add up over ticks.
            source->Read(tick * source->Rate() * kTickMs / kMsPerSecond, block);
            control.Send(block);
            control.Tick();
            // An ASSERT, as it ends the test at the first differing frame, before the remaining
            // types run. The 160 x 96 must equal the size set in Look.
            ASSERT_EQ(next->frame.rgb, control.CaptureFrame(160, 96).rgb) << "type " << visType << " tick " << tick;
            ++tick;
        }
        EXPECT_EQ(tick, stream.ExpectedFrames());
        // A stream that has ended stays ended when asked again.
        EXPECT_FALSE(stream.Next());
    }
}

TEST(FrameStream, StopsAtTheFrameLimitAndRefusesSizesItCannotShow) {
    const auto source = MakeDemoSignal(1.0);
    Options options = Look(vtFFTGlass, 1024);
    options.maxFrames = 3;
    FrameStream limited(*source, options);
    int frames = 0;
    while (limited.Next()) ++frames;
    EXPECT_EQ(frames, 3);

    options.control.width = 0;
    FrameStream refused(*source, options);
    EXPECT_FALSE(refused.Ready());
    EXPECT_FALSE(refused.Next());
}

TEST(FrameStream, IsNotReadyWhenItsSettingsDoNotLoad) {
    const auto source = MakeDemoSignal(0.1);
    Options options = Look(vtFFTNormal, 1024);
    options.control.settingsFile = "/nonexistent/look.settings";
    FrameStream stream(*source, options);
    EXPECT_FALSE(stream.Ready());
    EXPECT_NE(stream.Settings(), SettingsStatus::Ok);
}

}  // namespace
}  // namespace spectrel2::app
