#pragma once

// A video of the frames with the sound they show, through FFmpeg's libraries:
// "NAME.mp4" (also .m4v, .mov) holds H.264 and AAC, "NAME.webm" (also .mkv)
// VP9 and Opus. Frame k is stamped with its time, the start of the block it
// shows, and the audio starts at 0 ms: picture and sound are in sync. The
// pixels are converted (one frame on any thread, for the worker pool). The
// pictures are cut into segments of a second, each a closed group of
// pictures that an encoder of its own compresses on the worker pool, several
// segments at once; their packets and the audio up to their time go to the
// file in order, one stream. The file appears at its path only when complete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/work_pool.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {

// A frame in the encoder's pixel format; opaque outside the writer.
struct VideoPicture;
struct VideoPictureFreer {
    void operator()(VideoPicture* picture) const;
};
using VideoPicturePtr = std::unique_ptr<VideoPicture, VideoPictureFreer>;

// True for the names this writer takes (by extension).
bool IsVideoName(const std::string& path);

class VideoWriter {
public:
    // `fps`: the frames' average rate; `audio`: what is muxed in, read from
    // frame 0 on as the video advances; the segments are encoded on `pool`.
    // Check Error().
    VideoWriter(const std::string& path, int32_t width, int32_t height, double fps, AudioSource& audio,
                WorkerPool& pool);
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter();

    // Thread-safe: only reads the writer's settings.
    [[nodiscard]] VideoPicturePtr Convert(const Frame& frame) const;
    // In order of time, from one thread; waits while as many pictures as the
    // segments encoded at once can take wait already. False (see Error) on a
    // failure.
    bool AddPicture(VideoPicturePtr picture, int64_t atMs);
    // The audio up to `endMs`, the encoders' last packets, the file's end.
    bool Finish(int64_t endMs);

    int64_t PicturesWritten() const;
    const std::string& Error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace spectrel2::app
