#pragma once

// The audio of one stream as the control's host sees it: the samples received
// so far, and the ticks they make. Tick k comes every 30 ms of stream time
// and takes the block of the transform size that starts at k × 30 ms (frames
// past the end of a finished stream read as silence); an output frame shows
// the control after the first tick at or after the frame's time, as the
// render command's frames do.

#include <cstdint>
#include <span>
#include <vector>

namespace spectrel2::gst {

inline constexpr int64_t kTickNanoseconds = 30'000'000;

class TickFeed {
public:
    // Forgets every sample: tick 0 starts at the next frame appended.
    void Reset(int32_t rate, int32_t channels);
    int32_t Rate() const { return rate_; }
    int32_t Channels() const { return channels_; }

    // Whole frames of interleaved samples; a trailing partial frame is dropped.
    void Append(std::span<const int16_t> samples);
    void AppendSilence(int64_t frames);
    // Frames appended since the reset.
    int64_t Received() const { return received_; }

    // The first frame of tick `tick`'s block: k × 30 ms of audio, rounded down.
    int64_t TickStart(int64_t tick) const;
    // Whether tick `tick`'s block of `frames` frames is all there; once the
    // stream has ended, whether it starts inside the audio.
    bool BlockReady(int64_t tick, int32_t frames, bool ended) const;
    // Tick `tick`'s block, silence where no frame was received (or kept).
    void CopyBlock(int64_t tick, int32_t frames, std::vector<int16_t>& block) const;
    // Frees the frames before tick `tick`'s block.
    void DiscardBefore(int64_t tick);

private:
    int32_t rate_ = 44100;
    int32_t channels_ = 2;
    int64_t received_ = 0;
    int64_t firstKept_ = 0;        // frame of samples_[0]
    std::vector<int16_t> samples_; // frames firstKept_ .. received_ - 1
};

// The tick an output frame shows: the first one at or after the frame's time
// (with half a millisecond's tolerance, as the render command takes it).
int64_t TickForFrameTime(int64_t nanoseconds);

}  // namespace spectrel2::gst
