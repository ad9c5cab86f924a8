#pragma once

// PNG byte streams of RGB frames (8 bits per channel, rows from the top):
// the compressed image data of a frame or of a rectangle of it, chunk
// framing, and whole still files. Pure functions of their input, safe to call
// from several threads at once: the same frame always gives the same bytes.

#include <cstdint>
#include <optional>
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

// A rectangle of a frame, in pixels from its top left corner.
struct Region {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Region&) const = default;
};

// The smallest rectangle that holds every pixel in which two RGB images of
// width × height differ; nothing when they are equal. An image that is not
// of that size differs everywhere.
[[nodiscard]] std::optional<Region> ChangedRegion(std::span<const uint8_t> before, std::span<const uint8_t> after,
                                                  int32_t width, int32_t height);

// The scanlines of `region` of an RGB image width × height, each led by its
// filter byte and deflated, into `out` (its storage is reused): the data of
// one image chunk of a picture of the region's size. False on a failure, or
// when the region does not lie inside the image.
[[nodiscard]] bool CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height, Region region,
                                   RowCompression compression, std::vector<uint8_t>& out);

// Appends one chunk: length, type, data, checksum.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);

// The signature and the header chunk of an 8-bit RGB image.
[[nodiscard]] std::vector<uint8_t> PngStart(int32_t width, int32_t height);

// A whole PNG file of one image into `out` (its storage is reused); false
// when it cannot be compressed.
[[nodiscard]] bool StillPng(std::span<const uint8_t> rgb, int32_t width, int32_t height, RowCompression compression,
                            std::vector<uint8_t>& out);

}  // namespace spectrel2::app
