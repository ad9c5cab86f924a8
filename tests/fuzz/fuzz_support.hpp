#pragma once

// What every fuzz target uses: a reader that turns the fuzzer's bytes into
// values (running out of bytes gives zeros, never an error), and a check that
// aborts with its place, which libFuzzer reports as a crash with the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace spectrel2::fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return offset_ >= size_; }
    std::size_t Remaining() const { return size_ - offset_; }

    // The next sizeof(T) bytes, little-endian; zero-filled past the end.
    template <typename T>
        requires std::is_integral_v<T>
    T Take() {
        std::make_unsigned_t<T> value = 0;
        for (std::size_t i = 0; i < sizeof(T) && !Empty(); ++i) {
            value |= static_cast<std::make_unsigned_t<T>>(data_[offset_++]) << (8 * i);
        }
        return static_cast<T>(value);
    }
    // A value in [low, high] (both included), from as few bytes as it needs.
    int64_t TakeInRange(int64_t low, int64_t high) {
        const uint64_t span = static_cast<uint64_t>(high - low);
        uint64_t raw = 0;
        for (uint64_t covered = 0; covered < span && !Empty(); covered = (covered << 8) | 0xFF) {
            raw = (raw << 8) | data_[offset_++];
        }
        return low + static_cast<int64_t>(span == UINT64_MAX ? raw : raw % (span + 1));
    }
    bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }
    // Up to `count` bytes, fewer at the end of the input.
    std::span<const uint8_t> TakeBytes(std::size_t count) {
        const std::size_t n = count < Remaining() ? count : Remaining();
        const std::span<const uint8_t> bytes(data_ + offset_, n);
        offset_ += n;
        return bytes;
    }
    std::string TakeString(std::size_t maxLength) {
        const auto bytes = TakeBytes(TakeInRange(0, static_cast<int64_t>(maxLength)));
        return {bytes.begin(), bytes.end()};
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace spectrel2::fuzz

#define SPECTREL2_FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::spectrel2::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
