/*
 * Redraws a single stderr line with carriage returns, and only when the share done moves by a
 * permille, so frequent Update calls write little.
 */
#include "apps/spectrel2/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace spectrel2::app {
namespace {
constexpr int kBarWidth = 40;
constexpr int kPermille = 1000;
}  // namespace

// A total of at least 1 keeps Update's division defined when there is no work.
ProgressBar::ProgressBar(ProgressDisplay display, int64_t total)
    : shown_(display == ProgressDisplay::OnTerminal && isatty(STDERR_FILENO) == 1), total_(std::max<int64_t>(total, 1)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, int64_t frames) {
    if (!shown_) return;
    const int permille = static_cast<int>(std::clamp<int64_t>(done * kPermille / total_, 0, kPermille));
    if (permille == lastPermille_) return;
    lastPermille_ = permille;
    // Rounded down: 505 permille gives 505 * 40 / 1000 = 20 marks.
    const int filled = permille * kBarWidth / kPermille;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %lld frames", bar.c_str(), permille / 10, static_cast<long long>(frames));
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%*s\r", kBarWidth + 30, "");
    std::fflush(stderr);
    // Outside 0 to 1000, so the next Update draws even at an unchanged permille.
    lastPermille_ = -1;
}

void ProgressBar::Finish() {
    Clear();
    shown_ = false;
}

}  // namespace spectrel2::app
