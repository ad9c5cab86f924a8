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
// And no more frames in flight than fill this, but for the fewest that
// keep the composing and the encoding side by side: large frames on many
// cores would take gigabytes.
constexpr std::size_t kFramesInFlightBytes = std::size_t{64} << 20;
constexpr std::size_t kFewestInFlight = 2;

std::size_t FramesInFlight(int32_t width, int32_t height, int workers) {
    const std::size_t frameBytes = static_cast<std::size_t>(std::max(width, 1)) * static_cast<std::size_t>(std::max(height, 1)) * 3;
    const std::size_t byMemory = std::max(kFramesInFlightBytes / frameBytes, kFewestInFlight);
    return std::min(kDepthPerWorker * static_cast<std::size_t>(std::max(workers, 1)), byMemory);
}

// Encodes and writes one frame file; the error, if any.
std::string WriteStill(const Frame& frame, const std::string& path, RowCompression compression) {
    // The file of the previous frame on this thread keeps its storage.
    thread_local std::vector<uint8_t> png;
    if (!StillPng(frame.rgb, frame.width, frame.height, compression, png)) return "'" + path + "': compression failed";
    auto created = OutputFile::Create(path);
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    OutputFile& file = std::get<OutputFile>(created);
    if (!file.Write(png) || !file.Commit()) return file.Error();
    return {};
}
}  // namespace

std::vector<uint8_t> FrameOutput::RowBuffers::Take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

void FrameOutput::RowBuffers::Give(std::vector<uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
}

FrameOutput::FrameOutput(const OutputTargets& targets, int32_t width, int32_t height, WorkerPool& pool,
                         RowCompression compression, AudioSource* audio, double fps)
    : sequenceDir_(targets.sequenceDir),
      compression_(compression),
      pipeline_(pool, FramesInFlight(width, height, pool.Threads())) {
    if (!sequenceDir_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(sequenceDir_, error);
        if (error) {
            Note("'" + sequenceDir_ + "': cannot create the folder: " + error.message());
            return;
        }
    }
    if (!targets.apngPath.empty()) {
        apng_ = std::make_unique<ApngWriter>(targets.apngPath, width, height);
        if (!apng_->Error().empty()) Note(apng_->Error());
    }
    if (!targets.videoPath.empty() && audio) {
        video_ = std::make_unique<VideoWriter>(targets.videoPath, width, height, fps, *audio, pool);
        Note(video_->Error());
    }
}

FrameOutput::~FrameOutput() = default;

void FrameOutput::Note(const std::string& error) {
    if (error.empty()) return;
    std::lock_guard lock(errorMutex_);
    if (error_.empty()) error_ = error;
    failed_ = true;
}

std::string FrameOutput::Error() const {
    std::lock_guard lock(errorMutex_);
    return error_;
}

bool FrameOutput::Add(Frame frame, int64_t atMs) {
    if (failed_) return false;
    const auto shared = std::make_shared<const Frame>(std::move(frame));
    if (!sequenceDir_.empty()) AddToSequence(shared);
    ++frames_;
    if (apng_) AddToAnimation(shared, atMs);
    if (video_) AddToVideo(shared, atMs);
    return !failed_;
}

void FrameOutput::AddToVideo(const SharedFrame& frame, int64_t atMs) {
    auto picture = std::make_shared<VideoPicturePtr>();
    pipeline_.Submit([this, frame, picture] { *picture = video_->Convert(*frame); },
                     [this, picture, atMs] {
                         if (!failed_ && !video_->AddPicture(std::move(*picture), atMs)) Note(video_->Error());
                     });
}

void FrameOutput::AddToSequence(const SharedFrame& frame) {
    const std::string path = (std::filesystem::path(sequenceDir_) / SequenceFileName(frames_)).string();
    auto error = std::make_shared<std::string>();
    pipeline_.Submit([frame, path, error, compression = compression_] { *error = WriteStill(*frame, path, compression); },
                     [this, error] { Note(*error); });
}

void FrameOutput::AddToAnimation(const SharedFrame& frame, int64_t atMs) {
    // The comparison with the frame before is the worker's too; the frame
    // before stays alive until then.
    auto change = std::make_shared<Change>();
    pipeline_.Submit(
        [this, frame, before = previous_, change, compression = compression_] {
            change->region = before ? ChangedRegion(before->rgb, frame->rgb, frame->width, frame->height)
                                    : Region{0, 0, frame->width, frame->height};
            if (!change->region) return;  // the picture stands a little longer
            change->rows = rowBuffers_.Take();
            if (!CompressRgbRows(frame->rgb, frame->width, frame->height, *change->region, compression, change->rows)) {
                change->rows.clear();  // the writer reports it
            }
        },
        [this, change, atMs] { TakeChange(change, atMs); });
    previous_ = frame;
}

void FrameOutput::TakeChange(std::shared_ptr<Change> change, int64_t atMs) {
    if (!change->region) return;
    if (run_) WriteRun(atMs);
    run_ = std::move(change);
    runStartMs_ = atMs;
}

void FrameOutput::WriteRun(int64_t untilMs) {
    // A frame is shown for at least 1 ms, so none is ever skipped. A picture
    // shown longer than one frame's delay can say becomes several frames of
    // the same rows.
    int64_t remainingMs = std::max<int64_t>(untilMs - runStartMs_, 1);
    while (remainingMs > 0 && !failed_) {
        const auto delay = static_cast<uint32_t>(std::min<int64_t>(remainingMs, ApngWriter::kMaxDelayMs));
        if (!apng_->AddFrame(*run_->region, run_->rows, delay)) Note(apng_->Error());
        remainingMs -= delay;
    }
    rowBuffers_.Give(std::move(run_->rows));
    run_.reset();
}

bool FrameOutput::Finish(int64_t endMs) {
    pipeline_.Drain();
    if (!failed_ && apng_ && run_) WriteRun(endMs);
    if (!failed_ && apng_ && !apng_->Finish()) Note(apng_->Error());
    if (!failed_ && video_ && !video_->Finish(endMs)) Note(video_->Error());
    previous_.reset();
    return !failed_;
}

}  // namespace spectrel2::app
