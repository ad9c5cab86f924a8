#include "apps/spectrel2/png_encoding.hpp"

#include <zlib.h>

#include <array>
#include <memory>

namespace spectrel2::app {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterUp = 2;

// Compression settings, chosen by measuring frames of every style at
// 800 × 400 (bench/render_command/encoding_settings): the "up" filter on every
// row costs one subtraction per byte and leaves the long zero runs of the
// control's pictures (flat background, vertical bars, horizontal grid lines),
// which zlib's run-length strategy packs at the speed of its fastest level
// and, in most styles, smaller. Choosing a filter per row by the usual
// smallest-sum rule cost more than the compression and gained under 5%;
// libdeflate's fastest level was slower on these pictures.
constexpr int kLevel = 1;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr int kStrategy = Z_RLE;

// One deflate stream per thread, reset for each frame instead of set up
// anew: setting up a stream allocates and clears its tables.
class RowCompressor {
public:
    RowCompressor() { ready_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, kStrategy) == Z_OK; }
    ~RowCompressor() {
        if (ready_) deflateEnd(&stream_);
    }
    RowCompressor(const RowCompressor&) = delete;
    RowCompressor& operator=(const RowCompressor&) = delete;

    bool Compress(std::span<const uint8_t> raw, std::vector<uint8_t>& packed) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
        packed.resize(deflateBound(&stream_, static_cast<uLong>(raw.size())));
        stream_.next_in = const_cast<Bytef*>(raw.data());
        stream_.avail_in = static_cast<uInt>(raw.size());
        stream_.next_out = packed.data();
        stream_.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        packed.resize(stream_.total_out);
        return true;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

std::vector<uint8_t> CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height) {
    const auto stride = static_cast<std::size_t>(width) * kRgbBytesPerPixel;
    const auto rows = static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || rgb.size() != stride * rows) return {};
    // The filtered rows of the previous frame on this thread keep their
    // storage: no allocation per frame.
    thread_local std::vector<uint8_t> raw;
    raw.resize((stride + 1) * rows);
    uint8_t* out = raw.data();
    for (std::size_t y = 0; y < rows; ++y) {
        const uint8_t* row = rgb.data() + y * stride;
        *out++ = kFilterUp;
        if (y == 0) {
            // Above the first row lies zero: "up" leaves it as it is.
            std::copy(row, row + stride, out);
        } else {
            const uint8_t* above = row - stride;
            for (std::size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
        }
        out += stride;
    }
    thread_local RowCompressor compressor;
    std::vector<uint8_t> packed;
    if (!compressor.Compress(raw, packed)) return {};
    return packed;
}

void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    AppendU32(out, static_cast<uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data.
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    AppendU32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> PngStart(int32_t width, int32_t height) {
    std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
    std::vector<uint8_t> header;
    AppendU32(header, static_cast<uint32_t>(width));
    AppendU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});  // deflate, adaptive filters, no interlace
    AppendChunk(out, "IHDR", header);
    return out;
}

std::vector<uint8_t> StillPng(std::span<const uint8_t> rgb, int32_t width, int32_t height) {
    const std::vector<uint8_t> rows = CompressRgbRows(rgb, width, height);
    if (rows.empty()) return {};
    std::vector<uint8_t> out = PngStart(width, height);
    out.reserve(out.size() + rows.size() + 24);
    AppendChunk(out, "IDAT", rows);
    AppendChunk(out, "IEND", {});
    return out;
}

}  // namespace spectrel2::app
