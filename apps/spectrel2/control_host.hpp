#pragma once

// Everything the render command asks of the control, in one place: set-up
// from the command line, the audio format, blocks, ticks and frames. Ticks
// come either from the command itself (simulated time) or from a refresh
// thread that has them run on this thread through its message queue (real
// time).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "apps/spectrel2/options.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::platform {
class MessageQueue;
}

namespace spectrel2::app {

class ControlHost {
public:
    explicit ControlHost(const ControlSettings& settings);
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;
    ~ControlHost();

    void SetFormat(int32_t rate, int32_t channels);
    // Frames the control takes from one block: its transform size.
    int32_t BlockFrames() const;
    void Send(std::span<const int16_t> samples);
    void Tick();
    // The current picture at the settings' size.
    Frame Capture();

    // Real time: a refresh thread ticks every 30 ms, each tick carried out on
    // this thread while it dispatches `queue` (the caller's own); `afterTick`
    // runs after each. StopTicking waits for the thread's end, dispatching.
    void StartTicking(std::shared_ptr<platform::MessageQueue> queue, std::function<void()> afterTick);
    void StopTicking();

private:
    struct Ticking;
    Control control_;
    int32_t width_;
    int32_t height_;
    std::unique_ptr<Ticking> ticking_;
};

}  // namespace spectrel2::app
