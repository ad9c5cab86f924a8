#pragma once

// Where the render command's samples come from: an audio file, standard
// input, or the built-in demonstration signal. All give 16-bit frames,
// interleaved left first in stereo, read by position, at the file's own rate.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace spectrel2::app {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int32_t Rate() const = 0;      // Hz
    virtual int32_t Channels() const = 0;  // 1 or 2
    virtual int64_t Frames() const = 0;
    // Fills `out` (a whole number of frames) from frame `start` on; frames past
    // the end read as silence. Safe to call from several threads at once (the
    // control's blocks and a video's sound are read side by side).
    virtual void Read(int64_t start, std::span<int16_t> out) = 0;
};

struct DecodeChoice;

// An audio file ("-": standard input), or why it cannot be used. Mono and
// stereo PCM files (WAV and the like) are read by position through
// libsndfile; every other file, a pipe, or a choice of channels is decoded
// whole through FFmpeg (see media_source.hpp).
[[nodiscard]] std::variant<std::unique_ptr<AudioSource>, std::string> OpenAudio(const std::string& path,
                                                                                const DecodeChoice& channels);

// Tones, a sweep, drum-like bursts and silence, `seconds` long, stereo at 44100 Hz.
[[nodiscard]] std::unique_ptr<AudioSource> MakeDemoSignal(double seconds);

}  // namespace spectrel2::app
