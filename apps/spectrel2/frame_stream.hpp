#pragma once

// A render whose frames come back to the caller one at a time instead of
// going into files: the same control, blocks and ticks as Render in
// simulated time, and a frame after every tick.

#include <cstdint>
#include <optional>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/options.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {

struct TimedFrame {
    int64_t atMs = 0;  // the tick's time since the start
    Frame frame;       // empty when memory ran out
};

class FrameStream {
public:
    // `source` must outlive the stream. Check Ready().
    FrameStream(AudioSource& source, const Options& options);
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // False when the control cannot show frames of the settings' size, or
    // its settings file did not load (see Settings).
    bool Ready() const { return ready_; }
    SettingsStatus Settings() const { return host_.Settings(); }
    // Every frame the stream gives, --max-frames taken into account.
    int64_t Frames() const { return frames_; }
    // The next tick's frame; nothing after the last.
    std::optional<TimedFrame> Next();

private:
    AudioSource& source_;
    ControlHost host_;
    bool ready_;
    int64_t frames_;
    int64_t next_ = 0;
    std::vector<int16_t> block_;
};

}  // namespace spectrel2::app
