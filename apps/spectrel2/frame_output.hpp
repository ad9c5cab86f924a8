#pragma once

// Where rendered frames go: a folder of numbered PNG files, one animated PNG
// and/or one video with the sound. Frames arrive in order with their time; each frame of the animation is
// shown until the next different one's time, equal neighbours merged into one.
// Every frame is encoded once, on the worker pool, while the caller composes
// the next ones; the files get the same bytes whatever the number of workers.
// Each file appears at its path only when complete.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/spectrel2/apng_writer.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/spectrel2/png_encoding.hpp"
#include "apps/spectrel2/video_writer.hpp"
#include "apps/spectrel2/work_pool.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {

class FrameOutput {
public:
    // Creates the frame folder and starts the animation; check Error().
    // A video takes its sound from `audio` and gives `fps` as its rate.
    FrameOutput(const OutputTargets& targets, int32_t width, int32_t height, WorkerPool& pool,
                RowCompression compression = RowCompression::Runs, AudioSource* audio = nullptr, double fps = 0);
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;
    ~FrameOutput();

    // `atMs`: the frame's time since the start, increasing from frame to frame.
    bool Add(Frame frame, int64_t atMs);
    // Encodes what is in flight; the last frame is shown until `endMs`.
    bool Finish(int64_t endMs);

    int64_t Frames() const { return frames_; }
    uint32_t AnimationFrames() const { return apng_ ? apng_->FramesWritten() : 0; }
    const std::string& Error() const { return error_; }

private:
    using SharedFrame = std::shared_ptr<const Frame>;
    void AddToSequence(const SharedFrame& frame);
    void AddToAnimation(const SharedFrame& frame, int64_t atMs);
    void AddToVideo(const SharedFrame& frame, int64_t atMs);
    void FlushRun(int64_t untilMs);
    void Note(const std::string& error);

    std::string sequenceDir_;
    RowCompression compression_;
    std::unique_ptr<ApngWriter> apng_;
    std::unique_ptr<VideoWriter> video_;
    SharedFrame run_;  // the animation's picture not written yet
    int64_t runStartMs_ = 0;
    int64_t frames_ = 0;
    std::string error_;
    // Last: its destruction waits for the work in flight, which uses the above.
    OrderedPipeline pipeline_;
};

}  // namespace spectrel2::app
