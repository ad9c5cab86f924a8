#pragma once

// What live X11 tests share: a connection of the test's own to the virtual
// server (the "other program": the host's toolkit, the user's pointer), a
// top-level window to host in, and the pixels of any window.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::testing {

class TestConnection {
public:
    explicit TestConnection(const std::string& display);
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;
    ~TestConnection();

    bool Ok() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* Get() const { return connection_; }
    const xcb_screen_t& Screen() const { return *screen_; }

    // A mapped top-level window at (0, 0) of the root.
    xcb_window_t CreateTopLevel(int32_t width, int32_t height);
    // The window's pixels in `area` (window pixels) as a frame; empty on failure.
    Frame Pixels(xcb_window_t window, const platform::Rect& area);
    // Paints `area` of `window` one colour (0x00RRGGBB), as another program could.
    void Fill(xcb_window_t window, const platform::Rect& area, uint32_t colour);
    // The pointer, through XTest: moved to (x, y) of the root; pressed or released.
    void MovePointer(int32_t x, int32_t y);
    void Button(uint8_t button, bool press);
    // A press and release of the key that types `keysym` (plain, unshifted).
    void Type(uint32_t keysym);
    void Sync();

private:
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

// Calls `step` until `done` holds or `limit` passes; the last `done`.
bool Eventually(const std::function<bool()>& done, const std::function<void()>& step,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace spectrel2::testing
