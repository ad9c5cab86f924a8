/*
 * Writes an animation as a stream of chunks, so no earlier frame is kept in memory. An engaged
 * file_ marks the writer as live: the constructor fills it, and both a failure and a successful
 * Finish empty it, after which AddFrame and Finish just return false. Frames are added in display
 * order, then Finish is called once.
 */
#include "apps/spectrel2/apng_writer.hpp"

#include <algorithm>
#include <variant>
#include <vector>

namespace spectrel2::app {
namespace {
constexpr uint16_t kMillisecondsPerSecond = 1000;
// Keeping the canvas after a frame, and overwriting instead of blending, is what lets a later
// frame carry only its changed rectangle.
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kBlendSource = 0;
}  // namespace

ApngWriter::ApngWriter(const std::string& path, int32_t width, int32_t height) : width_(width), height_(height) {
    auto created = OutputFile::Create(path, FileAccess::Random);
    if (auto* error = std::get_if<std::string>(&created)) {
        error_ = *error;
        return;
    }
    file_.emplace(std::move(std::get<OutputFile>(created)));
    if (!file_->Write(PngStart(width, height))) {
        Fail(file_->Error());
        return;
    }
    // Taken before the chunk is written, so it points at the chunk's length field, where Finish
    // writes again.
    actlOffset_ = file_->Size();
    std::vector<uint8_t> control;
    AppendU32(control, 0);  // frames: patched by Finish
    AppendU32(control, 0);  // plays: for ever
    std::vector<uint8_t> chunk;
    AppendChunk(chunk, "acTL", control);
    if (!file_->Write(chunk)) Fail(file_->Error());
}

// Keeps the first error. The text is copied before the reset because callers pass the file's own
// error.
bool ApngWriter::Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    file_.reset();  // takes the temporary file with it
    return false;
}

bool ApngWriter::AddFrame(Region region, std::span<const uint8_t> compressedRows, uint32_t delayMs) {
    if (!file_) return false;
    if (compressedRows.empty()) return Fail("'" + file_->Path() + "': compression failed");
    const bool whole = region == Region{0, 0, width_, height_};
    // Subtracting avoids the overflow that x + width could cause: in a picture 100 wide, x 90 with
    // width 20 fails as 90 > 80.
    const bool inside = region.x >= 0 && region.y >= 0 && region.width > 0 && region.height > 0 &&
                        region.x <= width_ - region.width && region.y <= height_ - region.height;
    if (!inside || (framesWritten_ == 0 && !whole)) return Fail("'" + file_->Path() + "': frame outside the picture");
    chunks_.clear();
    field_.clear();
    // Frame control and fdAT chunks draw on one counter, while IDAT carries no number: the first
    // frame uses 0, the second 1 and 2, the third 3 and 4.
    AppendU32(field_, sequence_++);
    AppendU32(field_, static_cast<uint32_t>(region.width));
    AppendU32(field_, static_cast<uint32_t>(region.height));
    AppendU32(field_, static_cast<uint32_t>(region.x));
    AppendU32(field_, static_cast<uint32_t>(region.y));
    // A delay of 0 becomes 1 and 70000 becomes 60000, which fits the 16-bit field.
    AppendU16(field_, static_cast<uint16_t>(std::clamp<uint32_t>(delayMs, 1, kMaxDelayMs)));
    AppendU16(field_, kMillisecondsPerSecond);
    field_.push_back(kDisposeNone);
    field_.push_back(kBlendSource);
    AppendChunk(chunks_, "fcTL", field_);
    if (framesWritten_ == 0) {
        AppendChunk(chunks_, "IDAT", compressedRows);
    } else {
        field_.clear();
        AppendU32(field_, sequence_++);
        field_.insert(field_.end(), compressedRows.begin(), compressedRows.end());
        AppendChunk(chunks_, "fdAT", field_);
    }
    if (!file_->Write(chunks_)) return Fail(file_->Error());
    ++framesWritten_;
    return true;
}

bool ApngWriter::Finish() {
    if (!file_) return false;
    if (framesWritten_ == 0) return Fail("'" + file_->Path() + "': no frames");
    std::vector<uint8_t> end;
    AppendChunk(end, "IEND", {});
    if (!file_->Write(end)) return Fail(file_->Error());
    std::vector<uint8_t> control;
    // The chunk is rebuilt whole because its checksum covers the count; its length is unchanged,
    // so it exactly overlays the placeholder.
    AppendU32(control, framesWritten_);
    AppendU32(control, 0);
    std::vector<uint8_t> chunk;
    AppendChunk(chunk, "acTL", control);
    // Commit runs only if the patch succeeded, so a file still counting zero frames is not put in
    // place.
    if (!file_->WriteAt(actlOffset_, chunk) || !file_->Commit()) return Fail(file_->Error());
    file_.reset();
    return true;
}

}  // namespace spectrel2::app
