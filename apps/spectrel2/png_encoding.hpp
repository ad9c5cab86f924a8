#pragma once

// PNG byte streams of RGB frames (8 bits per channel, rows from the top):
// the compressed image data of one frame, chunk framing, and whole still
// files. Pure functions of their input, safe to call from several threads at
// once: the same frame always gives the same bytes.

#include <cstdint>
#include <span>
#include <vector>

namespace spectrel2::app {

inline constexpr std::size_t kRgbBytesPerPixel = 3;

// How the rows are packed: the fastest choice differs between pictures of
// thin lines on flat ground and pictures of gradient bars.
enum class RowCompression : uint8_t {
    Runs,     // curves and the oscilloscope
    Matches,  // gradient bars
};

// The scanlines of an RGB image, each led by its filter byte and deflated: the
// data of one image chunk; empty on a failure.
[[nodiscard]] std::vector<uint8_t> CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height,
                                                   RowCompression compression = RowCompression::Runs);

// Appends one chunk: length, type, data, checksum.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);

// The signature and the header chunk of an 8-bit RGB image.
[[nodiscard]] std::vector<uint8_t> PngStart(int32_t width, int32_t height);

// A whole PNG file of one image; empty when it cannot be compressed.
[[nodiscard]] std::vector<uint8_t> StillPng(std::span<const uint8_t> rgb, int32_t width, int32_t height,
                                            RowCompression compression = RowCompression::Runs);

}  // namespace spectrel2::app
