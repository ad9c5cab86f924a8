// Properties set from the application's thread while the streaming thread
// draws: each takes effect at a frame, and nothing races (ThreadSanitizer
// runs this too).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gst/tests/harness.hpp"

namespace spectrel2::gst::test {
namespace {

TEST(Threads, PropertiesSetWhileStreamingTakeEffectSafely) {
    constexpr int kRate = 22050;
    Harness h = MakeHarness("spectrel2vis name=vis", kRate, 2, 120, 60);
    GstElement* element = Visualiser(h.get());
    std::atomic<bool> streaming{true};
    std::thread application([&] {
        const char* types[] = {"fire", "analog", "normal", "glass", "linear"};
        for (unsigned i = 0; streaming.load(); ++i) {
            gst_util_set_object_arg(G_OBJECT(element), "vis-type", types[i % 5]);
            g_object_set(element, "back-color", 0x00102030u + i, "window-array-size", i % 2 ? 256 : 1024,
                         "grid-visible", i % 3 == 0, "scale-font", i % 2 ? "DejaVu Sans 9" : "DejaVu Sans Bold 7", nullptr);
            guint colour = 0;
            g_object_get(element, "back-color", &colour, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto samples = TestSignal(kRate, 2, kRate);
    const GstFlowReturn pushed = PushAudio(h.get(), samples, kRate, 2, 500);
    streaming = false;
    application.join();
    ASSERT_EQ(pushed, GST_FLOW_OK);
    // One frame per tick whose block is all there: 33 with the last transform
    // size 1024, 34 with 256 (a frame may also be drawn while the size changes).
    const auto frames = PullFrames(h.get()).size();
    EXPECT_GE(frames, 32u);
    EXPECT_LE(frames, 34u);

    // The next frame has the values set last: a blue background.
    g_object_set(element, "back-color", 0x00ff0000u, "grid-visible", FALSE, nullptr);
    ASSERT_EQ(PushAudio(h.get(), TestSignal(kRate, 2, 2000), kRate, 2, 2000, GST_SECOND), GST_FLOW_OK);
    const auto after = PullFrames(h.get());
    ASSERT_FALSE(after.empty());
    const Frame& frame = after.front().frame;
    std::size_t blue = 0;
    for (std::size_t i = 0; i + 2 < frame.rgb.size(); i += 3)
        blue += frame.rgb[i] == 0 && frame.rgb[i + 1] == 0 && frame.rgb[i + 2] == 0xff;
    EXPECT_GT(blue, frame.rgb.size() / 3 / 4);
}

}  // namespace
}  // namespace spectrel2::gst::test
