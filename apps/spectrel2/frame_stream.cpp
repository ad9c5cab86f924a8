#include "apps/spectrel2/frame_stream.hpp"

#include <algorithm>

#include "apps/spectrel2/render_job.hpp"

namespace spectrel2::app {

FrameStream::FrameStream(AudioSource& source, const Options& options)
    : source_(source),
      host_(options.control),
      ready_(host_.Settings() == SettingsStatus::Ok && host_.Start(Pacing::Simulated)),
      frames_(std::min(TicksFor(source, options), options.maxFrames.value_or(TicksFor(source, options)))) {
    host_.SetFormat(source.Rate(), source.Channels());
    block_.resize(static_cast<std::size_t>(host_.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
}

std::optional<TimedFrame> FrameStream::Next() {
    if (!ready_ || next_ >= frames_) return std::nullopt;
    const int64_t atMs = next_ * kTickMs;
    // Tick k's block starts k × 30 ms into the audio, rounded down to a frame.
    source_.Read(next_ * source_.Rate() * kTickMs / kMsPerSecond, block_);
    host_.Send(block_);
    host_.Tick();
    ++next_;
    return TimedFrame{atMs, host_.Capture()};
}

}  // namespace spectrel2::app
