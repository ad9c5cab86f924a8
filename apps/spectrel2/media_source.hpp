#pragma once

// Audio files of every common kind (FLAC, Ogg Vorbis and Opus, MP3, AAC and
// M4A, the sound track of a video), FIFOs and pipes, decoded through
// FFmpeg's libraries into 16-bit frames as they are read: the decoder runs
// only as far as the furthest reader has asked, and what every reader has
// passed is let go (see AudioSource).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/input_file.hpp"

namespace spectrel2::app {

// Which channels of the file the control sees. Without a choice, mono and
// stereo stay as they are and more channels are mixed down to stereo by
// libswresample's standard matrix: front left and right as they are, the
// centre and the surround channels added at −3 dB, the low-frequency channel
// left out, all scaled so that no sum can clip. A choice of one or two
// channel numbers (0-based here, 1-based on the command line) takes those
// channels as they are: mono, or left and right.
struct DecodeChoice {
    std::vector<int32_t> picked;  // empty: the rule above
    // Decoding stops after this much audio (a render limited to it needs no
    // more).
    std::optional<double> seconds;
};

// The stream decoded from the start of `input`, or why it cannot be.
[[nodiscard]] std::variant<std::unique_ptr<AudioSource>, std::string> DecodeMedia(InputFile input,
                                                                                  const DecodeChoice& channels);

}  // namespace spectrel2::app
