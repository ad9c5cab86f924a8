#pragma once

// Animated PNG output, written chunk by chunk (the system's libpng has no
// animation support): signature, header, animation control, then per frame a
// frame control chunk and the frame's compressed rows, the first frame doubling
// as the still image that viewers without animation show. A later frame may
// cover only the rectangle that changed: it replaces those pixels and leaves
// the rest of the picture before it. The frame count in the animation control
// chunk is patched in when the file is finished; only then does the file
// appear at its path.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/spectrel2/output_file.hpp"
#include "apps/png/png_encoding.hpp"

namespace spectrel2::app {

class ApngWriter {
public:
    // Starts the animation for `path`, frames of width × height; check Error().
    ApngWriter(const std::string& path, int32_t width, int32_t height);

    // One frame: the image data (CompressRgbRows) of `region` of the picture,
    // shown for `delayMs` milliseconds (1 to kMaxDelayMs). The first frame
    // covers the whole picture. False (see Error) on a write failure or a
    // region that breaks these rules.
    bool AddFrame(Region region, std::span<const uint8_t> compressedRows, uint32_t delayMs);
    // Writes the end and puts the file in place; false on a failure.
    bool Finish();

    uint32_t FramesWritten() const { return framesWritten_; }
    const std::string& Error() const { return error_; }

    // Delays are 16-bit numerators of milliseconds: longer runs of one
    // picture become several frames.
    static constexpr uint32_t kMaxDelayMs = 60000;

private:
    bool Fail(const std::string& what);

    std::optional<OutputFile> file_;
    int32_t width_;
    int32_t height_;
    uint64_t actlOffset_ = 0;  // where the animation control chunk starts
    uint32_t framesWritten_ = 0;
    uint32_t sequence_ = 0;  // of frame control and frame data chunks
    std::string error_;
    // A frame's chunks, assembled for one write; its storage is reused.
    std::vector<uint8_t> chunks_;
    std::vector<uint8_t> field_;
};

}  // namespace spectrel2::app
