#include "apps/spectrel2/apng_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace spectrel2::app {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint32_t kMillisecondsPerSecond = 1000;
// Delays are 16-bit numerators: merging stops short of that.
constexpr uint32_t kMaxDelayMs = 60000;
constexpr int kCompressionLevel = 6;

enum class Filter : uint8_t { None = 0, Sub = 1, Up = 2 };

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint8_t Filtered(Filter filter, std::span<const uint8_t> row, std::span<const uint8_t> above, std::size_t i) {
    constexpr std::size_t kBytesPerPixel = 3;
    switch (filter) {
    case Filter::None:
        return row[i];
    case Filter::Sub:
        return static_cast<uint8_t>(row[i] - (i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0));
    case Filter::Up:
        return static_cast<uint8_t>(row[i] - (above.empty() ? 0 : above[i]));
    }
    return row[i];
}

bool PutChunk(std::FILE* file, const char type[4], std::span<const uint8_t> data) {
    std::vector<uint8_t> chunk;
    chunk.reserve(data.size() + 12);
    PutU32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers the type and the data.
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    PutU32(chunk, static_cast<uint32_t>(crc));
    return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
}

std::vector<uint8_t> Header(int32_t width, int32_t height) {
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});  // deflate, adaptive filters, no interlace
    return header;
}

bool PutSignature(std::FILE* file) { return std::fwrite(kSignature.data(), 1, kSignature.size(), file) == kSignature.size(); }

}  // namespace

std::vector<uint8_t> CompressRgbRows(std::span<const uint8_t> rgb, int32_t width, int32_t height) {
    const auto stride = static_cast<std::size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const auto row = rgb.subspan(static_cast<std::size_t>(y) * stride, stride);
        const auto above = y == 0 ? std::span<const uint8_t>{} : rgb.subspan((static_cast<std::size_t>(y) - 1) * stride, stride);
        Filter best = Filter::None;
        uint64_t bestCost = UINT64_MAX;
        for (Filter f : {Filter::None, Filter::Sub, Filter::Up}) {
            uint64_t cost = 0;
            for (std::size_t i = 0; i < stride; ++i) cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(Filtered(f, row, above, i))));
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
            }
        }
        raw.push_back(static_cast<uint8_t>(best));
        for (std::size_t i = 0; i < stride; ++i) raw.push_back(Filtered(best, row, above, i));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), kCompressionLevel) != Z_OK) return {};
    packed.resize(size);
    return packed;
}

ApngWriter::ApngWriter(const std::string& path, int32_t width, int32_t height)
    : file_(std::fopen(path.c_str(), "wb")), path_(path), width_(width), height_(height) {
    if (!file_) {
        Fail(std::string("cannot create: ") + std::strerror(errno));
        return;
    }
    if (!PutSignature(file_.get())) {
        Fail(std::string("cannot write: ") + std::strerror(errno));
        return;
    }
    if (!WriteChunk("IHDR", Header(width, height))) return;
    actlOffset_ = std::ftell(file_.get());
    std::vector<uint8_t> control;
    PutU32(control, 0);  // frames: patched by Finish
    PutU32(control, 0);  // plays: for ever
    WriteChunk("acTL", control);
}

ApngWriter::~ApngWriter() {
    if (!finished_) Finish();
}

bool ApngWriter::Fail(const std::string& what) {
    if (error_.empty()) error_ = "'" + path_ + "': " + what;
    return false;
}

bool ApngWriter::WriteChunk(const char type[4], std::span<const uint8_t> data) {
    if (!error_.empty()) return false;
    if (!PutChunk(file_.get(), type, data)) return Fail(std::string("cannot write: ") + std::strerror(errno));
    return true;
}

bool ApngWriter::AddFrame(std::span<const uint8_t> rgb, uint32_t delayMs) {
    if (!error_.empty() || finished_) return false;
    delayMs = std::min(delayMs, kMaxDelayMs);
    if (rgb.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
        return Fail("frame of the wrong size");
    }
    if (hasPending_ && pendingDelayMs_ + delayMs <= kMaxDelayMs && std::equal(rgb.begin(), rgb.end(), pending_.begin())) {
        pendingDelayMs_ += delayMs;
        return true;
    }
    if (hasPending_ && !FlushPending()) return false;
    pending_.assign(rgb.begin(), rgb.end());
    pendingDelayMs_ = delayMs;
    hasPending_ = true;
    return true;
}

bool ApngWriter::FlushPending() {
    std::vector<uint8_t> control;
    PutU32(control, sequence_++);
    PutU32(control, static_cast<uint32_t>(width_));
    PutU32(control, static_cast<uint32_t>(height_));
    PutU32(control, 0);  // x offset
    PutU32(control, 0);  // y offset
    PutU16(control, static_cast<uint16_t>(pendingDelayMs_));
    PutU16(control, static_cast<uint16_t>(kMillisecondsPerSecond));
    control.push_back(0);  // dispose: none
    control.push_back(0);  // blend: source
    if (!WriteChunk("fcTL", control)) return false;

    std::vector<uint8_t> rows = CompressRgbRows(pending_, width_, height_);
    if (rows.empty()) return Fail("compression failed");
    if (framesWritten_ == 0) {
        if (!WriteChunk("IDAT", rows)) return false;
    } else {
        std::vector<uint8_t> data;
        data.reserve(rows.size() + 4);
        PutU32(data, sequence_++);
        data.insert(data.end(), rows.begin(), rows.end());
        if (!WriteChunk("fdAT", data)) return false;
    }
    ++framesWritten_;
    hasPending_ = false;
    return true;
}

bool ApngWriter::Finish() {
    if (finished_) return error_.empty();
    finished_ = true;
    if (!error_.empty()) return false;
    if (hasPending_ && !FlushPending()) return false;
    if (framesWritten_ == 0) return Fail("no frames");
    if (!WriteChunk("IEND", {})) return false;
    if (std::fseek(file_.get(), actlOffset_, SEEK_SET) != 0) return Fail("cannot seek to patch the frame count");
    std::vector<uint8_t> control;
    PutU32(control, framesWritten_);
    PutU32(control, 0);
    if (!WriteChunk("acTL", control)) return false;
    if (std::fflush(file_.get()) != 0) return Fail(std::string("cannot write: ") + std::strerror(errno));
    return true;
}

}  // namespace spectrel2::app

