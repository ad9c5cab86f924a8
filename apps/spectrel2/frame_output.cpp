#include "apps/spectrel2/frame_output.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <variant>


namespace spectrel2::app {
namespace {
// Pieces in flight per worker: enough to keep every worker busy while the
// ordered finishing steps wait for the slowest, few enough to bound memory.
constexpr std::size_t kDepthPerWorker = 3;

// Encodes and writes one frame file; the error, if any.
std::string WriteStill(const Frame& frame, const std::string& path, RowCompression compression) {
    const std::vector<uint8_t> png = StillPng(frame.rgb, frame.width, frame.height, compression);
    if (png.empty()) return "'" + path + "': compression failed";
    auto created = OutputFile::Create(path);
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    OutputFile& file = std::get<OutputFile>(created);
    if (!file.Write(png) || !file.Commit()) return file.Error();
    return {};
}
}  // namespace

FrameOutput::FrameOutput(const OutputTargets& targets, int32_t width, int32_t height, WorkerPool& pool,
                         RowCompression compression, AudioSource* audio, double fps)
    : sequenceDir_(targets.sequenceDir),
      compression_(compression),
      pipeline_(pool, kDepthPerWorker * static_cast<std::size_t>(std::max(pool.Threads(), 1))) {
    if (!sequenceDir_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(sequenceDir_, error);
        if (error) {
            error_ = "'" + sequenceDir_ + "': cannot create the folder: " + error.message();
            return;
        }
    }
    if (!targets.apngPath.empty()) {
        apng_ = std::make_unique<ApngWriter>(targets.apngPath, width, height);
        if (!apng_->Error().empty()) Note(apng_->Error());
    }
    if (!targets.videoPath.empty() && audio) {
        video_ = std::make_unique<VideoWriter>(targets.videoPath, width, height, fps, *audio);
        Note(video_->Error());
    }
}

FrameOutput::~FrameOutput() = default;

void FrameOutput::Note(const std::string& error) {
    if (error_.empty() && !error.empty()) error_ = error;
}

bool FrameOutput::Add(Frame frame, int64_t atMs) {
    if (!error_.empty()) return false;
    const auto shared = std::make_shared<const Frame>(std::move(frame));
    if (!sequenceDir_.empty()) AddToSequence(shared);
    ++frames_;
    if (apng_) AddToAnimation(shared, atMs);
    if (video_) AddToVideo(shared, atMs);
    return error_.empty();
}

void FrameOutput::AddToVideo(const SharedFrame& frame, int64_t atMs) {
    auto picture = std::make_shared<VideoPicturePtr>();
    pipeline_.Submit([this, frame, picture] { *picture = video_->Convert(*frame); },
                     [this, picture, atMs] {
                         if (error_.empty() && !video_->AddPicture(std::move(*picture), atMs)) Note(video_->Error());
                     });
}

void FrameOutput::AddToSequence(const SharedFrame& frame) {
    const std::string path = (std::filesystem::path(sequenceDir_) / SequenceFileName(frames_)).string();
    auto error = std::make_shared<std::string>();
    pipeline_.Submit([frame, path, error, compression = compression_] { *error = WriteStill(*frame, path, compression); },
                     [this, error] { Note(*error); });
}

void FrameOutput::AddToAnimation(const SharedFrame& frame, int64_t atMs) {
    if (run_ && run_->rgb == frame->rgb) return;  // the picture stands a little longer
    if (run_) FlushRun(atMs);
    run_ = frame;
    runStartMs_ = atMs;
}

void FrameOutput::FlushRun(int64_t untilMs) {
    // A frame is shown for at least 1 ms, so none is ever skipped.
    int64_t remainingMs = std::max<int64_t>(untilMs - runStartMs_, 1);
    auto rows = std::make_shared<std::vector<uint8_t>>();
    const SharedFrame frame = std::move(run_);
    pipeline_.Submit(
        [frame, rows, compression = compression_] {
            *rows = CompressRgbRows(frame->rgb, frame->width, frame->height, compression);
        },
                     [this, rows, remainingMs]() mutable {
                         // A picture shown longer than one frame's delay can say
                         // becomes several frames of the same rows.
                         while (remainingMs > 0 && error_.empty()) {
                             const auto delay = static_cast<uint32_t>(std::min<int64_t>(remainingMs, ApngWriter::kMaxDelayMs));
                             if (!apng_->AddFrame(*rows, delay)) Note(apng_->Error());
                             remainingMs -= delay;
                         }
                     });
}

bool FrameOutput::Finish(int64_t endMs) {
    if (error_.empty() && apng_ && run_) FlushRun(endMs);
    pipeline_.Drain();
    if (error_.empty() && apng_ && !apng_->Finish()) Note(apng_->Error());
    if (error_.empty() && video_ && !video_->Finish(endMs)) Note(video_->Error());
    return error_.empty();
}

}  // namespace spectrel2::app
