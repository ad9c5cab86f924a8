#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/control_framework.hpp"
#include "platform/headless/headless_framework.hpp"
#include "platform/headless/headless_window.hpp"

namespace spectrel2::platform {
namespace {

constexpr int32_t kShowVerb = -1;

std::unique_ptr<Window> MakeWindow(const Rect& position) { return std::make_unique<HeadlessWindow>(position, 120); }

TEST(ControlFrameworkTest, ActivationMakesOneWindowPerActivePeriod) {
    HeadlessSite site(MakeWindow);
    ControlFramework framework;
    EXPECT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kFailure);  // no site yet
    framework.SetClientSite(&site);
    EXPECT_EQ(framework.PixelsPerInch(), kScreenPixelsPerInch);

    const Rect position{5, 6, 105, 56};
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, &position), kOk);
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_TRUE(framework.IsInPlaceActive());
    ASSERT_NE(framework.GetWindow(), nullptr);
    EXPECT_EQ(framework.GetWindow()->Position(), position);
    EXPECT_EQ(framework.PixelsPerInch(), 120);
    EXPECT_EQ(site.Windows().size(), 1u);
    EXPECT_EQ(site.Activations(), 1);

    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
    ASSERT_EQ(framework.InPlaceDeactivate(), kOk);
    EXPECT_FALSE(framework.IsInPlaceActive());
    EXPECT_EQ(framework.GetWindow(), nullptr);
    EXPECT_EQ(site.Deactivations(), 1);

    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_EQ(site.Windows().size(), 2u);
    EXPECT_EQ(framework.GetWindow()->Position(), position);
    framework.SetClientSite(nullptr);
}

TEST(ControlFrameworkTest, ASiteThatGivesNoWindowLeavesTheControlInactive) {
    HeadlessSite site([](const Rect&) { return std::unique_ptr<Window>(); });
    ControlFramework framework;
    framework.SetClientSite(&site);
    EXPECT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kFailure);
    EXPECT_FALSE(framework.IsInPlaceActive());
    EXPECT_EQ(site.Activations(), 0);
}

TEST(ControlFrameworkTest, ViewChangesGoToTheSinkOrTheSite) {
    HeadlessSite site(MakeWindow);
    RecordingAdviseSink sink;
    ControlFramework framework;
    framework.FireViewChange();  // nobody to tell
    framework.SetClientSite(&site);
    framework.SetAdviseSink(&sink);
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
    HeadlessSite site(MakeWindow);
    ControlFramework framework;
    framework.SetObjectRects({1, 2, 3, 4}, {1, 2, 3, 4});  // no window yet: only stored
    EXPECT_EQ(framework.PositionRect(), (Rect{1, 2, 3, 4}));
    framework.SetClientSite(&site);
    ASSERT_EQ(framework.InPlaceActivate(kShowVerb, nullptr), kOk);
    EXPECT_EQ(framework.GetWindow()->Position(), (Rect{1, 2, 3, 4}));

    const Rect position{10, 20, 60, 50}, clip{10, 20, 30, 40};
    framework.SetObjectRects(position, clip);
    EXPECT_EQ(framework.PositionRect(), position);
    const auto& window = static_cast<const HeadlessWindow&>(static_cast<RecordingWindow*>(framework.GetWindow())->Inner());
    EXPECT_EQ(window.Position(), position);
    EXPECT_EQ(window.Clip(), clip);
    EXPECT_EQ(site.Windows().back()->placements, (std::vector<WindowRecord::Placement>{{position, clip}}));
    framework.SetClientSite(nullptr);
}

}  // namespace
}  // namespace spectrel2::platform
