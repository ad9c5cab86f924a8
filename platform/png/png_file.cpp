/*
 * Converts 0x00RRGGBB pixels to and from packed RGB bytes and lets libpng's simplified API do the
 * coding. WritePng builds on EncodePng, so the image is checked and encoded in memory before a
 * file is touched. Failures come back as text in the result, taken from libpng's message or from
 * errno.
 */
#include "platform/png/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace spectrel2::platform::png {

namespace {

constexpr int kBytesPerPixel = 3;

// Returns an empty string for a usable image. The sign test comes first because a negative side
// cast to size_t would become huge; a 2 x 3 image then needs exactly 6 pixels.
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

// Drops the top byte and stores red first: 0x00FF8000 becomes FF 80 00.
std::vector<uint8_t> ToRgb(std::span<const uint32_t> pixels) {
    std::vector<uint8_t> rgb(pixels.size() * kBytesPerPixel);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * kBytesPerPixel + 0] = uint8_t(pixels[i] >> 16);
        rgb[i * kBytesPerPixel + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * kBytesPerPixel + 2] = uint8_t(pixels[i]);
    }
    return rgb;
}

png_image Describe(int32_t width, int32_t height) {
    png_image image;
    // libpng requires the structure zeroed, its opaque pointer included, before the version is
    // set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

// Closes the file on early error returns, where the close result no longer matters.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

PngResult EncodePng(int32_t width, int32_t height, std::span<const uint32_t> pixels, std::vector<uint8_t>& out) {
    out.clear();
    if (auto error = CheckImage(width, height, pixels); !error.empty()) return {error};
    const std::vector<uint8_t> rgb = ToRgb(pixels);
    png_image image = Describe(width, height);
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        return {std::string("PNG encoding failed: ") + image.message};
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) {
        out.clear();
        return {std::string("PNG encoding failed: ") + image.message};
    }
    // The second call sets size to the bytes written, so the buffer ends where the PNG does.
    out.resize(size);
    return {};
}

PngResult WritePng(const std::string& path, int32_t width, int32_t height, std::span<const uint32_t> pixels) {
    std::vector<uint8_t> encoded;
    // Encoding first means a rejected image leaves an existing file as it was, since opening with
    // "wb" truncates it.
    if (auto result = EncodePng(width, height, pixels, encoded); !result) return result;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return {"cannot open " + path + " for writing: " + std::strerror(errno)};
    if (std::fwrite(encoded.data(), 1, encoded.size(), file.get()) != encoded.size()) {
        return {"cannot write " + path + ": " + std::strerror(errno)};
    }
    // fclose flushes buffered data, so a full disk may show only here. release() keeps the deleter
    // from closing the file twice.
    if (std::fclose(file.release()) != 0) return {"cannot finish writing " + path + ": " + std::strerror(errno)};
    return {};
}

PngResult ReadPng(const std::string& path, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {"cannot read " + path + ": " + image.message};
    }
    // Set between the two libpng calls: it replaces the file's own format, so decoding converts to
    // RGB, and PNG_IMAGE_SIZE depends on it. A 2 x 2 image takes 12 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        return {"cannot decode " + path + ": " + image.message};
    }
    // The outputs are written only after decoding succeeds, so a failed read leaves the caller's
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

}  // namespace spectrel2::platform::png
