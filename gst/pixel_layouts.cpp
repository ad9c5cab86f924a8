/*
 * Turns packed three-byte pixels into rows of a four-byte layout, or copies the rows when the
 * target is packed too. WritePixels checks the size and picks a layout functor once per picture;
 * WriteRows then steps both pointers row by row. WriteRow builds each pixel as one word, red in
 * the low byte and 0xff on top, and the functor rearranges that word just before it is stored.
 */
#include "gst/pixel_layouts.hpp"

#include <bit>
#include <cstring>

namespace spectrel2::gst {

namespace {

constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint32_t kRgbBits = 0x00ffffffu;

// Packed pixels start at any byte offset, so words go through memcpy, which needs no alignment.
uint32_t Load(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
void Store(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }

// A pixel as a little-endian word of bytes R, G, B, x, into the layout's word.
struct ToRgbx {
    uint32_t operator()(uint32_t rgbx) const { return rgbx; }
};
struct ToBgrx {
    uint32_t operator()(uint32_t rgbx) const {
        // Green and the top byte stay while red and blue swap: 0xff332211 becomes 0xff112233, in
        // memory 33 22 11 ff.
        return (rgbx & 0xff00ff00u) | ((rgbx & 0xffu) << 16) | ((rgbx >> 16) & 0xffu);
    }
};
struct ToXrgb {
    // A rotation by one byte: 0xff332211 becomes 0x332211ff, in memory ff 11 22 33.
    uint32_t operator()(uint32_t rgbx) const { return (rgbx << 8) | (rgbx >> 24); }
};

// Four pixels at a time from three words of packed bytes; the rest one by one.
template <typename Layout>
void WriteRow(const uint8_t* rgb, int32_t width, uint8_t* out, Layout layout) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, rgb += 12, out += 16) {
        // The twelve bytes fall as R0 G0 B0 R1, G1 B1 R2 G2, B2 R3 G3 B3, so the two middle pixels
        // each straddle two words.
        const uint32_t w0 = Load(rgb), w1 = Load(rgb + 4), w2 = Load(rgb + 8);
        Store(out, layout((w0 & kRgbBits) | kOpaque));
        Store(out + 4, layout((((w0 >> 24) | (w1 << 8)) & kRgbBits) | kOpaque));
        Store(out + 8, layout((((w1 >> 16) | (w2 << 16)) & kRgbBits) | kOpaque));
        Store(out + 12, layout((w2 >> 8) | kOpaque));
    }
    for (; x < width; ++x, rgb += 3, out += 4) {
        const uint32_t word = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16 | kOpaque;
        Store(out, layout(word));
    }
}

template <typename Layout>
void WriteRows(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* out, std::ptrdiff_t stride, Layout layout) {
    for (int32_t y = 0; y < height; ++y, rgb += std::ptrdiff_t{width} * 3, out += stride) WriteRow(rgb, width, out, layout);
}

}  // namespace

void WritePixels(std::span<const uint8_t> rgb, int32_t width, int32_t height, PixelLayout layout, uint8_t* out,
                 std::ptrdiff_t stride) {
    static_assert(std::endian::native == std::endian::little, "pixel words are composed little-endian");
    // The product is formed in size_t, beyond int32_t's range. A span too short for the picture
    // leaves the output untouched.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return;
    switch (layout) {
        case PixelLayout::Rgbx: WriteRows(rgb.data(), width, height, out, stride, ToRgbx{}); break;
        case PixelLayout::Bgrx: WriteRows(rgb.data(), width, height, out, stride, ToBgrx{}); break;
        case PixelLayout::Xrgb: WriteRows(rgb.data(), width, height, out, stride, ToXrgb{}); break;
        case PixelLayout::Rgb:
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(out + y * stride, rgb.data() + std::ptrdiff_t{y} * width * 3, static_cast<std::size_t>(width) * 3);
            break;
    }
}

}  // namespace spectrel2::gst
