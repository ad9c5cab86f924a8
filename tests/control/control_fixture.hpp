#pragma once

// A control placed in a headless host: a site that hands out headless windows
// at 96 pixels per inch and records what the control tells it, and an advise
// sink that counts view changes while the control is not active.

#include <gtest/gtest.h>

#include <memory>

#include "control/spectrel2.hpp"
#include "tests/support/recording_host.hpp"
#include "platform/headless/headless_window.hpp"

namespace spectrel2::testing {

using platform::Rect;

constexpr int32_t kInPlaceActivateVerb = -5;

class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        control->SetClientSite(&site);
        control->SetAdviseSink(&sink);
    }
    ~ControlTest() override {
        control->SetClientSite(nullptr);
        control->SetAdviseSink(nullptr);
    }

    void Activate(const Rect& position = {0, 0, 192, 192}) {
        ASSERT_EQ(control->InPlaceActivate(kInPlaceActivateVerb, &position), platform::kOk);
        // The first activation takes a surface for the bar cache, not a frame.
        surfacesBeforeFrames_ = site.Windows().back()->framesDrawn;
    }
    // Frames drawn into the current window; the view changes stand for the
    // redraws of a control that is not active.
    int32_t FramesDrawn() const {
        return site.Windows().empty() ? 0 : site.Windows().back()->framesDrawn - surfacesBeforeFrames_;
    }
    int32_t Redraws() const { return control->IsInPlaceActive() ? FramesDrawn() : sink.ViewChanges(); }
    const platform::HeadlessWindow& Window() const {
        return static_cast<const platform::HeadlessWindow&>(
            static_cast<RecordingWindow*>(control->GetWindow())->Inner());
    }

    // Declared first, so they outlive the control.
    RecordingSite site{[](const Rect& position) { return std::make_unique<platform::HeadlessWindow>(position); }};
    RecordingAdviseSink sink;
    platform::RefPtr<Spectrel2> control = platform::MakeRef<Spectrel2>();

private:
    int32_t surfacesBeforeFrames_ = 0;
};

}  // namespace spectrel2::testing
