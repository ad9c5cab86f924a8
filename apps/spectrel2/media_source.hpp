#pragma once

// Audio files of every common kind (FLAC, Ogg Vorbis and Opus, MP3, AAC and
// M4A, the sound track of a video) and standard input, decoded through
// FFmpeg's libraries into memory as 16-bit frames: the whole stream, since a
// pipe cannot be read by position.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"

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
    // more, and a small file of long silence cannot fill the memory).
    std::optional<double> seconds;
};

// `path` "-" reads standard input. The source, or why it cannot be used.
[[nodiscard]] std::variant<std::unique_ptr<AudioSource>, std::string> DecodeMedia(const std::string& path,
                                                                                  const DecodeChoice& channels);

}  // namespace spectrel2::app
