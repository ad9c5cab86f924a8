/*
 * Allocates and fills the four buffers as one unit, keeping their lengths equal so that Size() can
 * read just one.
 */
#include "analysis/buffer_set.hpp"

#include <algorithm>
#include <new>

namespace spectrel2 {

bool BufferSet::Allocate(int32_t n) {
    // A negative n would convert to a huge size_t and throw std::length_error, which the handler
    // below does not catch.
    if (n < 0) return false;
    // All four are allocated before any is released, so a failure loses nothing.
    try {
        std::vector<float> leftAnalysis(static_cast<size_t>(n));
        std::vector<float> leftDisplay(static_cast<size_t>(n));
        std::vector<float> rightAnalysis(static_cast<size_t>(n));
        std::vector<float> rightDisplay(static_cast<size_t>(n));
        leftAnalysis_ = std::move(leftAnalysis);
        leftDisplay_ = std::move(leftDisplay);
        rightAnalysis_ = std::move(rightAnalysis);
        rightDisplay_ = std::move(rightDisplay);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void BufferSet::Reset(int32_t start, float fill) {
    // Clamped before the cast, since a negative start would otherwise become a huge index and
    // nothing would be filled.
    const size_t first = static_cast<size_t>(std::max(start, 0));
    for (std::vector<float>* buffer : {&leftAnalysis_, &leftDisplay_, &rightAnalysis_, &rightDisplay_}) {
        if (first < buffer->size()) std::fill(buffer->begin() + static_cast<std::ptrdiff_t>(first), buffer->end(), fill);
    }
}

}  // namespace spectrel2
