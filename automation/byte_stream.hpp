#pragma once

// The streams a saved property set is read from and written to: a host's
// stream, a stream of a compound file, or memory. A read either delivers every
// byte asked for or fails; so does a write.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <vector>

#include "platform/control_framework.hpp"

namespace spectrel2::automation {

using platform::Status;

// A stream that ends before the bytes asked for.
constexpr Status kReadFault = static_cast<Status>(0x8003001Eu);
// A stream that takes no more bytes.
constexpr Status kWriteFault = static_cast<Status>(0x8003001Du);

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `into` completely, or fails (kReadFault at the end of the stream);
    // after a failure the stream's position is unspecified.
    [[nodiscard]] virtual Status Read(std::span<std::byte> into) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    [[nodiscard]] virtual Status Write(std::span<const std::byte> bytes) = 0;
};

// Reads the bytes of a buffer that outlives it.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    Status Read(std::span<std::byte> into) override;
    size_t Remaining() const { return bytes_.size() - position_; }

private:
    std::span<const std::byte> bytes_;
    size_t position_ = 0;
};

// Appends to a byte vector it owns.
class MemorySink final : public ByteSink {
public:
    Status Write(std::span<const std::byte> bytes) override;
    const std::vector<std::byte>& Bytes() const { return bytes_; }
    std::vector<std::byte> Take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

// A standard stream: reads and writes only the bytes asked for.
class StdInputSource final : public ByteSource {
public:
    explicit StdInputSource(std::istream& in) : in_(in) {}
    Status Read(std::span<std::byte> into) override;

private:
    std::istream& in_;
};

class StdOutputSink final : public ByteSink {
public:
    explicit StdOutputSink(std::ostream& out) : out_(out) {}
    Status Write(std::span<const std::byte> bytes) override;

private:
    std::ostream& out_;
};

// Little-endian integers of 1 to 8 bytes, the byte order of every saved field.
[[nodiscard]] Status ReadLittleEndian(ByteSource& source, int bytes, uint64_t* value);
[[nodiscard]] Status WriteLittleEndian(ByteSink& sink, int bytes, uint64_t value);

}  // namespace spectrel2::automation
