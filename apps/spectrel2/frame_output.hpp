#pragma once

// Where rendered frames go: a folder of numbered PNG files and/or one animated
// PNG. Frames arrive with their time; each frame of the animation is shown
// until the next one's time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/spectrel2/apng_writer.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {

class FrameOutput {
public:
    // Either folder or path may be empty (not wanted). Check Error().
    FrameOutput(const std::string& sequenceDir, const std::string& apngPath, int32_t width, int32_t height);

    // `atMs`: the frame's time since the start, never decreasing.
    bool Add(const Frame& frame, int64_t atMs);
    // The last frame is shown until `endMs`.
    bool Finish(int64_t endMs);

    int64_t Frames() const { return frames_; }
    uint32_t AnimationFrames() const { return apng_ ? apng_->FramesWritten() : 0; }
    const std::string& Error() const { return error_; }

    static std::string SequenceFileName(int64_t index);

private:
    bool FlushHeld(int64_t untilMs);

    std::string sequenceDir_;
    std::vector<uint32_t> still_;  // one frame as the PNG writer takes it
    std::unique_ptr<ApngWriter> apng_;
    std::optional<Frame> held_;  // waiting for its display time
    int64_t heldAtMs_ = 0;
    int64_t frames_ = 0;
    std::string error_;
};

}  // namespace spectrel2::app
