// spectrel2vis into ximagesink on a virtual X server of the test's own: the
// window shows the picture, and a real pointer move over it (XTest) comes back
// from the video sink as the element's readout on the bus.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gst/tests/harness.hpp"
#include "gst/visualiser.hpp"
#include "tests/live/test_servers.hpp"
#include "tests/live/x_test_support.hpp"

namespace spectrel2::gst::test {
namespace {

using spectrel2::testing::CannotRun;
using spectrel2::testing::Eventually;
using spectrel2::testing::TestConnection;
using spectrel2::testing::XServer;

constexpr int kWidth = 320;
constexpr int kHeight = 160;
constexpr uint32_t kBackColour = 0x00203040;  // 0x00BBGGRR: red 0x40, green 0x30, blue 0x20

// Stops the pipeline before dropping it, so the sink lets go of its window and the live source's
// thread has ended by the time the elements are freed.
struct PipelineDeleter {
    void operator()(GstElement* pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

TEST(Window, XimagesinkShowsThePictureAndAPointerMovePostsTheReadout) {
    // Declared before the pipeline and the test's connection, so it is destroyed after both and
    // they never outlive the display they use.
    XServer server(640, 480);
    if (CannotRun(server.Problem())) GTEST_SKIP() << server.Problem();
    StartGstreamer();
    // The element is made only to learn whether the plugin is installed, and is released again;
    // the pipeline below creates its own.
    GstElement* sinkFactoryProbe = gst_element_factory_make("ximagesink", nullptr);
    if (!sinkFactoryProbe && CannotRun("no ximagesink (Debian's gstreamer1.0-x)")) GTEST_SKIP() << "no ximagesink";
    if (sinkFactoryProbe) gst_object_unref(sinkFactoryProbe);

    // The colour goes into the launch line as a decimal number, 2109504 for 0x00203040. With
    // sync=false the sink shows frames as they come instead of waiting for their times.
    const std::string description = "audiotestsrc is-live=true wave=pink-noise ! audio/x-raw,rate=44100,channels=2 "
                                    "! spectrel2vis name=vis back-color=" + std::to_string(kBackColour) +
                                    " ! video/x-raw,width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
                                    " ! videoconvert ! ximagesink display=" + server.Display() + " sync=false";
    GError* error = nullptr;
    std::unique_ptr<GstElement, PipelineDeleter> pipeline(gst_parse_launch(description.c_str(), &error));
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    GstBus* bus = gst_element_get_bus(pipeline.get());
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    TestConnection x(server.Display());
    ASSERT_TRUE(x.Ok());
    // Without a window manager the sink's window sits at the root's origin.
    const platform::Rect area{0, 0, kWidth, kHeight};
    // Gives the share of pixels that match the background exactly, in red, green, blue order. An
    // empty capture counts as 0, which avoids dividing by zero and simply lets the polling go on.
    const auto backgroundShare = [&] {
        const Frame shown = x.Pixels(x.Screen().root, area);
        std::size_t background = 0;
        for (std::size_t i = 0; i + 2 < shown.rgb.size(); i += 3)
            background += shown.rgb[i] == 0x40 && shown.rgb[i + 1] == 0x30 && shown.rgb[i + 2] == 0x20;
        return shown.rgb.empty() ? 0.0 : static_cast<double>(background) / static_cast<double>(shown.rgb.size() / 3);
    };
    // Playing starts asynchronously, so the window may not be there at first. Of the 51200 pixels
    // more than 10240 must match; the rest is left to whatever else the control draws.
    EXPECT_TRUE(Eventually([&] { return backgroundShare() > 0.2; },
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
        << "the window does not show the control's background";

    std::optional<std::pair<int, int>> readout;
    // Empties the bus of element messages and keeps the last readout for exactly (100, 80).
    // Readouts for other places, such as x = 101 from the moves below, are dropped, so the values
    // compared later belong to one known point. Popping with a filter also discards messages of
    // other types, errors among them.
    const auto pointerMessage = [&] {
        while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT)) {
            const GstStructure* s = gst_message_get_structure(message);
            int frequency = 0, level = 0, px = 0, py = 0;
            if (gst_structure_has_name(s, kPointerMessage) && gst_structure_get_int(s, "x", &px) &&
                gst_structure_get_int(s, "y", &py) && px == 100 && py == 80 && gst_structure_get_int(s, "frequency", &frequency) &&
                gst_structure_get_int(s, "level", &level))
                readout = {frequency, level};
            gst_message_unref(message);
        }
        return readout.has_value();
    };
    int nudge = 0;
    EXPECT_TRUE(Eventually(pointerMessage, [&] {
        // Away and back, so that every try is a move.
        x.MovePointer(100 + (nudge++ % 2), 80);
        x.MovePointer(100, 80);
        x.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    })) << "no readout for a pointer move over the window";
    // The launch line changes nothing but the background colour, so a control with its defaults,
    // given the same rate, channels and picture size, must map the point to the same two values.
    // Without a readout the failure is already recorded, and there is nothing to compare.
    if (readout) {
        Control reference;
        reference.SetFormat(44100, 2);
        const auto mapped = reference.MapPointer(kWidth, kHeight, 100, 80);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(readout->first, mapped->xValue);
        EXPECT_EQ(readout->second, mapped->yValue);
    }
    gst_object_unref(bus);
}

}  // namespace
}  // namespace spectrel2::gst::test
