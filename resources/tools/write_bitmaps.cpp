// Writes the module's bitmaps as device-independent bitmap files: the
// toolbox picture (16 × 16, 4 bits per pixel, the standard 16-colour palette)
// and the three gradient strips (1 × 185, 24 bits per pixel) from the same
// control points the renderer uses. A build-time tool: write_bitmaps FOLDER.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resources/gradient_strips.hpp"

namespace {

using spectrel2::resources::GradientStrip;

// The standard 16-colour palette, 0xRRGGBB, by index.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The toolbox picture, top row first, one palette index (hex digit) a pixel:
// a small screen of spectrum bars with peaks, in a grey bezel.
constexpr std::array<const char*, 16> kToolbox = {
    "8888888888888888",
    "87777777777777f8",
    "87000000000000f8",
    "870000000b0000f8",
    "870b000002000bf8",
    "8702000b0a0002f8",
    "870a00020a000af8",
    "870a0b0a0a0b0af8",
    "870a020a0a020af8",
    "870a0a0a0a0a0af8",
    "870a0a0a0a0a0af8",
    "870a0a0a0a0a0af8",
    "8700000000000078",
    "87ffffffffffff78",
    "8877777777777788",
    "8888888888888888",
};

class Bytes {
public:
    void U8(uint32_t v) { data_.push_back(static_cast<char>(v & 0xFF)); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    const std::vector<char>& Data() const { return data_; }

private:
    std::vector<char> data_;
};

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// File header, info header and palette of a bottom-up bitmap.
Bytes Headers(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t paletteSize, uint32_t imageSize) {
    Bytes out;
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize + 4 * paletteSize;
    out.U8('B'), out.U8('M'), out.U32(offset + imageSize), out.U32(0), out.U32(offset);
    out.U32(kInfoHeaderSize), out.U32(static_cast<uint32_t>(width)), out.U32(static_cast<uint32_t>(height));
    out.U16(1), out.U16(bitsPerPixel), out.U32(0), out.U32(imageSize);
    out.U32(2835), out.U32(2835);  // 72 dots per inch
    out.U32(paletteSize), out.U32(0);
    for (uint32_t i = 0; i < paletteSize; ++i) {
        const uint32_t rgb = kPalette[i];
        out.U8(rgb), out.U8(rgb >> 8), out.U8(rgb >> 16), out.U8(0);
    }
    return out;
}

int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

Bytes Toolbox() {
    constexpr int32_t kSide = 16;
    constexpr uint32_t kRowBytes = kSide / 2;  // two pixels a byte, already a multiple of 4
    Bytes out = Headers(kSide, kSide, 4, 16, kRowBytes * kSide);
    for (int32_t row = kSide - 1; row >= 0; --row) {
        for (int32_t x = 0; x < kSide; x += 2) {
            out.U8(static_cast<uint32_t>(HexDigit(kToolbox[row][x]) << 4 | HexDigit(kToolbox[row][x + 1])));
        }
    }
    return out;
}

Bytes Strip(GradientStrip strip) {
    constexpr uint32_t kRowBytes = 4;  // one 3-byte pixel, padded to 4
    const auto pixels = spectrel2::resources::GradientStripPixels(strip);
    const auto height = static_cast<int32_t>(pixels.size());
    Bytes out = Headers(1, height, 24, 0, kRowBytes * static_cast<uint32_t>(height));
    for (int32_t row = height - 1; row >= 0; --row) {
        const uint32_t rgb = pixels[static_cast<size_t>(row)];
        out.U8(rgb), out.U8(rgb >> 8), out.U8(rgb >> 16), out.U8(0);
    }
    return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.Data().data(), static_cast<std::streamsize>(bytes.Data().size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_bitmaps FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = Write(folder + "/toolbox.bmp", Toolbox()) &&
                         Write(folder + "/fire.bmp", Strip(GradientStrip::Fire)) &&
                         Write(folder + "/glass.bmp", Strip(GradientStrip::Glass)) &&
                         Write(folder + "/kryptonite.bmp", Strip(GradientStrip::Kryptonite));
    if (!written) std::fprintf(stderr, "write_bitmaps: cannot write to %s\n", folder.c_str());
    return written ? 0 : 1;
}
