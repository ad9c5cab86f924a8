// Properties set from the application's thread while the streaming thread
// draws: each takes effect at a frame, and nothing races (ThreadSanitizer
// runs this too).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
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

    // Once the application is done, the next frame has the values it set
    // last: the oscilloscope, which draws the latest block alone, as a
    // control set up so draws that frame's block.
    g_object_set(element, "vis-type", vtAnalog, "back-color", 0x00ff0000u, "grid-visible", FALSE, "window-array-size", 1024,
                 "scale-font", "DejaVu Sans 8", nullptr);
    const auto more = TestSignal(kRate, 2, 2000, 5);
    ASSERT_EQ(PushAudio(h.get(), more, kRate, 2, 2000, GST_SECOND), GST_FLOW_OK);
    const auto after = PullFrames(h.get());
    ASSERT_FALSE(after.empty());

    Control reference;
    reference.SetVisType(vtAnalog);
    reference.SetBackColor(0x00ff0000u);
    reference.SetGridVisible(false);
    reference.SetScaleFont({"DejaVu Sans", 80000});
    reference.SetFormat(kRate, 2);
    auto whole = samples;
    whole.insert(whole.end(), more.begin(), more.end());
    const auto tick = static_cast<int64_t>(frames);
    const auto start = static_cast<std::ptrdiff_t>(tick * kRate * 30 / 1000 * 2);
    reference.Send(std::span(whole).subspan(static_cast<std::size_t>(start), 2 * 1024));
    reference.Tick();
    EXPECT_EQ(FrameDifference(reference.CaptureFrame(120, 60), after.front().frame), "");
}

}  // namespace
}  // namespace spectrel2::gst::test
