#include "apps/spectrel2/apng_writer.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include "apps/spectrel2/png_encoding.hpp"

namespace spectrel2::app {
namespace {
constexpr uint16_t kMillisecondsPerSecond = 1000;
constexpr uint8_t kDisposeNone = 0;
constexpr uint8_t kBlendSource = 0;
}  // namespace

ApngWriter::ApngWriter(const std::string& path, int32_t width, int32_t height) : width_(width), height_(height) {
    auto created = OutputFile::Create(path);
    if (auto* error = std::get_if<std::string>(&created)) {
        error_ = *error;
        return;
    }
    file_.emplace(std::move(std::get<OutputFile>(created)));
    if (!file_->Write(PngStart(width, height))) {
        Fail(file_->Error());
        return;
    }
    actlOffset_ = file_->Size();
    std::vector<uint8_t> control;
    AppendU32(control, 0);  // frames: patched by Finish
    AppendU32(control, 0);  // plays: for ever
    Put("acTL", control);
}

bool ApngWriter::Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    file_.reset();  // takes the temporary file with it
    return false;
}

bool ApngWriter::Put(const char (&type)[5], std::span<const uint8_t> data) {
    if (!file_) return false;
    std::vector<uint8_t> chunk;
    chunk.reserve(data.size() + 12);
    AppendChunk(chunk, type, data);
    if (!file_->Write(chunk)) return Fail(file_->Error());
    return true;
}

bool ApngWriter::AddFrame(std::span<const uint8_t> compressedRows, uint32_t delayMs) {
    if (!file_) return false;
    if (compressedRows.empty()) return Fail("'" + file_->Path() + "': compression failed");
    std::vector<uint8_t> control;
    AppendU32(control, sequence_++);
    AppendU32(control, static_cast<uint32_t>(width_));
    AppendU32(control, static_cast<uint32_t>(height_));
    AppendU32(control, 0);  // x offset
    AppendU32(control, 0);  // y offset
    AppendU16(control, static_cast<uint16_t>(std::clamp<uint32_t>(delayMs, 1, kMaxDelayMs)));
    AppendU16(control, kMillisecondsPerSecond);
    control.push_back(kDisposeNone);
    control.push_back(kBlendSource);
    if (!Put("fcTL", control)) return false;
    if (framesWritten_ == 0) {
        if (!Put("IDAT", compressedRows)) return false;
    } else {
        std::vector<uint8_t> data;
        data.reserve(compressedRows.size() + 4);
        AppendU32(data, sequence_++);
        data.insert(data.end(), compressedRows.begin(), compressedRows.end());
        if (!Put("fdAT", data)) return false;
    }
    ++framesWritten_;
    return true;
}

bool ApngWriter::Finish() {
    if (!file_) return false;
    if (framesWritten_ == 0) return Fail("'" + file_->Path() + "': no frames");
    if (!Put("IEND", {})) return false;
    std::vector<uint8_t> control;
    AppendU32(control, framesWritten_);
    AppendU32(control, 0);
    std::vector<uint8_t> chunk;
    AppendChunk(chunk, "acTL", control);
    if (!file_->WriteAt(actlOffset_, chunk) || !file_->Commit()) return Fail(file_->Error());
    file_.reset();
    return true;
}

}  // namespace spectrel2::app
