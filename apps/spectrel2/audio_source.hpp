#pragma once

// Where the render command's samples come from: a WAV file read through
// libsndfile, or the built-in demonstration signal. Both give 16-bit frames,
// interleaved left first in stereo, read by position.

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
    // the end read as silence.
    virtual void Read(int64_t start, std::span<int16_t> out) = 0;
};

// A WAV file, or why it cannot be used.
[[nodiscard]] std::variant<std::unique_ptr<AudioSource>, std::string> OpenWav(const std::string& path);

// Tones, a sweep, drum-like bursts and silence, `seconds` long, stereo at 44100 Hz.
[[nodiscard]] std::unique_ptr<AudioSource> MakeDemoSignal(double seconds);

bool IsSupportedRate(int32_t rate);

}  // namespace spectrel2::app
