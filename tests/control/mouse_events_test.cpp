// The mouse events as a host of the native facade hears them from the
// pointer messages of the control's headless window.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/headless/headless_window.hpp"
#include "spectrel2/control.hpp"
#include "tests/support/recording_host.hpp"

namespace spectrel2 {
namespace {

using Action = Control::PointerAction;
using K = MouseEventKind;

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;

// The scale strips' fill (system colour 15, button face), which starts right
// after the plot's last column and row.
bool IsStrip(const Frame& frame, int32_t x, int32_t y) {
    const auto at = static_cast<std::size_t>(3 * (y * frame.width + x));
    return frame.rgb[at] == 192 && frame.rgb[at + 1] == 192 && frame.rgb[at + 2] == 192;
}

// The ends of the pointer's axes read off the picture itself: with both
// strips on, the plot's last column and row.
struct Axes {
    int32_t w = 0;
    int32_t h = 0;
};
Axes AxesOfPicture(const Frame& frame) {
    Axes axes{frame.width, frame.height};
    for (int32_t x = 0; x < frame.width; ++x) {
        if (IsStrip(frame, x, 0)) {
            axes.w = x - 1;
            break;
        }
    }
    for (int32_t y = 0; y < frame.height; ++y) {
        if (IsStrip(frame, 0, y)) {
            axes.h = y - 1;
            break;
        }
    }
    return axes;
}

class MouseEventsTest : public ::testing::Test {
protected:
    MouseEventsTest() {
        control.SetVisType(vtFFTLinear);
        connection = control.ConnectMouseEvents([this](const MouseEvent& event) { heard.push_back(event); });
    }

    void Activate() { ASSERT_TRUE(control.ActivateHeadless(kWidth, kHeight, TickSource::Host)); }
    std::optional<MouseEvent> MoveTo(int32_t x, int32_t y) {
        heard.clear();
        if (!control.PostPointerMessage(Action::Move, x, y) || heard.size() != 1) return std::nullopt;
        return heard[0];
    }

    Control control;
    std::vector<MouseEvent> heard;
    uint32_t connection = 0;
};

TEST_F(MouseEventsTest, TheValuesFollowTheAxesOfTheFrameOnTheScreen) {
    Activate();
    const Axes axes = AxesOfPicture(control.WindowFrame());
    ASSERT_GT(axes.w, kWidth / 2);
    ASSERT_GT(axes.h, kHeight / 2);

    EXPECT_EQ(MoveTo(0, 0), (MouseEvent{K::Move, 0, 0, 0, 0}));
    EXPECT_EQ(MoveTo(axes.w, axes.h), (MouseEvent{K::Move, axes.w, axes.h, 22000, -90}));
    EXPECT_EQ(MoveTo(axes.w - 1, 0).value().xValue, 22000 * (axes.w - 1) / axes.w);

    // The margins are those of the system font, whatever the scale font.
    control.SetScaleFont({"DejaVu Sans", 300000, 700});
    EXPECT_EQ(MoveTo(axes.w, axes.h), (MouseEvent{K::Move, axes.w, axes.h, 22000, -90}));

    // Every message lays the control out again.
    control.SetVisType(vtAnalog);
    EXPECT_EQ(MoveTo(axes.w, axes.h), (MouseEvent{K::Move, axes.w, axes.h, 1024, 0}));
    control.SetScaleXVisible(false);
    control.SetScaleYVisible(false);
    EXPECT_EQ(MoveTo(kWidth, kHeight / 4), (MouseEvent{K::Move, kWidth, kHeight / 4, 1024, -6}));
}

// A host that shows captured frames in a window of its own maps its pointer
// as the control's own window does, in every type and strip layout.
TEST_F(MouseEventsTest, MappingAPointerOverACapturedFrameIsWhatAMoveCarries) {
    Activate();
    const struct {
        int32_t type;
        bool scales;
    } looks[] = {{vtAnalog, true}, {vtFFTLinear, true}, {vtFFTNormal, false}, {vtFFTFire, true}};
    const struct {
        int32_t x;
        int32_t y;
    } points[] = {{0, 0}, {17, 250}, {kWidth / 2, kHeight / 3}, {kWidth - 1, kHeight - 1}, {kWidth + 40, -3}};
    for (const auto& look : looks) {
        control.SetVisType(look.type);
        control.SetScaleXVisible(look.scales);
        control.SetScaleYVisible(look.scales);
        for (const auto& point : points) {
            SCOPED_TRACE(::testing::Message() << look.type << " at " << point.x << ", " << point.y);
            const std::optional<MouseEvent> move = MoveTo(point.x, point.y);
            ASSERT_TRUE(move);
            EXPECT_EQ(control.MapPointer(kWidth, kHeight, point.x, point.y),
                      (PointerValue{move->xValue, move->yValue}));
        }
    }
    EXPECT_FALSE(control.MapPointer(0, kHeight, 1, 1));
    EXPECT_FALSE(control.MapPointer(kMaxCaptureSide + 1, 1, 1, 1));
    // No window is needed.
    Control unplaced;
    unplaced.SetVisType(vtFFTLinear);
    EXPECT_EQ(unplaced.MapPointer(kWidth, kHeight, 0, 0), (PointerValue{0, 0}));
}

TEST_F(MouseEventsTest, LeftButtonSequences) {
    Activate();
    const auto at = [this](int32_t x, int32_t y) {
        const std::optional<MouseEvent> move = MoveTo(x, y);
        return move ? std::pair{move->xValue, move->yValue} : std::pair{0, 0};
    };
    const auto [xValue, yValue] = at(100, 50);
    const auto [xValue2, yValue2] = at(101, 50);
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::vector<MouseEvent> events;
    };
    const std::vector<Case> cases = {
        {"a click",
         {Action::LeftButtonDown, Action::LeftButtonUp},
         {{K::Down, 100, 50, xValue, yValue}, {K::Up, 100, 50, xValue, yValue}, {K::Click, 100, 50}}},
        {"a double click",
         {Action::LeftButtonDown, Action::LeftButtonUp, Action::LeftButtonDoubleClick, Action::LeftButtonUp},
         {{K::Down, 100, 50, xValue, yValue},
          {K::Up, 100, 50, xValue, yValue},
          {K::Click, 100, 50},
          {K::DoubleClick},
          {K::Up, 100, 50, xValue, yValue},
          {K::Click, 100, 50}}},
        {"pressed outside, released over the control",
         {Action::LeftButtonUp},
         {{K::Up, 100, 50, xValue, yValue}, {K::Click, 100, 50}}},
    };
    for (const Case& c : cases) {
        heard.clear();
        for (const Action action : c.actions) EXPECT_TRUE(control.PostPointerMessage(action, 100, 50));
        EXPECT_EQ(heard, c.events) << c.what;
    }
    // Coordinates travel in 16 bits each, as in a window message.
    EXPECT_EQ(MoveTo(101 + 65536, -1), (MouseEvent{K::Move, 101, -1, xValue2, 0}));
}

TEST_F(MouseEventsTest, SinksMayFailDisconnectOrConnectDuringMouseMove) {
    Activate();
    std::vector<const char*> order;
    control.ConnectMouseEvents([&](const MouseEvent&) {
        order.push_back("failing");
        throw std::runtime_error("a host's sink fails");
    });
    uint32_t once = 0;
    once = control.ConnectMouseEvents([&](const MouseEvent&) {
        order.push_back("once");
        EXPECT_TRUE(control.DisconnectMouseEvents(once));
        control.ConnectMouseEvents([&](const MouseEvent&) { order.push_back("newcomer"); });
    });
    control.ConnectMouseEvents([&](const MouseEvent& event) {
        order.push_back("last");
        // The property read is the one the event was mapped with; the set
        // redraws the window at once.
        EXPECT_EQ(control.VisType(), vtFFTLinear);
        if (event.x == 1) control.SetScaleYVisible(false);
    });
    const Frame before = control.WindowFrame();
    ASSERT_TRUE(control.PostPointerMessage(Action::Move, 1, 1));
    EXPECT_EQ(order, (std::vector<const char*>{"failing", "once", "last"}));
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_TRUE(control.WindowFrame().rgb != before.rgb);

    order.clear();
    EXPECT_EQ(MoveTo(kWidth, 0), (MouseEvent{K::Move, kWidth, 0, 22000, 0}));
    EXPECT_EQ(order, (std::vector<const char*>{"failing", "newcomer", "last"}));
}

TEST_F(MouseEventsTest, OnlyAnActiveControlRaisesEvents) {
    EXPECT_FALSE(control.PostPointerMessage(Action::LeftButtonDown, 1, 1));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(control.ConnectMouseEvents(nullptr), 0u);
    EXPECT_FALSE(control.DisconnectMouseEvents(0));

    // A sink that deactivates the control in MouseUp: the click still follows,
    // and the window that sent the message has gone.
    Activate();
    control.ConnectMouseEvents([this](const MouseEvent& event) {
        if (event.kind == K::Up) control.Deactivate();
    });
    EXPECT_TRUE(control.PostPointerMessage(Action::LeftButtonUp, 5, 5));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (MouseEvent{K::Click, 5, 5}));
    EXPECT_FALSE(control.IsActive());
    EXPECT_FALSE(control.PostPointerMessage(Action::Move, 5, 5));

    // Connections outlast activations.
    heard.clear();
    Activate();
    EXPECT_TRUE(MoveTo(5, 5).has_value());
    EXPECT_TRUE(control.DisconnectMouseEvents(connection));
    EXPECT_FALSE(control.DisconnectMouseEvents(connection));
    EXPECT_FALSE(MoveTo(5, 5).has_value());
}

// A host whose sink lets go of the control in the middle of an event.
class LettingGo final : public input::MouseEventSink {
public:
    LettingGo(platform::RefPtr<Spectrel2>& host, std::vector<MouseEventKind>& heard) : host_(host), heard_(heard) {}
    void OnMouseEvent(const MouseEvent& event) override {
        heard_.push_back(event.kind);
        host_ = nullptr;
    }

private:
    platform::RefPtr<Spectrel2>& host_;
    std::vector<MouseEventKind>& heard_;
};

TEST(MouseEventsOfTheControl, ASinkMayReleaseTheLastReferenceDuringAnEvent) {
    testing::RecordingSite site{
        [](const platform::Rect& position) { return std::make_unique<platform::HeadlessWindow>(position); }};
    auto host = platform::MakeRef<Spectrel2>();
    host->SetClientSite(&site);
    const platform::Rect position{0, 0, 96, 96};
    ASSERT_EQ(host->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    std::vector<MouseEventKind> heard;
    ASSERT_NE(host->ConnectEventSink(platform::MakeRef<LettingGo>(host, heard)), input::kNoConnection);

    // The control outlives the message it is handling: both events arrive.
    Spectrel2* control = host.Get();
    control->SendWindowMessage(platform::msg::LeftButtonUp, 0, platform::LParamFromPoint({3, 4}));
    EXPECT_EQ(heard, (std::vector<MouseEventKind>{MouseEventKind::Up, MouseEventKind::Click}));
    EXPECT_EQ(host, nullptr);
}

}  // namespace
}  // namespace spectrel2
