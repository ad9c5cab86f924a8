/*
 * Moves blocks of bytes to and from memory or standard streams, and builds fixed-width
 * little-endian integers on top of that. The integer helpers issue one Read or Write per field, so
 * they work with any source or sink and pass its status through unchanged.
 */
#include "automation/byte_stream.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace spectrel2::automation {

namespace {
constexpr int kMaxFieldBytes = 8;
}

Status MemorySource::Read(std::span<std::byte> into) {
    if (into.size() > Remaining()) {
        // Nothing is copied on a short read, and moving to the end makes every later non-empty
        // read fail too.
        position_ = bytes_.size();
        return kReadFault;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), into.size(), into.begin());
    position_ += into.size();
    return platform::kOk;
}

Status MemorySink::Write(std::span<const std::byte> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return platform::kOk;
}

Status StdInputSource::Read(std::span<std::byte> into) {
    in_.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    return in_.gcount() == static_cast<std::streamsize>(into.size()) ? platform::kOk : kReadFault;
}

Status StdOutputSink::Write(std::span<const std::byte> bytes) {
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out_ ? platform::kOk : kWriteFault;
}

// Leaves *value untouched when the read fails.
Status ReadLittleEndian(ByteSource& source, int bytes, uint64_t* value) {
    assert(bytes >= 1 && bytes <= kMaxFieldBytes);
    std::array<std::byte, kMaxFieldBytes> buffer{};
    const Status status = source.Read(std::span(buffer).first(static_cast<size_t>(bytes)));
    if (status != platform::kOk) return status;
    uint64_t result = 0;
    // Starts at the last byte, the most significant one: 00 07 00 00 gives 0, 0, 7, then 0x700.
    for (int i = bytes - 1; i >= 0; --i) result = result << 8 | std::to_integer<uint64_t>(buffer[size_t(i)]);
    *value = result;
    return platform::kOk;
}

Status WriteLittleEndian(ByteSink& sink, int bytes, uint64_t value) {
    assert(bytes >= 1 && bytes <= kMaxFieldBytes);
    std::array<std::byte, kMaxFieldBytes> buffer{};
    // The product 8 * i binds before the shift, and the shift before the mask, so byte 1 of 0x700
    // is 0x07.
    for (int i = 0; i < bytes; ++i) buffer[size_t(i)] = std::byte(value >> 8 * i & 0xFF);
    return sink.Write(std::span(buffer).first(static_cast<size_t>(bytes)));
}

}  // namespace spectrel2::automation
