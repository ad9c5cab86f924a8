#pragma once

// A one-line progress bar on stderr, redrawn in place; silent unless stderr is
// a terminal.

#include <cstdint>

namespace spectrel2::app {

enum class ProgressDisplay : uint8_t { Off, OnTerminal };

class ProgressBar {
public:
    ProgressBar(ProgressDisplay display, int64_t total);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    void Update(int64_t done, int64_t frames);
    // Clears the bar's line for a message; the next update draws it again.
    void Clear();
    // Clears the bar's line for good.
    void Finish();

private:
    bool shown_;
    int64_t total_;
    int lastPermille_ = -1;
};

}  // namespace spectrel2::app
