#include "apps/png/png_encoding.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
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
// larger there. Measured again with the Paeth filter and zlib's smaller
// windows and tables (bench/render_command/frame_encoding_bench.cpp): Paeth
// packed bars 10% larger than "up" at no gain in time, and no zlib setting
// came near libdeflate on bars. What does shrink the work is packing less:
// an animation frame holds only the rectangle that changed.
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

    // The stream of `raw` into `out`; false on a failure.
    bool Compress(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
        // Grown once to the bound, never cleared: the stream writes it, and
        // only what it wrote is copied out.
        const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(raw.size())) + kHeader.size() + kTrailerSize;
        if (space_.size() < bound) space_.resize(bound);
        std::copy(kHeader.begin(), kHeader.end(), space_.begin());
        stream_.next_in = const_cast<Bytef*>(raw.data());
        stream_.avail_in = static_cast<uInt>(raw.size());
        stream_.next_out = space_.data() + kHeader.size();
        stream_.avail_out = static_cast<uInt>(space_.size() - kHeader.size() - kTrailerSize);
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        const auto end = space_.begin() + static_cast<std::ptrdiff_t>(kHeader.size() + stream_.total_out);
        out.assign(space_.begin(), end);
        AppendU32(out, libdeflate_adler32(1, raw.data(), raw.size()));
        return true;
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

    bool Compress(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
        if (!compressor_) return false;
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), raw.size());
        if (space_.size() < bound) space_.resize(bound);
        const std::size_t size = libdeflate_zlib_compress(compressor_.get(), raw.data(), raw.size(), space_.data(), space_.size());
        if (size == 0) return false;
        out.assign(space_.begin(), space_.begin() + static_cast<std::ptrdiff_t>(size));
        return true;
    }

private:
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
    std::vector<uint8_t> space_;
};

// Where two byte ranges of one size first and last differ; nothing when they
// are equal. Blocks are compared with memcmp, which is vectorised, and only
// the block holding the difference byte by byte.
std::optional<std::size_t> FirstDifference(const uint8_t* a, const uint8_t* b, std::size_t size) {
    constexpr std::size_t kBlock = 64;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = std::min(kBlock, size - at);
        if (std::memcmp(a + at, b + at, n) != 0) {
            while (a[at] == b[at]) ++at;
            return at;
        }
        at += n;
    }
    return std::nullopt;
}

std::optional<std::size_t> LastDifference(const uint8_t* a, const uint8_t* b, std::size_t size) {
    constexpr std::size_t kBlock = 64;
    std::size_t end = size;
    while (end > 0) {
        const std::size_t n = std::min(kBlock, end);
        if (std::memcmp(a + end - n, b + end - n, n) != 0) {
            while (a[end - 1] == b[end - 1]) --end;
            return end - 1;
        }
        end -= n;
    }
    return std::nullopt;
}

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

std::optional<Region> ChangedRegion(std::span<const uint8_t> before, std::span<const uint8_t> after, int32_t width,
                                    int32_t height) {
    const auto stride = static_cast<std::size_t>(width) * kRgbBytesPerPixel;
    const auto rows = static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0) return std::nullopt;
    // An image of another size has nothing in common with this one.
    if (before.size() != stride * rows || after.size() != stride * rows) return Region{0, 0, width, height};
    auto row = [&](std::span<const uint8_t> image, std::size_t y) { return image.data() + y * stride; };
    std::size_t top = 0;
    while (top < rows && std::memcmp(row(before, top), row(after, top), stride) == 0) ++top;
    if (top == rows) return std::nullopt;
    std::size_t bottom = rows - 1;
    while (std::memcmp(row(before, bottom), row(after, bottom), stride) == 0) --bottom;
    // Columns: each row between only needs looking at left of the leftmost
    // difference so far and right of the rightmost.
    std::size_t left = stride, right = 0;
    for (std::size_t y = top; y <= bottom; ++y) {
        if (const auto first = FirstDifference(row(before, y), row(after, y), left)) left = *first;
        if (right + 1 < stride) {
            const std::size_t from = std::max(left, right + 1);
            if (const auto last = LastDifference(row(before, y) + from, row(after, y) + from, stride - from)) {
                right = from + *last;
            }
        }
        right = std::max(right, left);
    }
    const auto x = static_cast<int32_t>(left / kRgbBytesPerPixel);
    return Region{x, static_cast<int32_t>(top), static_cast<int32_t>(right / kRgbBytesPerPixel) - x + 1,
                  static_cast<int32_t>(bottom - top + 1)};
}

bool CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height, Region region,
                     RowCompression compression, std::vector<uint8_t>& out) {
    const auto stride = static_cast<std::size_t>(width) * kRgbBytesPerPixel;
    if (width <= 0 || height <= 0 || rgb.size() != stride * static_cast<std::size_t>(height)) return false;
    if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 || region.x > width - region.width ||
        region.y > height - region.height) {
        return false;
    }
    const auto size = static_cast<std::size_t>(region.width) * kRgbBytesPerPixel;
    const auto rows = static_cast<std::size_t>(region.height);
    // The filtered rows of the previous frame on this thread keep their
    // storage: no allocation per frame.
    thread_local std::vector<uint8_t> raw;
    raw.resize((size + 1) * rows);
    uint8_t* filtered = raw.data();
    const uint8_t* first = rgb.data() + static_cast<std::size_t>(region.y) * stride +
                           static_cast<std::size_t>(region.x) * kRgbBytesPerPixel;
    for (std::size_t y = 0; y < rows; ++y) {
        const uint8_t* row = first + y * stride;
        *filtered++ = kFilterUp;
        if (y == 0) {
            // Above the picture's first row lies zero: "up" leaves it as it is.
            std::copy(row, row + size, filtered);
        } else {
            SubtractRow(row, row - stride, filtered, size);
        }
        filtered += size;
    }
    if (compression == RowCompression::Matches) {
        thread_local MatchCompressor matches;
        return matches.Compress(raw, out);
    }
    thread_local RunCompressor runs;
    return runs.Compress(raw, out);
}

void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    AppendU32(out, static_cast<uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data; libdeflate's is the
    // vectorised one.
    AppendU32(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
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

bool StillPng(std::span<const uint8_t> rgb, int32_t width, int32_t height, RowCompression compression,
              std::vector<uint8_t>& out) {
    thread_local std::vector<uint8_t> rows;
    if (!CompressRgbRows(rgb, width, height, {0, 0, width, height}, compression, rows)) return false;
    const std::vector<uint8_t> start = PngStart(width, height);
    out.assign(start.begin(), start.end());
    constexpr std::size_t kTwoChunkFramings = 24;
    out.reserve(out.size() + rows.size() + kTwoChunkFramings);
    AppendChunk(out, "IDAT", rows);
    AppendChunk(out, "IEND", {});
    return true;
}

}  // namespace spectrel2::app
