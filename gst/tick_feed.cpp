/*
 * Buffers interleaved audio and cuts it into blocks that start every 30 ms. Positions are frame
 * numbers counted since Reset, and samples_ holds those from firstKept_ up to received_. Reset
 * must come first, as the channel count divides and scales every access to the samples.
 */
#include "gst/tick_feed.hpp"

#include <algorithm>

namespace spectrel2::gst {

namespace {
constexpr int64_t kTickMilliseconds = 30;
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr int64_t kFrameTimeTolerance = 500'000;  // half a millisecond
}  // namespace

void TickFeed::Reset(int32_t rate, int32_t channels) {
    rate_ = rate;
    channels_ = channels;
    received_ = 0;
    firstKept_ = 0;
    samples_.clear();
}

void TickFeed::Append(std::span<const int16_t> samples) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
    samples_.insert(samples_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames * channels_));
    received_ += static_cast<int64_t>(frames);
}

void TickFeed::AppendSilence(int64_t frames) {
    samples_.resize(samples_.size() + static_cast<std::size_t>(frames * channels_), 0);
    received_ += frames;
}

// Computed from the tick number rather than by adding steps, so rounding does not build up: at
// 11025 Hz tick 4 starts at 1323, not 4 × 330 = 1320.
int64_t TickFeed::TickStart(int64_t tick) const { return tick * rate_ * kTickMilliseconds / kMillisecondsPerSecond; }

bool TickFeed::BlockReady(int64_t tick, int32_t frames, bool ended) const {
    const int64_t start = TickStart(tick);
    return ended ? start < received_ : start + frames <= received_;
}

// The block starts as silence and only the part still held is copied over it, so frames already
// discarded read as zeros just like those past the end.
void TickFeed::CopyBlock(int64_t tick, int32_t frames, std::vector<int16_t>& block) const {
    block.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_), 0);
    const int64_t start = TickStart(tick);
    const int64_t from = std::max(start, firstKept_);
    const int64_t to = std::min(start + frames, received_);
    if (from >= to) return;
    std::copy(samples_.begin() + (from - firstKept_) * channels_, samples_.begin() + (to - firstKept_) * channels_,
              block.begin() + (from - start) * channels_);
}

void TickFeed::DiscardBefore(int64_t tick) {
    // Held to what has been received, so the erase below cannot run past the samples.
    const int64_t start = std::min(TickStart(tick), received_);
    if (start <= firstKept_) return;
    // Erased in steps of at least half the kept samples, so that freeing stays
    // linear in the samples received.
    const auto drop = static_cast<std::size_t>((start - firstKept_) * channels_);
    if (drop * 2 < samples_.size()) return;
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
    firstKept_ = start;
}

// Rounds up to a whole tick after taking off the tolerance: 30.4 ms becomes 29.9 and gives tick 1,
// 30.6 ms becomes 30.1 and gives tick 2.
int64_t TickForFrameTime(int64_t nanoseconds) {
    const int64_t late = nanoseconds - kFrameTimeTolerance;
    if (late <= 0) return 0;
    return (late + kTickNanoseconds - 1) / kTickNanoseconds;
}

}  // namespace spectrel2::gst
