/*
 * Wraps each window the site's maker supplies, so that calls reach the inner window while a record
 * shared by site and wrapper notes them.
 */
#include "tests/support/recording_host.hpp"

#include <utility>

namespace spectrel2::testing {

RecordingWindow::RecordingWindow(std::unique_ptr<Window> inner, std::shared_ptr<WindowRecord> record)
    : inner_(std::move(inner)), record_(std::move(record)) {}

void RecordingWindow::SetPosition(const Rect& position, const Rect& clip) {
    record_->placements.push_back({position, clip});
    inner_->SetPosition(position, clip);
}

std::unique_ptr<Surface> RecordingWindow::AcquireSurface() {
    auto surface = inner_->AcquireSurface();
    // A null surface goes back to the caller uncounted.
    if (surface) ++record_->framesDrawn;
    return surface;
}

RecordingSite::RecordingSite(WindowMaker makeWindow, AmbientMode mode)
    : makeWindow_(std::move(makeWindow)), mode_(mode) {}

std::unique_ptr<Window> RecordingSite::CreateChildWindow(const Rect& position, const WindowClass& windowClass) {
    auto inner = makeWindow_ ? makeWindow_(position) : nullptr;
    // An empty maker or a null window ends here, so a refusal adds no entry to Windows().
    if (!inner) return nullptr;
    auto record = std::make_shared<WindowRecord>();
    record->windowClass = windowClass;
    // Stored before the move below empties the local pointer.
    windows_.push_back(record);
    return std::make_unique<RecordingWindow>(std::move(inner), std::move(record));
}

}  // namespace spectrel2::testing
