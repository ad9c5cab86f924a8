/*
 * Drives a ControlFramework through activation, redraws, focus and posted messages while a
 * recording site and sink note what it reports. The site's maker supplies the window for an active
 * period, and the framework tells the site about activation, focus and invalidated areas. Each
 * test declares the site before the framework so that it outlives it, and the tests that activate
 * successfully detach it before they end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/control_framework.hpp"
#include "tests/support/recording_host.hpp"
#include "platform/headless/headless_window.hpp"

namespace spectrel2::platform {
namespace {

using testing::RecordingAdviseSink;
using testing::RecordingSite;
using testing::RecordingWindow;
using testing::WindowRecord;

constexpr int32_t kShowVerb = -1;

// The explicit 120 marks values that come from the window itself: PixelsPerInch() answers
// kScreenPixelsPerInch before activation and 120 once this window exists.
std::unique_ptr<Window> MakeWindow(const Rect& position) { return std::make_unique<HeadlessWindow>(position, 120); }

TEST(ControlFrameworkTest, ActivationMakesOneWindowPerActivePeriod) {
    RecordingSite site(MakeWindow);
    ControlFramework framework;
    EXPECT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kFailure);  // no site yet
    framework.SetClientSite(&site);
    EXPECT_EQ(framework.PixelsPerInch(), kScreenPixelsPerInch);

    const Rect position{5, 6, 105, 56};
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, &position), kOk);
    // Activating again while active succeeds without a second window or a second report to the
    // site, and the null position keeps the stored rectangle.
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_TRUE(framework.IsInPlaceActive());
    ASSERT_NE(framework.GetWindow(), nullptr);
    EXPECT_EQ(framework.GetWindow()->Position(), position);
    EXPECT_EQ(framework.PixelsPerInch(), 120);
    EXPECT_EQ(site.Windows().size(), 1u);
    EXPECT_EQ(site.Activations(), 1);

    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
    // A repeated deactivation also returns kOk, but the site hears of one.
    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
    EXPECT_FALSE(framework.IsInPlaceActive());
    EXPECT_EQ(framework.GetWindow(), nullptr);
    EXPECT_EQ(site.Deactivations(), 1);

    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_EQ(site.Windows().size(), 2u);
    // The second period has a new window at the old place, because the position outlives the
    // window.
    EXPECT_EQ(framework.GetWindow()->Position(), position);
    framework.SetClientSite(nullptr);
}

TEST(ControlFrameworkTest, ASiteThatGivesNoWindowLeavesTheControlInactive) {
    // An empty pointer from the maker must fail the activation without a report to the site, which
    // would otherwise count an active control that has no window.
    RecordingSite site([](const Rect&) { return std::unique_ptr<Window>(); });
    ControlFramework framework;
    framework.SetClientSite(&site);
    EXPECT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kFailure);
    EXPECT_FALSE(framework.IsInPlaceActive());
    EXPECT_EQ(site.Activations(), 0);
}

TEST(ControlFrameworkTest, ViewChangesGoToTheSinkOrTheSite) {
    RecordingSite site(MakeWindow);
    RecordingAdviseSink sink;
    ControlFramework framework;
    framework.FireViewChange();  // nobody to tell
    framework.SetClientSite(&site);
    framework.SetAdviseSink(&sink);
    // While the control is inactive the change goes to the sink. Once it has a window, the same
    // call invalidates the whole position rectangle at the site and the sink's count stays at 1.
    framework.FireViewChange();
    EXPECT_EQ(sink.ViewChanges(), 1);
    EXPECT_TRUE(site.Invalidated().empty());

    const Rect position{0, 0, 40, 30};
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, &position), kOk);
    framework.FireViewChange();
    EXPECT_EQ(sink.ViewChanges(), 1);
    EXPECT_EQ(site.Invalidated(), std::vector<Rect>{position});
    framework.SetClientSite(nullptr);
    framework.SetAdviseSink(nullptr);
}

TEST(ControlFrameworkTest, ObjectRectanglesMoveAndClipTheWindow) {
    RecordingSite site(MakeWindow);
    ControlFramework framework;
    framework.SetObjectRects({1, 2, 3, 4}, {1, 2, 3, 4});  // no window yet: only stored
    EXPECT_EQ(framework.PositionRect(), (Rect{1, 2, 3, 4}));
    framework.SetClientSite(&site);
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_EQ(framework.GetWindow()->Position(), (Rect{1, 2, 3, 4}));

    const Rect position{10, 20, 60, 50}, clip{10, 20, 30, 40};
    framework.SetObjectRects(position, clip);
    EXPECT_EQ(framework.PositionRect(), position);
    // The site's windows are RecordingWindow wrappers, so the clip has to be read from the
    // headless window inside.
    const auto& window = static_cast<const HeadlessWindow&>(static_cast<RecordingWindow*>(framework.GetWindow())->Inner());
    EXPECT_EQ(window.Position(), position);
    EXPECT_EQ(window.Clip(), clip);
    // One placement, not two: the rectangles stored before activation reached the window through
    // its creation, and just the later call counts as a move.
    EXPECT_EQ(site.Windows().back()->placements, (std::vector<WindowRecord::Placement>{{position, clip}}));
    framework.SetClientSite(nullptr);
}

TEST(ControlFrameworkTest, FocusAndMouseActivationUIActivateAndTellTheSite) {
    struct Case {
        const char* name;
        AmbientMode mode;
        MessageId message;
        bool uiActive;
        std::vector<KeyboardFocus> focus;
    };
    // Gaining focus activates the UI in both modes, while losing it is reported without
    // activating. A click activates in run mode alone and by itself reports no focus change.
    const Case cases[] = {
        {"set focus", AmbientMode::Run, msg::SetFocus, true, {KeyboardFocus::Gained}},
        {"set focus in design mode", AmbientMode::Design, msg::SetFocus, true, {KeyboardFocus::Gained}},
        {"kill focus", AmbientMode::Run, msg::KillFocus, false, {KeyboardFocus::Lost}},
        {"click", AmbientMode::Run, msg::MouseActivate, true, {}},
        {"click in design mode", AmbientMode::Design, msg::MouseActivate, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSite site(MakeWindow, c.mode);
        ControlFramework framework;
        framework.SetClientSite(&site);
        ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
        // Not handled: the walk goes on to the default procedure's 0.
        EXPECT_EQ(framework.SendWindowMessage(c.message), 0);
        EXPECT_EQ(framework.IsUIActive(), c.uiActive);
        EXPECT_EQ(site.UIActivations(), c.uiActive ? 1 : 0);
        // Compared before the message is repeated, so the list covers a single message.
        EXPECT_EQ(site.FocusChanges(), c.focus);
        framework.SendWindowMessage(c.message);  // UI activation happens once
        EXPECT_EQ(site.UIActivations(), c.uiActive ? 1 : 0);

        ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
        EXPECT_FALSE(framework.IsUIActive());
        // Leaving in-place activation also ends UI activation, and the site is told of that just
        // when there was one to end.
        EXPECT_EQ(site.UIDeactivations(), c.uiActive ? 1 : 0);
        framework.SetClientSite(nullptr);
    }
}

TEST(ControlFrameworkTest, AWindowTakesPostedMessagesOnlyWhileItExists) {
    RecordingSite site(MakeWindow);
    auto queue = MessageQueue::Create();
    ControlFramework framework;
    framework.SetClientSite(&site);
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_EQ(framework.GetWindowHandle(), kNoWindow);  // no queue to post to
    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);

    // The queue is set between two active periods; the next activation then yields a handle that
    // messages can be posted to.
    framework.SetMessageQueue(queue);
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    const WindowHandle handle = framework.GetWindowHandle();
    ASSERT_NE(handle, kNoWindow);
    queue->Post({handle, msg::SetFocus, 0, 0});
    EXPECT_TRUE(queue->DispatchWaiting());
    EXPECT_TRUE(framework.IsUIActive());

    // This message is still waiting when its window goes. DispatchWaiting() returns true all the
    // same, and the absence of a Lost entry below shows that the message reached nobody.
    queue->Post({handle, msg::KillFocus, 0, 0});
    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
    EXPECT_EQ(framework.GetWindowHandle(), kNoWindow);
    EXPECT_TRUE(queue->DispatchWaiting());  // for a window that is gone: dropped
    EXPECT_EQ(site.FocusChanges(), std::vector<KeyboardFocus>{KeyboardFocus::Gained});
    framework.SetClientSite(nullptr);
}

}  // namespace
}  // namespace spectrel2::platform
