#pragma once

// One connection to an X server, owned by one thread (the control's), and the
// event source its message queue waits on: a wait covers the connection and
// the queue's own posts, so the thread sleeps until either has something.

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/message_queue.hpp"

namespace spectrel2::platform::x11 {

// Receives the events of one X window, on the connection's thread.
class EventTarget {
public:
    virtual void HandleEvent(const xcb_generic_event_t& event) = 0;

protected:
    ~EventTarget() = default;
};

// How frames reach the server: the pixel layout the screen's visual takes.
struct PixelFormat {
    uint8_t depth = 0;
    bool swapBytes = false;  // the server's image byte order differs from ours
};

class Display final : public EventSource {
public:
    // Connects to the display `name` (empty: $DISPLAY). Null when no server
    // answers or its screen has no 24-bit true-colour visual with 32-bit
    // pixels, the one layout frames are put in.
    [[nodiscard]] static std::shared_ptr<Display> Open(const std::string& name = {});
    ~Display() override;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    xcb_connection_t* Connection() const { return connection_; }
    const xcb_screen_t& Screen() const { return *screen_; }
    const PixelFormat& Format() const { return format_; }
    // Whether frames can go through shared memory (MIT-SHM, server on this machine).
    bool SharesMemory() const { return sharesMemory_; }
    // Bytes of pixel data one core put-image request may carry.
    uint32_t MaxPutBytes() const { return maxPutBytes_; }

    // Readable while events or posts wait: what a host's own main loop polls
    // before letting the queue dispatch.
    int Descriptor() const override { return epoll_.get(); }

    // One round trip: every request sent before has been carried out.
    void Synchronise() const;

    void Register(xcb_window_t window, EventTarget& target) { targets_[window] = &target; }
    void Unregister(xcb_window_t window) { targets_.erase(window); }

    void Pump() override;
    void Wait(Deadline deadline) override;
    void Wake() override;

    class Key {
        friend class Display;
        explicit Key() = default;
    };
    Display(Key, xcb_connection_t* connection, const xcb_screen_t* screen, PixelFormat format);

private:
    class OwnedFd {
    public:
        explicit OwnedFd(int fd = -1) : fd_(fd) {}
        OwnedFd(const OwnedFd&) = delete;
        OwnedFd& operator=(const OwnedFd&) = delete;
        ~OwnedFd();
        int get() const { return fd_; }

    private:
        int fd_;
    };

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    PixelFormat format_;
    bool sharesMemory_ = false;
    uint32_t maxPutBytes_ = 0;
    bool broken_ = false;  // the server went away: its descriptor left the wait
    OwnedFd wake_;     // an eventfd: posts from any thread
    OwnedFd epoll_;    // waits on the connection and on wake_
    std::unordered_map<xcb_window_t, EventTarget*> targets_;
};

}  // namespace spectrel2::platform::x11
