#include "apps/spectrel2/frame_stream.hpp"

#include <algorithm>
#include <limits>

#include "apps/spectrel2/render_job.hpp"

namespace spectrel2::app {

FrameStream::FrameStream(AudioSource& source, const Options& options)
    : source_(source),
      host_(options.control),
      ready_(host_.Settings() == SettingsStatus::Ok && host_.Start(Pacing::Simulated)),
      limit_(std::min(options.durationSeconds ? TicksIn(*options.durationSeconds) : std::numeric_limits<int64_t>::max(),
                      options.maxFrames.value_or(std::numeric_limits<int64_t>::max()))),
      expected_(std::min(ExpectedTicks(source, options), limit_)) {
    host_.SetFormat(source.Rate(), source.Channels());
    block_.resize(static_cast<std::size_t>(host_.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
}

std::optional<TimedFrame> FrameStream::Next() {
    if (!ready_ || next_ >= limit_) return std::nullopt;
    const int64_t atMs = next_ * kTickMs;
    const int64_t audio = source_.Read(TickStartFrame(next_, source_.Rate()), block_);
    // As the render does: the stream ends at the first tick whose block
    // starts past the audio (audio shorter than a tick still gives a frame).
    if (!source_.Failure().empty() || (audio == 0 && next_ > 0)) {
        limit_ = next_;
        return std::nullopt;
    }
    host_.Send(block_);
    host_.Tick();
    ++next_;
    return TimedFrame{atMs, host_.Capture()};
}

}  // namespace spectrel2::app
