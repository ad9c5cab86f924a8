#pragma once

// Where the render command's samples come from: an audio file, standard
// input, or the built-in demonstration signal. All give 16-bit frames,
// interleaved left first in stereo, read by position, at the file's own rate.
// A decoded stream is decoded as it is read and keeps only the frames that
// some reader may still ask for, so its memory follows how far apart its
// readers are, never the length of the audio.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace spectrel2::app {

class AudioSource {
public:
    // The length of a stream whose end has not been reached yet.
    static constexpr int64_t kUnknownFrames = std::numeric_limits<int64_t>::max();

    virtual ~AudioSource() = default;
    virtual int32_t Rate() const = 0;      // Hz
    virtual int32_t Channels() const = 0;  // 1 or 2
    // The number of frames once known: at once for a file read by position,
    // for a decoded stream once its decoding has reached the end (kUnknownFrames
    // before).
    virtual int64_t Frames() const = 0;
    // What the file's header announces, for progress only (0: nothing).
    virtual int64_t ExpectedFrames() const { return Frames() == kUnknownFrames ? 0 : Frames(); }
    // Fills `out` (a whole number of frames) from frame `start` on, and
    // returns how many of them are audio: frames past the end read as
    // silence. Safe to call from several readers at once (the control's blocks
    // and a video's sound are read side by side). Each reader reads forward:
    // a stream drops the frames before every reader's latest start (less a
    // second), and a read of dropped frames finds silence.
    virtual int64_t Read(int64_t start, std::span<int16_t> out) = 0;
    // Another reader of the same audio, on its own place, from the earliest
    // frame still held; it may outlive this one.
    [[nodiscard]] virtual std::unique_ptr<AudioSource> Share() = 0;
    // Why the audio ended before its end (damaged data midway), or empty.
    virtual std::string Failure() const { return {}; }
};

struct DecodeChoice;

// An audio file ("-": standard input), or why it cannot be used. Mono and
// stereo PCM files (WAV, AIFF) whose chunks fit the file are read by position
// through libsndfile; every other file, a pipe, or a choice of channels is
// decoded as a stream through FFmpeg (see media_source.hpp).
[[nodiscard]] std::variant<std::unique_ptr<AudioSource>, std::string> OpenAudio(const std::string& path,
                                                                                const DecodeChoice& channels);

// Tones, a sweep, drum-like bursts and silence, `seconds` long, stereo at 44100 Hz.
[[nodiscard]] std::unique_ptr<AudioSource> MakeDemoSignal(double seconds);

}  // namespace spectrel2::app
