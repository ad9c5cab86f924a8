#pragma once

// Test doubles of a host: an in-place site and an advise sink that record what
// the control told them, and windows that count the frames drawn into them and
// the rectangles they were given. Only tests link them.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/control_framework.hpp"

namespace spectrel2::testing {

using platform::AmbientMode;
using platform::KeyboardFocus;
using platform::Rect;
using platform::Size;
using platform::Surface;
using platform::Window;
using platform::WindowClass;

// What happened to one window; outlives the window, so a test can still read
// it after the framework has destroyed the window.
struct WindowRecord {
    struct Placement {
        Rect position;
        Rect clip;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    WindowClass windowClass;
    int32_t framesDrawn = 0;  // surfaces acquired: one per frame drawn (and one for the bar cache)
    std::vector<Placement> placements;
};

// Passes everything on to `inner` and records it in `record`.
class RecordingWindow final : public Window {
public:
    RecordingWindow(std::unique_ptr<Window> inner, std::shared_ptr<WindowRecord> record);

    Rect Position() const override { return inner_->Position(); }
    void SetPosition(const Rect& position, const Rect& clip) override;
    int32_t PixelsPerInch() const override { return inner_->PixelsPerInch(); }
    [[nodiscard]] std::unique_ptr<Surface> AcquireSurface() override;
    [[nodiscard]] bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const override {
        return inner_->ReadPixels(size, pixels);
    }
    void RouteMessagesTo(platform::MessageWindow* target) override { inner_->RouteMessagesTo(target); }
    platform::MessageValue DefaultProcedure(const platform::WindowMessage& message) override {
        return inner_->DefaultProcedure(message);
    }

    Window& Inner() const { return *inner_; }

private:
    std::unique_ptr<Window> inner_;
    std::shared_ptr<WindowRecord> record_;
};

class RecordingSite final : public platform::InPlaceSite {
public:
    // Makes the window a control asks for at a position; null refuses it.
    using WindowMaker = std::function<std::unique_ptr<Window>(const Rect& position)>;

    explicit RecordingSite(WindowMaker makeWindow, AmbientMode mode = AmbientMode::Run);

    [[nodiscard]] std::unique_ptr<Window> CreateChildWindow(const Rect& position,
                                                            const WindowClass& windowClass) override;
    void InvalidateRect(const Rect& area) override { invalidated_.push_back(area); }
    void OnPosRectChange(const Rect& position) override { positionChanges_.push_back(position); }
    void OnInPlaceActivate() override { ++activations_; }
    void OnInPlaceDeactivate() override { ++deactivations_; }
    void OnUIActivate() override { ++uiActivations_; }
    void OnUIDeactivate() override { ++uiDeactivations_; }
    void OnFocus(KeyboardFocus focus) override { focusChanges_.push_back(focus); }
    AmbientMode UserMode() const override { return mode_; }

    const std::vector<Rect>& Invalidated() const { return invalidated_; }
    const std::vector<Rect>& PositionChanges() const { return positionChanges_; }
    int32_t Activations() const { return activations_; }
    int32_t Deactivations() const { return deactivations_; }
    int32_t UIActivations() const { return uiActivations_; }
    int32_t UIDeactivations() const { return uiDeactivations_; }
    const std::vector<KeyboardFocus>& FocusChanges() const { return focusChanges_; }
    // The records of every window made, oldest first.
    const std::vector<std::shared_ptr<WindowRecord>>& Windows() const { return windows_; }

private:
    WindowMaker makeWindow_;
    AmbientMode mode_;
    std::vector<Rect> invalidated_;
    std::vector<Rect> positionChanges_;
    int32_t activations_ = 0;
    int32_t deactivations_ = 0;
    int32_t uiActivations_ = 0;
    int32_t uiDeactivations_ = 0;
    std::vector<KeyboardFocus> focusChanges_;
    std::vector<std::shared_ptr<WindowRecord>> windows_;
};

class RecordingAdviseSink final : public platform::AdviseSink {
public:
    void OnViewChange() override { ++viewChanges_; }
    int32_t ViewChanges() const { return viewChanges_; }

private:
    int32_t viewChanges_ = 0;
};

}  // namespace spectrel2::testing
