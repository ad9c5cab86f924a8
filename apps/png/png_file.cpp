/*
 * Turns pixel arrays into PNG files and back, with every failure returned as text in the result
 * instead of thrown. Writing passes through a size check, a repacking to three bytes per pixel and
 * the shared encoder, and touches the disk only once the whole file is in memory. Reading goes
 * through libpng's simplified API instead. The functions share no state.
 */
#include "apps/png/png_file.hpp"

#include "apps/png/png_encoding.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace spectrel2::app {

namespace {

constexpr int kBytesPerPixel = kRgbBytesPerPixel;

// An empty string means the image is usable. The sign test comes first because a negative side
// cast to size_t would become a huge number in the product below.
std::string CheckImage(int32_t width, int32_t height, std::span<const uint32_t> pixels) {
    if (width <= 0 || height <= 0) {
        return "image size " + std::to_string(width) + " x " + std::to_string(height) + " is not positive";
    }
    if (pixels.size() != size_t(width) * size_t(height)) {
        return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels given " +
               std::to_string(pixels.size()) + " pixels";
    }
    return {};
}

// The narrowing casts keep the low eight bits after each shift, so 0x00123456 becomes the bytes 12
// 34 56 and the top byte is ignored.
std::vector<uint8_t> ToRgb(std::span<const uint32_t> pixels) {
    std::vector<uint8_t> rgb(pixels.size() * kBytesPerPixel);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * kBytesPerPixel + 0] = uint8_t(pixels[i] >> 16);
        rgb[i * kBytesPerPixel + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * kBytesPerPixel + 2] = uint8_t(pixels[i]);
    }
    return rgb;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

PngResult EncodePng(int32_t width, int32_t height, std::span<const uint32_t> pixels, std::vector<uint8_t>& out) {
    out.clear();
    if (auto error = CheckImage(width, height, pixels); !error.empty()) return {error};
    // Stills are pictures of every kind: packed as gradient bars are, which
    // suits curves too, where run-length packing would not suit bars.
    if (!StillPng(ToRgb(pixels), width, height, RowCompression::Matches, out)) {
        // A failed encoder may have left part of a file here; callers are promised an empty
        // result.
        out.clear();
        return {"PNG encoding of " + std::to_string(width) + " x " + std::to_string(height) + " pixels failed"};
    }
    return {};
}

PngResult WritePng(const std::string& path, int32_t width, int32_t height, std::span<const uint32_t> pixels) {
    std::vector<uint8_t> encoded;
    // Encoded before the file is opened, since "wb" truncates: a rejected image leaves an existing
    // file as it was.
    if (auto result = EncodePng(width, height, pixels, encoded); !result) return result;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return {"cannot open " + path + " for writing: " + std::strerror(errno)};
    if (std::fwrite(encoded.data(), 1, encoded.size(), file.get()) != encoded.size()) {
        return {"cannot write " + path + ": " + std::strerror(errno)};
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show now. release()
    // keeps the deleter from closing the file a second time.
    if (std::fclose(file.release()) != 0) return {"cannot finish writing " + path + ": " + std::strerror(errno)};
    return {};
}

PngResult ReadPng(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels) {
    png_image image;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {"cannot read " + path + ": " + image.message};
    }
    // Set between the two calls: PNG_IMAGE_SIZE depends on it, and libpng converts palette, grey
    // or 16-bit files to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        return {"cannot decode " + path + ": " + image.message};
    }
    // The outputs are assigned only after decoding succeeds, so a failure leaves the caller's
    // values alone.
    width = int32_t(image.width);
    height = int32_t(image.height);
    pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint32_t(rgb[i * kBytesPerPixel]) << 16 | uint32_t(rgb[i * kBytesPerPixel + 1]) << 8 |
                    rgb[i * kBytesPerPixel + 2];
    }
    return {};
}

}  // namespace spectrel2::app
