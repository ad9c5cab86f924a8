#pragma once

// A render whose frames come back to the caller one at a time instead of
// going into files: the same control, blocks and ticks as Render in
// simulated time, and a frame after every tick.

#include <cstdint>
#include <optional>
#include <string>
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
    // The frames the stream is expected to give, --max-frames and
    // --duration taken into account, as far as the input's length is known
    // or announced (0: not known); a stream ends where its audio does.
    int64_t ExpectedFrames() const { return expected_; }
    // The next tick's frame; nothing after the last, or after a failure.
    std::optional<TimedFrame> Next();
    // Why the input could not be read to its end; empty while it could.
    std::string Failure() const { return source_.Failure(); }

private:
    AudioSource& source_;
    ControlHost host_;
    bool ready_;
    int64_t limit_;     // ticks --duration and --max-frames allow
    int64_t expected_;
    int64_t next_ = 0;
    std::vector<int16_t> block_;
};

}  // namespace spectrel2::app
