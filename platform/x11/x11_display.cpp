/*
 * Opens and serves one X connection, handing each event to the EventTarget registered for its
 * window. Open accepts only a screen whose root visual takes the frame's pixels, and the
 * constructor then probes shared memory and puts the connection and an eventfd into one epoll set.
 * Wait sleeps on that set and Pump drains both sources, so the owner alternates the two. Wake
 * touches only the eventfd, which lets other threads end a wait without using targets_ or the
 * connection.
 */
#include "platform/x11/x11_display.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>

namespace spectrel2::platform::x11 {

namespace {

constexpr uint8_t kFrameDepth = 24;
constexpr uint8_t kFrameBitsPerPixel = 32;
// A put-image request's fixed part, in bytes.
constexpr uint32_t kPutImageHeaderBytes = 24;

// The root visual must hold 0x00RRGGBB pixels as they are.
bool HasFramePixels(xcb_connection_t* connection, const xcb_screen_t& screen) {
    if (screen.root_depth != kFrameDepth) return false;
    bool formatFits = false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        // Depth 24 alone is not enough: a server may pack such pixels into 24 bits, while frames
        // use 32 bits each.
        if (it.data->depth == kFrameDepth) formatFits = it.data->bits_per_pixel == kFrameBitsPerPixel;
    }
    if (!formatFits) return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen.root_visual) continue;
            return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                   v.data->green_mask == 0x00FF00u && v.data->blue_mask == 0x0000FFu;
        }
    }
    return false;
}

// Shared memory works only when the server can attach our segment: try one.
bool CanShareMemory(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) return false;
    const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (id < 0) return false;
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    // The checked request waits for the server's answer. A server on another machine may offer the
    // extension and still fail to attach this id.
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0));
    const bool attached = error == nullptr;
    std::free(error);
    if (attached) xcb_shm_detach(connection, segment);
    // Runs whether or not the attach worked, as System V segments otherwise outlive the process.
    // The kernel frees the memory after the last detach.
    shmctl(id, IPC_RMID, nullptr);
    return attached;
}

xcb_window_t WindowOf(const xcb_generic_event_t& event) {
    // The mask removes the bit that marks events sent by other clients. Errors have type 0, so
    // they end in the default case and reach no target.
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return reinterpret_cast<const xcb_button_press_event_t&>(event).event;
    case XCB_MOTION_NOTIFY: return reinterpret_cast<const xcb_motion_notify_event_t&>(event).event;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: return reinterpret_cast<const xcb_focus_in_event_t&>(event).event;
    default: return XCB_NONE;
    }
}

}  // namespace

Display::OwnedFd::~OwnedFd() {
    if (fd_ >= 0) close(fd_);
}

std::shared_ptr<Display> Display::Open(const std::string& name) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns a connection object even on failure, and it has to be released as
        // well.
        xcb_disconnect(connection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem || !HasFramePixels(connection, *screens.data)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const bool serverLittleEndian = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Bytes are swapped only when the two orders differ: a little-endian server and client give
    // false, a big-endian server with a little-endian client gives true.
    const PixelFormat format{kFrameDepth, serverLittleEndian != (std::endian::native == std::endian::little)};
    auto display = std::make_shared<Display>(Key{}, connection, screens.data, format);
    // The display owns the connection from here on, so dropping it closes the connection too.
    if (display->epoll_.get() < 0 || display->wake_.get() < 0) return nullptr;
    return display;
}

Display::Display(Key, xcb_connection_t* connection, const xcb_screen_t* screen, PixelFormat format)
    : connection_(connection),
      screen_(screen),
      format_(format),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    sharesMemory_ = CanShareMemory(connection_);
    // The setup gives the limit in units of four bytes: 65535 units are 262140 bytes, which leaves
    // 262116 for pixels.
    maxPutBytes_ = uint32_t{xcb_get_setup(connection_)->maximum_request_length} * 4 - kPutImageHeaderBytes;
    epoll_event readable{};
    readable.events = EPOLLIN;
    readable.data.fd = xcb_get_file_descriptor(connection_);
    epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, readable.data.fd, &readable);
    readable.data.fd = wake_.get();
    epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &readable);
}

Display::~Display() { xcb_disconnect(connection_); }

void Display::Synchronise() const {
    // The reply's content does not matter; waiting for it proves that the server has worked
    // through the earlier requests.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void Display::Pump() {
    // One read takes every wake since the last (the count resets).
    uint64_t wakes = 0;
    // The eventfd is non-blocking, so with no wake pending the read fails at once instead of
    // stalling the pump.
    [[maybe_unused]] const auto taken = read(wake_.get(), &wakes, sizeof wakes);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto target = targets_.find(WindowOf(*event));
        // Events for windows no longer registered are dropped here, so a target must unregister
        // before it is destroyed.
        if (target != targets_.end()) target->second->HandleEvent(*event);
        std::free(event);
    }
    if (!broken_ && xcb_connection_has_error(connection_)) {
        // A closed connection stays readable: waiting on it would spin.
        broken_ = true;
        epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, xcb_get_file_descriptor(connection_), nullptr);
    }
}

void Display::Wait(Deadline deadline) {
    // Requests still in the output buffer must leave before the thread sleeps, or the server could
    // not answer them.
    xcb_flush(connection_);
    int timeoutMs = -1;
    if (deadline != Deadline::max()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // Rounded up, so the wait never ends before the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        // With 0.3 ms left the timeout is 1 ms; a deadline already past gives 0, which only checks
        // the descriptors.
        timeoutMs = int(std::clamp<int64_t>(ms, 0, INT32_MAX));
    }
    epoll_event ready[2];
    // Which descriptor became ready is not looked at, since Pump tries both.
    epoll_wait(epoll_.get(), ready, 2, timeoutMs);
}

void Display::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_.get(), &one, sizeof one);
}

}  // namespace spectrel2::platform::x11
