// The example GTK host on a virtual X server: it embeds the control in its
// window, its screenshot shows the control's frame for the host's settings,
// and its status line reads out the pointer. The screenshot of the host with its signal is kept as a picture
// for the README.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "apps/png/png_file.hpp"
#include "spectrel2/control.hpp"
#include "test_servers.hpp"
#include "x_test_support.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;

struct Found {
    xcb_window_t window = 0;
    platform::Rect onScreen;  // root pixels
};

// The deepest viewable window under `top`: with GTK 3 only the top level and
// native widget windows are X windows, so that is the control's own.
std::optional<Found> DeepestWindow(testing::TestConnection& x, xcb_window_t top) {
    xcb_window_t at = top;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.Get(), xcb_query_tree(x.Get(), at), nullptr);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        xcb_window_t next = 0;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                x.Get(), xcb_get_window_attributes(x.Get(), children[i]), nullptr);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) next = children[i];
            std::free(a);
        }
        std::free(tree);
        if (next == 0) break;
        at = next;
    }
    if (at == top) return std::nullopt;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.Get(), xcb_get_geometry(x.Get(), at), nullptr);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        x.Get(), xcb_translate_coordinates(x.Get(), at, x.Screen().root, 0, 0), nullptr);
    std::optional<Found> found;
    if (g && t) found = Found{at, {t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height}};
    std::free(g);
    std::free(t);
    return found;
}

// The host's top-level window: the root's last viewable child.
xcb_window_t HostWindow(testing::TestConnection& x) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.Get(), xcb_query_tree(x.Get(), x.Screen().root), nullptr);
    xcb_window_t found = 0;
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(x.Get(), xcb_get_window_attributes(x.Get(), children[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) found = children[i];
        std::free(a);
    }
    std::free(tree);
    return found;
}

platform::Rect ScreenRectOf(testing::TestConnection& x, xcb_window_t window) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.Get(), xcb_get_geometry(x.Get(), window), nullptr);
    platform::Rect r;
    if (g) r = {g->x, g->y, g->x + g->width, g->y + g->height};
    std::free(g);
    return r;
}

std::string Difference(const Frame& shown, const Frame& expected, const platform::Rect& at) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(shown.rgb.size(), expected.rgb.size()); ++i) {
        differing += shown.rgb[i] != expected.rgb[i];
    }
    return std::to_string(differing) + " of " + std::to_string(expected.rgb.size()) + " bytes differ in the window at (" +
           std::to_string(at.left) + ", " + std::to_string(at.top) + ", " + std::to_string(at.right) + ", " +
           std::to_string(at.bottom) + ")";
}

// What the host sets: fire bars, Hanning window, lowered border, stereo.
Frame ExpectedFrame(int32_t width, int32_t height) {
    Control control;
    control.SetVisType(vtFFTFire);
    control.SetWindowFFTType(fftWindowHanning);
    control.SetBorderStyle(bLowered);
    control.SetFormat(44100, STEREO);
    return control.CaptureFrame(width, height);
}

TEST(ExampleHostTest, TheHostsScreenshotShowsTheControlsFrame) {
    testing::XServer x(800, 480);
    if (!x.Running()) {
        ASSERT_FALSE(testing::LiveTestsRequired()) << x.Problem();
        GTEST_SKIP() << x.Problem();
    }
    testing::TestConnection test(x.Display());
    ASSERT_TRUE(test.Ok());
    const std::vector<std::string> environment{"DISPLAY=" + x.Display(), "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};

    testing::ChildProcess still({SPECTREL2_GTK_HOST, "--still"}, environment);
    ASSERT_TRUE(still.Running());
    std::optional<Found> control;
    Frame expected, shown;
    EXPECT_TRUE(testing::Eventually(
        [&] {
            const xcb_window_t host = HostWindow(test);
            control = host ? DeepestWindow(test, host) : std::nullopt;
            if (!control) return false;
            expected = ExpectedFrame(control->onScreen.Width(), control->onScreen.Height());
            shown = test.Pixels(test.Screen().root, control->onScreen);
            return !shown.rgb.empty() && shown.rgb == expected.rgb;
        },
        [] { std::this_thread::sleep_for(100ms); }, 15s))
        << (control ? "the control's window is there, its frame is not: " + Difference(shown, expected, control->onScreen)
                    : std::string("no control window in the host"));
    // The status line reads out the mouse events: it changes when the
    // pointer moves over the control.
    if (control) {
        const xcb_window_t host = HostWindow(test);
        const platform::Rect window = ScreenRectOf(test, host);
        const platform::Rect status{window.left, control->onScreen.bottom, window.right, window.bottom};
        const Frame before = test.Pixels(test.Screen().root, status);
        test.MovePointer((control->onScreen.left + control->onScreen.right) / 2,
                         (control->onScreen.top + control->onScreen.bottom) / 2);
        EXPECT_TRUE(testing::Eventually([&] { return test.Pixels(test.Screen().root, status).rgb != before.rgb; },
                                        [] { std::this_thread::sleep_for(100ms); }))
            << "the status line shows no reading";
    }
    still.Stop();

    // With its signal, as the README shows it.
    testing::ChildProcess live({SPECTREL2_GTK_HOST}, environment);
    ASSERT_TRUE(live.Running());
    xcb_window_t host = 0;
    ASSERT_TRUE(testing::Eventually([&] { return (host = HostWindow(test)) != 0 && DeepestWindow(test, host); },
                                    [] { std::this_thread::sleep_for(100ms); }, 15s));
    // The pointer over the picture, for a reading in the status line.
    if (const auto shown = DeepestWindow(test, host)) {
        test.MovePointer(shown->onScreen.left + shown->onScreen.Width() / 8, shown->onScreen.top + shown->onScreen.Height() / 3);
    }
    std::this_thread::sleep_for(1500ms);
    const Frame screenshot = test.Pixels(test.Screen().root, ScreenRectOf(test, host));
    ASSERT_FALSE(screenshot.rgb.empty());
    std::vector<uint32_t> pixels(screenshot.rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint32_t(screenshot.rgb[3 * i]) << 16 | uint32_t(screenshot.rgb[3 * i + 1]) << 8 |
                    screenshot.rgb[3 * i + 2];
    }
    EXPECT_TRUE(app::WritePng(SPECTREL2_SCREENSHOT, screenshot.width, screenshot.height, pixels));
}

}  // namespace
}  // namespace spectrel2
