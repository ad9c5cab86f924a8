#pragma once

// Which files go to libsndfile, the reader of uncompressed samples by
// position: WAV (RIFF, RIFX) and AIFF (FORM) files whose chunk sizes all fit
// inside the file. libsndfile trusts a declared size when it walks a chunk
// (a metadata list of a few bytes that claims four gigabytes keeps its open
// call busy for hours), so a file whose sizes do not add up is left to the
// streaming decoder, which reads what is there. The sample data chunk alone
// may run past the end: a recording cut short keeps its frames.

#include <cstdint>
#include <functional>
#include <span>

namespace spectrel2::app {

// Reads exactly `into.size()` bytes at `offset`; false past the end.
using ReadBytesAt = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

// A WAV or AIFF file of `fileSize` bytes whose chunks all lie inside it.
[[nodiscard]] bool HasWellFormedChunks(uint64_t fileSize, const ReadBytesAt& read);

}  // namespace spectrel2::app
