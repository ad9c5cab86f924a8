#include "apps/spectrel2/pcm_layout.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace spectrel2::app {
namespace {

enum class ByteOrder : uint8_t { Little, Big };

struct Container {
    std::string_view magic;
    ByteOrder order;
    std::array<std::string_view, 2> forms;  // what the file header names
    std::string_view samples;               // the chunk of sample data
};

constexpr std::array kContainers{
    Container{"RIFF", ByteOrder::Little, {"WAVE", "WAVE"}, "data"},
    Container{"RIFX", ByteOrder::Big, {"WAVE", "WAVE"}, "data"},
    Container{"FORM", ByteOrder::Big, {"AIFF", "AIFC"}, "SSND"},
};
// The lists of text and labels that a WAV file may carry; every other kind
// of list has a layout of its own.
constexpr std::array<std::string_view, 2> kListKinds{"INFO", "adtl"};

constexpr uint64_t kFileHeaderBytes = 12;  // magic, size, form
constexpr uint64_t kChunkHeaderBytes = 8;  // identifier, size
constexpr uint64_t kListKindBytes = 4;
// Far more chunks than any real file has; a file of nothing but empty chunks
// is not worth walking.
constexpr int kMostChunks = 4096;

template <std::size_t N>
std::string_view Text(const std::array<uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

// Walks the chunks of one file, counting them all, nested ones too.
class LayoutCheck {
public:
    LayoutCheck(const ReadBytesAt& read, ByteOrder order) : read_(read), order_(order) {}

    // The chunks from `offset` to `end` each lie inside that stretch; a
    // remainder too short for a chunk header is no chunk either. The sample
    // data alone (when `samples` names it) may run past `end`, and ends the walk.
    bool ChunksFit(uint64_t offset, uint64_t end, std::string_view samples) {
        while (offset < end) {
            std::array<uint8_t, kChunkHeaderBytes> header{};
            if (++chunks_ > kMostChunks || end - offset < kChunkHeaderBytes || !read_(offset, header)) return false;
            const std::string_view id = Text(header).substr(0, 4);
            const uint32_t size = Number(std::span(header).subspan<4, 4>());
            const uint64_t contentEnd = offset + kChunkHeaderBytes + size;
            if (!samples.empty() && id == samples && contentEnd > end) return true;
            if (contentEnd > end) return false;
            if (id == "LIST" && !ListFits(offset + kChunkHeaderBytes, size)) return false;
            offset = contentEnd + (size & 1);  // chunks start on even offsets
        }
        return true;
    }

private:
    bool ListFits(uint64_t offset, uint64_t size) {
        std::array<uint8_t, kListKindBytes> kind{};
        if (size < kListKindBytes || !read_(offset, kind)) return false;
        if (std::find(kListKinds.begin(), kListKinds.end(), Text(kind)) == kListKinds.end()) return false;
        return ChunksFit(offset + kListKindBytes, offset + size, {});
    }

    uint32_t Number(std::span<const uint8_t, 4> b) const {
        if (order_ == ByteOrder::Little) {
            return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        }
        return uint32_t{b[3]} | uint32_t{b[2]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[0]} << 24;
    }

    const ReadBytesAt& read_;
    ByteOrder order_;
    int chunks_ = 0;
};

}  // namespace

bool HasWellFormedChunks(uint64_t fileSize, const ReadBytesAt& read) {
    std::array<uint8_t, kFileHeaderBytes> header{};
    if (fileSize < kFileHeaderBytes || !read(0, header)) return false;
    const std::string_view text = Text(header);
    for (const Container& container : kContainers) {
        if (text.substr(0, 4) != container.magic) continue;
        const std::string_view form = text.substr(8, 4);
        if (form != container.forms[0] && form != container.forms[1]) return false;
        return LayoutCheck(read, container.order).ChunksFit(kFileHeaderBytes, fileSize, container.samples);
    }
    return false;
}

}  // namespace spectrel2::app
