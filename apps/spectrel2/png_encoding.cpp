#include "apps/spectrel2/png_encoding.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace spectrel2::app {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterUp = 2;

// Compression settings, chosen by measuring 60 s of busy stereo music at
// 800 × 400 in every style (bench/render_command/against_showfreqs.sh renders it): the "up"
// filter on every row costs one subtraction per byte and leaves long zero
// runs where the picture does not change from row to row. Choosing a filter
// per row by the usual smallest-sum rule cost more than the compression and
// gained under 5%. Curves (flat background, thin lines, grid) pack best and
// fastest with zlib's run-length strategy: a third smaller than its fastest
// level at the same speed, where libdeflate took half as long again. Gradient
// bars leave short repeats that libdeflate's fastest level finds in 85% of
// the time of zlib's, 20% smaller; zlib's run-length packing was slower and
// larger there.
constexpr int kRunLevel = 1;  // the run-length strategy ignores the level's search settings
constexpr int kRawWindowBits = -15;  // negative: raw deflate data, the zlib wrapper written here
constexpr int kMemoryLevel = 8;
constexpr int kMatchLevel = 1;

// The zlib stream around the raw deflate data: method deflate with a 32 KiB
// window, fastest-level flag, header check; then the Adler-32 checksum of the
// uncompressed bytes, computed by libdeflate's vectorised routine, several
// times faster than zlib's own on a megabyte of filtered rows.
constexpr std::array<uint8_t, 2> kHeader{0x78, 0x01};
constexpr std::size_t kTrailerSize = 4;

// zlib's run-length packing, one stream per thread, reset for each frame
// instead of set up anew: setting up a stream allocates and clears its tables.
class RunCompressor {
public:
    RunCompressor() {
        ready_ = deflateInit2(&stream_, kRunLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_RLE) == Z_OK;
    }
    ~RunCompressor() {
        if (ready_) deflateEnd(&stream_);
    }
    RunCompressor(const RunCompressor&) = delete;
    RunCompressor& operator=(const RunCompressor&) = delete;

    // The stream of `raw`, or nothing on a failure.
    std::vector<uint8_t> Compress(std::span<const uint8_t> raw) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return {};
        // Grown once to the bound, never cleared: the stream writes it.
        const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(raw.size())) + kHeader.size() + kTrailerSize;
        if (space_.size() < bound) space_.resize(bound);
        std::copy(kHeader.begin(), kHeader.end(), space_.begin());
        stream_.next_in = const_cast<Bytef*>(raw.data());
        stream_.avail_in = static_cast<uInt>(raw.size());
        stream_.next_out = space_.data() + kHeader.size();
        stream_.avail_out = static_cast<uInt>(space_.size() - kHeader.size() - kTrailerSize);
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return {};
        const auto end = space_.begin() + static_cast<std::ptrdiff_t>(kHeader.size() + stream_.total_out);
        std::vector<uint8_t> packed(space_.begin(), end);
        AppendU32(packed, libdeflate_adler32(1, raw.data(), raw.size()));
        return packed;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
    std::vector<uint8_t> space_;
};

// libdeflate's fastest level, one compressor per thread.
class MatchCompressor {
public:
    MatchCompressor() : compressor_(libdeflate_alloc_compressor(kMatchLevel)) {}

    std::vector<uint8_t> Compress(std::span<const uint8_t> raw) {
        if (!compressor_) return {};
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), raw.size());
        if (space_.size() < bound) space_.resize(bound);
        const std::size_t size = libdeflate_zlib_compress(compressor_.get(), raw.data(), raw.size(), space_.data(), space_.size());
        if (size == 0) return {};
        return std::vector<uint8_t>(space_.begin(), space_.begin() + static_cast<std::ptrdiff_t>(size));
    }

private:
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
    std::vector<uint8_t> space_;
};

// out = row − above, byte by byte. The rows never overlap the output, and
// the inner loop of fixed length becomes vector instructions.
void SubtractRow(const uint8_t* __restrict row, const uint8_t* __restrict above, uint8_t* __restrict out,
                 std::size_t size) {
    constexpr std::size_t kLanes = 32;
    std::size_t i = 0;
    for (; i + kLanes <= size; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) out[i + k] = static_cast<uint8_t>(row[i + k] - above[i + k]);
    }
    for (; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

}  // namespace

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

std::vector<uint8_t> CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height,
                                     RowCompression compression) {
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
            SubtractRow(row, row - stride, out, stride);
        }
        out += stride;
    }
    if (compression == RowCompression::Matches) {
        thread_local MatchCompressor matches;
        return matches.Compress(raw);
    }
    thread_local RunCompressor runs;
    return runs.Compress(raw);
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

std::vector<uint8_t> StillPng(std::span<const uint8_t> rgb, int32_t width, int32_t height,
                              RowCompression compression) {
    const std::vector<uint8_t> rows = CompressRgbRows(rgb, width, height, compression);
    if (rows.empty()) return {};
    std::vector<uint8_t> out = PngStart(width, height);
    out.reserve(out.size() + rows.size() + 24);
    AppendChunk(out, "IDAT", rows);
    AppendChunk(out, "IEND", {});
    return out;
}

}  // namespace spectrel2::app
