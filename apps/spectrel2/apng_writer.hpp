#pragma once

// Animated PNG output, written chunk by chunk (the system's libpng has no
// animation support): signature, header, animation control, then per frame a
// frame control chunk and the frame's compressed rows, the first frame doubling
// as the still image that viewers without animation show. A frame equal to the
// one before only lengthens that one's display time. The frame count in the
// animation control chunk is patched in when the file is finished.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace spectrel2::app {

class ApngWriter {
public:
    // Opens `path` for frames of width × height RGB pixels; check Error().
    ApngWriter(const std::string& path, int32_t width, int32_t height);
    ApngWriter(const ApngWriter&) = delete;
    ApngWriter& operator=(const ApngWriter&) = delete;
    ~ApngWriter();

    // One frame of width × height × 3 bytes (R, G, B, rows from the top),
    // shown for `delayMs` milliseconds. False (see Error) on a write failure.
    bool AddFrame(std::span<const uint8_t> rgb, uint32_t delayMs);
    // Writes the last frame and the end; false on a failure.
    bool Finish();

    // Frames in the file (equal neighbours merged); final after Finish.
    uint32_t FramesWritten() const { return framesWritten_; }
    const std::string& Error() const { return error_; }

private:
    bool WriteChunk(const char type[4], std::span<const uint8_t> data);
    bool FlushPending();
    bool Fail(const std::string& what);

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    int32_t width_;
    int32_t height_;
    long actlOffset_ = 0;  // where the animation control chunk starts
    std::vector<uint8_t> pending_;  // the frame not written yet
    uint32_t pendingDelayMs_ = 0;
    bool hasPending_ = false;
    uint32_t framesWritten_ = 0;
    uint32_t sequence_ = 0;  // of frame control and frame data chunks
    bool finished_ = false;
    std::string error_;
};

// The scanlines of an RGB image, each led by its filter byte and deflated: the
// data of one image chunk. Each row takes whichever of the none, sub and up
// filters leaves the smallest sum of magnitudes.
std::vector<uint8_t> CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height);

}  // namespace spectrel2::app
