#pragma once

// The control's four sample and level arrays of exactly N floats each: the
// left and right analysis buffers (samples, then transform coefficients and
// levels) and the left and right display buffers (the levels on screen).

#include <cstdint>
#include <span>
#include <vector>

namespace spectrel2 {

class BufferSet {
public:
    int32_t Size() const { return static_cast<int32_t>(leftAnalysis_.size()); }

    // Replaces the four arrays with new ones of n floats, content unspecified
    // until the caller resets them. On allocation failure the previous arrays
    // and their size stay as they were and false is returned.
    [[nodiscard]] bool Allocate(int32_t n);

    // Writes `fill` into entries start..N-1 of all four arrays; nothing when
    // start >= N. A negative start counts as 0.
    void Reset(int32_t start, float fill);

    std::span<float> LeftAnalysis() { return leftAnalysis_; }
    std::span<float> RightAnalysis() { return rightAnalysis_; }
    std::span<float> LeftDisplay() { return leftDisplay_; }
    std::span<float> RightDisplay() { return rightDisplay_; }
    std::span<const float> LeftAnalysis() const { return leftAnalysis_; }
    std::span<const float> RightAnalysis() const { return rightAnalysis_; }
    std::span<const float> LeftDisplay() const { return leftDisplay_; }
    std::span<const float> RightDisplay() const { return rightDisplay_; }

private:
    std::vector<float> leftAnalysis_;
    std::vector<float> leftDisplay_;
    std::vector<float> rightAnalysis_;
    std::vector<float> rightDisplay_;
};

}  // namespace spectrel2
