#include "apps/spectrel2/frame_output.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/png/png_file.hpp"

namespace spectrel2::app {
namespace {
// A frame is shown for at least this long, so no frame is ever skipped.
constexpr int64_t kMinDelayMs = 1;
}  // namespace

FrameOutput::FrameOutput(const std::string& sequenceDir, const std::string& apngPath, int32_t width,
                         int32_t height)
    : sequenceDir_(sequenceDir) {
    if (!sequenceDir_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(sequenceDir_, error);
        if (error) {
            error_ = "'" + sequenceDir_ + "': cannot create the folder: " + error.message();
            return;
        }
    }
    if (!apngPath.empty()) {
        apng_ = std::make_unique<ApngWriter>(apngPath, width, height);
        if (!apng_->Error().empty()) error_ = apng_->Error();
    }
}

std::string FrameOutput::SequenceFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
}

bool FrameOutput::Add(const Frame& frame, int64_t atMs) {
    if (!error_.empty()) return false;
    if (!sequenceDir_.empty()) {
        const std::string path = (std::filesystem::path(sequenceDir_) / SequenceFileName(frames_)).string();
        still_.resize(frame.rgb.size() / 3);
        for (std::size_t i = 0; i < still_.size(); ++i) {
            still_[i] = (uint32_t{frame.rgb[3 * i]} << 16) | (uint32_t{frame.rgb[3 * i + 1]} << 8) | frame.rgb[3 * i + 2];
        }
        if (const auto written = platform::png::WritePng(path, frame.width, frame.height, still_); !written) {
            error_ = written.error;
            return false;
        }
    }
    ++frames_;
    if (!apng_) return true;
    if (held_ && !FlushHeld(atMs)) return false;
    held_ = frame;
    heldAtMs_ = atMs;
    return true;
}

bool FrameOutput::FlushHeld(int64_t untilMs) {
    const int64_t delay = std::max(untilMs - heldAtMs_, kMinDelayMs);
    if (!apng_->AddFrame(held_->rgb, static_cast<uint32_t>(std::min<int64_t>(delay, UINT32_MAX)))) {
        error_ = apng_->Error();
        return false;
    }
    held_.reset();
    return true;
}

bool FrameOutput::Finish(int64_t endMs) {
    if (!error_.empty()) return false;
    if (!apng_) return true;
    if (held_ && !FlushHeld(endMs)) return false;
    if (!apng_->Finish()) {
        error_ = apng_->Error();
        return false;
    }
    return true;
}

}  // namespace spectrel2::app
