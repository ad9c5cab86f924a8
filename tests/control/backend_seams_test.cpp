// Where a window system's back end plugs into the control: the off-screen
// surfaces of the control's own work come from the back end its host names;
// its window is told where its messages go while the control is active, and
// what the message map leaves goes to the window's default processing; the
// control's thread is the one the host names.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/headless/headless_window.hpp"
#include "tests/support/recording_host.hpp"

namespace spectrel2::testing {
namespace {

std::atomic<int> surfacesMade{0};

std::unique_ptr<platform::Surface> CountingSurfaceMaker(int32_t pixelsPerInch) {
    ++surfacesMade;
    return platform::CreateMemorySurface(pixelsPerInch);
}

TEST(BackendSeams, OffscreenWorkUsesTheSurfacesTheHostNames) {
    auto control = platform::MakeRef<Spectrel2>();
    surfacesMade = 0;
    control->SetMemorySurfaceMaker(&CountingSurfaceMaker);
    EXPECT_FALSE(control->CaptureFrame(40, 30).rgb.empty());
    EXPECT_EQ(surfacesMade, 1);
    auto font = platform::CreateFontObject({"Small Fonts", 70000});
    EXPECT_EQ(control->Put<"ScaleFont">(font.Get()), platform::kOk);
    EXPECT_EQ(surfacesMade, 2);

    control->SetMemorySurfaceMaker(nullptr);
    EXPECT_FALSE(control->CaptureFrame(40, 30).rgb.empty());
    EXPECT_EQ(surfacesMade, 2);
}

// A window of a window system: records where its messages go and what
// reaches its default processing.
struct RoutingRecord {
    platform::MessageWindow* target = nullptr;
    std::vector<platform::MessageId> defaulted;
};

class RoutingWindow final : public platform::Window {
public:
    RoutingWindow(const Rect& position, std::shared_ptr<RoutingRecord> record)
        : inner_(position), record_(std::move(record)) {}
    Rect Position() const override { return inner_.Position(); }
    void SetPosition(const Rect& position, const Rect& clip) override { inner_.SetPosition(position, clip); }
    int32_t PixelsPerInch() const override { return inner_.PixelsPerInch(); }
    std::unique_ptr<platform::Surface> AcquireSurface() override { return inner_.AcquireSurface(); }
    bool ReadPixels(Size& size, std::vector<uint32_t>& pixels) const override {
        return inner_.ReadPixels(size, pixels);
    }
    void RouteMessagesTo(platform::MessageWindow* target) override { record_->target = target; }
    platform::MessageValue DefaultProcedure(const platform::WindowMessage& message) override {
        record_->defaulted.push_back(message.id);
        return 0;
    }

private:
    platform::HeadlessWindow inner_;
    std::shared_ptr<RoutingRecord> record_;
};

TEST(BackendSeams, TheWindowsMessagesGoToTheControlWhileItIsActive) {
    auto record = std::make_shared<RoutingRecord>();
    RecordingSite site([record](const Rect& position) { return std::make_unique<RoutingWindow>(position, record); });
    auto control = platform::MakeRef<Spectrel2>();
    control->SetClientSite(&site);
    const Rect position{0, 0, 64, 48};
    ASSERT_EQ(control->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    EXPECT_EQ(record->target, static_cast<platform::MessageWindow*>(control.Get()));

    // Nobody's message, a reflected command and a window move (which the
    // control handles and then passes on).
    constexpr platform::MessageId kUnknown = platform::msg::User + 7;
    control->SendWindowMessage(kUnknown);
    control->SendWindowMessage(platform::msg::ReflectionOffset + platform::msg::Command);
    control->SendWindowMessage(platform::msg::Move, 0, platform::LParamFromPoint({3, 4}));
    const std::vector<platform::MessageId> expected = {kUnknown, platform::msg::Command, platform::msg::Move};
    EXPECT_EQ(record->defaulted, expected);

    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_EQ(record->target, nullptr);
    control->SetClientSite(nullptr);
}

class NamedThread final : public platform::ControlThread {
public:
    bool IsCurrent() const override { return true; }
    bool Post(std::function<void()>) override { return false; }
    void PumpUntilEnded(platform::Thread& other) override { other.Join(); }
};

TEST(BackendSeams, TicksGoToTheControlThreadTheHostNames) {
    auto control = platform::MakeRef<Spectrel2>();
    EXPECT_EQ(control->TickThread(), nullptr) << "no queue, no thread";
    control->SetMessageQueue(platform::MessageQueue::Create());
    EXPECT_NE(control->TickThread(), nullptr);
    auto named = std::make_shared<NamedThread>();
    control->SetControlThread(named);
    EXPECT_EQ(control->TickThread(), named);
}

}  // namespace
}  // namespace spectrel2::testing
