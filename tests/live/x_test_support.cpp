/*
 * Acts as a second X client: it opens windows, paints them, reads pixels back and injects pointer
 * and key input through XTest. The constructor sets the connection and the screen whose root and
 * visual later methods use, so check Ok() before calling them. Methods that change something on
 * the server end in Sync(), a round trip, so their requests have been handled on return.
 * Eventually() covers what a round trip cannot: it polls for work done elsewhere.
 */
#include "x_test_support.hpp"

#include <xcb/xtest.h>

#include <cstdlib>

namespace spectrel2::testing {

TestConnection::TestConnection(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, so the destructor still has something to
    // disconnect; screen_ stays null.
    if (xcb_connection_has_error(connection_)) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    screen_ = screens.data;
}

TestConnection::~TestConnection() {
    if (connection_) xcb_disconnect(connection_);
}

xcb_window_t TestConnection::CreateTopLevel(int32_t width, int32_t height) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t values[] = {screen_->white_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

Frame TestConnection::Pixels(xcb_window_t window, const platform::Rect& area) {
    Frame frame;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.left), int16_t(area.top),
                      uint16_t(area.Width()), uint16_t(area.Height()), ~0u),
        nullptr);
    if (!image) return frame;
    const auto count = std::size_t(area.Width()) * std::size_t(area.Height());
    // Only tightly packed four-byte pixels are decoded: a 10 by 5 area must give 200 bytes.
    // Another pixel size leaves the frame empty.
    if (std::size_t(xcb_get_image_data_length(image)) == count * 4) {
        const uint8_t* data = xcb_get_image_data(image);
        frame.width = area.Width();
        frame.height = area.Height();
        frame.rgb.resize(count * 3);
        // 32-bit pixels, little-endian on the test machines: blue, green, red, pad.
        for (std::size_t i = 0; i < count; ++i) {
            frame.rgb[3 * i] = data[4 * i + 2];
            frame.rgb[3 * i + 1] = data[4 * i + 1];
            frame.rgb[3 * i + 2] = data[4 * i];
        }
    }
    std::free(image);
    return frame;
}

void TestConnection::Fill(xcb_window_t window, const platform::Rect& area, uint32_t colour) {
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rect{int16_t(area.left), int16_t(area.top), uint16_t(area.Width()), uint16_t(area.Height())};
    xcb_poly_fill_rectangle(connection_, window, gc, 1, &rect);
    // Requests run in order, so the fill is done before its context is freed.
    xcb_free_gc(connection_, gc);
    Sync();
}

void TestConnection::MovePointer(int32_t x, int32_t y) {
    // For motion, a detail of 0 makes the coordinates absolute; 1 would make them relative.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, int16_t(x), int16_t(y),
                        0);
    Sync();
}

void TestConnection::Button(uint8_t button, bool press) {
    // A button event carries no position: it lands wherever the pointer is, so call MovePointer
    // first.
    xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
}

void TestConnection::Type(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int length = xcb_get_keyboard_mapping_keysyms_length(map);
    // Stepping by whole keycodes looks at the unshifted symbol alone. With a first keycode of 8
    // and 7 symbols per key, index 210 is keycode 8 + 30 = 38. If nothing matches, no key is sent.
    for (int i = 0; i < length; i += map->keysyms_per_keycode) {
        if (syms[i] != keysym) continue;
        const auto code = uint8_t(setup->min_keycode + i / map->keysyms_per_keycode);
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        break;
    }
    std::free(map);
    Sync();
}

void TestConnection::Sync() {
    // The reply's content is unused; its arrival shows that the server has processed this
    // connection's earlier requests.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool Eventually(const std::function<bool()>& done, const std::function<void()>& step,
                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs once even with a zero limit, and a last
    // step that succeeds late still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
    }
    return true;
}

}  // namespace spectrel2::testing
