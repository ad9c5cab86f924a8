#pragma once

// Where rendered frames go: a folder of numbered PNG files, one animated PNG
// and/or one video with the sound. Frames arrive in order with their time; each frame of the animation is
// shown until the next different one's time, equal neighbours merged into one,
// and holds only the rectangle in which it differs from the one before.
// The caller's thread only hands frames over: every frame is compared and
// encoded once on the worker pool, and the files are written in order on the
// pipeline's thread, while the caller composes the next ones. The files get
// the same bytes whatever the number of workers. Each file appears at its
// path only when complete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/spectrel2/apng_writer.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/png/png_encoding.hpp"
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

    // `atMs`: the frame's time since the start, increasing from frame to
    // frame. False once an output has failed (see Error).
    bool Add(Frame frame, int64_t atMs);
    // Encodes what is in flight; the last frame is shown until `endMs`.
    bool Finish(int64_t endMs);

    int64_t Frames() const { return frames_; }
    uint32_t AnimationFrames() const { return apng_ ? apng_->FramesWritten() : 0; }
    std::string Error() const;

private:
    using SharedFrame = std::shared_ptr<const Frame>;
    // One frame of the animation, encoded: the rectangle that differs from
    // the frame before and its rows, or nothing when the two are equal.
    struct Change {
        std::optional<Region> region;
        std::vector<uint8_t> rows;
    };
    // Storage for encoded rows, handed back once written: frames of one size
    // need no allocation after the first few.
    class RowBuffers {
    public:
        std::vector<uint8_t> Take();
        void Give(std::vector<uint8_t> buffer);

    private:
        std::mutex mutex_;
        std::vector<std::vector<uint8_t>> free_;
    };

    void AddToSequence(const SharedFrame& frame);
    void AddToAnimation(const SharedFrame& frame, int64_t atMs);
    void AddToVideo(const SharedFrame& frame, int64_t atMs);
    // Pipeline thread: the animation's next frame in order.
    void TakeChange(std::shared_ptr<Change> change, int64_t atMs);
    void WriteRun(int64_t untilMs);
    void Note(const std::string& error);

    std::string sequenceDir_;
    RowCompression compression_;
    std::unique_ptr<ApngWriter> apng_;
    std::unique_ptr<VideoWriter> video_;
    RowBuffers rowBuffers_;
    // Caller's thread.
    SharedFrame previous_;  // the animation's last frame handed over
    int64_t frames_ = 0;
    // Pipeline thread, and the caller's once drained.
    std::shared_ptr<Change> run_;  // the animation's picture not written yet
    int64_t runStartMs_ = 0;
    // Noted on either thread; the first error wins.
    mutable std::mutex errorMutex_;
    std::string error_;
    std::atomic<bool> failed_{false};
    // Last: its destruction waits for the work in flight, which uses the above.
    OrderedPipeline pipeline_;
};

}  // namespace spectrel2::app
