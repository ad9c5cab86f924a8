#pragma once

// The whole content of a platform stream, for comparing with our bytes.

#include <objidl.h>

#include <cstddef>
#include <vector>

namespace spectrel2::windows {

inline std::vector<std::byte> StreamBytes(IStream& stream) {
    STATSTG stat{};
    stream.Stat(&stat, STATFLAG_NONAME);
    std::vector<std::byte> bytes(size_t(stat.cbSize.QuadPart));
    const LARGE_INTEGER start{};
    stream.Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    stream.Read(bytes.data(), ULONG(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

inline void Rewind(IStream& stream) {
    const LARGE_INTEGER start{};
    stream.Seek(start, STREAM_SEEK_SET, nullptr);
}

}  // namespace spectrel2::windows
