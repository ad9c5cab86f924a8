#pragma once

// PNG files of 32-bit images, pixels 0x00RRGGBB row by row from the top as
// RasterImage holds them: written as 8-bit RGB by the applications' one
// encoder (png_encoding.hpp), read back (alpha dropped) for tests and tools.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace spectrel2::app {

// What a PNG operation gives back: empty `error` on success, otherwise a
// sentence saying what failed.
struct PngResult {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// The whole file, in memory. `pixels` must hold width * height values and
// both sides must be positive; otherwise the result is empty and `error` says why.
[[nodiscard]] PngResult EncodePng(int32_t width, int32_t height, std::span<const uint32_t> pixels,
                                  std::vector<uint8_t>& out);

// Writes the file at `path`, replacing what was there.
[[nodiscard]] PngResult WritePng(const std::string& path, int32_t width, int32_t height,
                                 std::span<const uint32_t> pixels);

// Reads a PNG file into 0x00RRGGBB pixels.
[[nodiscard]] PngResult ReadPng(const std::string& path, int32_t& width, int32_t& height,
                                std::vector<uint32_t>& pixels);

}  // namespace spectrel2::app
