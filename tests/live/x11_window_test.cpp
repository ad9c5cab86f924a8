// The control in a real X11 window on a virtual server: what the window shows
// equals the headless frame of the same state, through either way of putting
// frames; the window system's events arrive as the window messages of the map;
// and a window with nothing to animate costs no CPU.

#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/message_queue.hpp"
#include "platform/mul_div.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_site.hpp"
#include "platform/x11/x11_window.hpp"
#include "../lifecycle/tone.hpp"
#include "test_servers.hpp"
#include "x_test_support.hpp"

namespace spectrel2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::Rect;
namespace msg = platform::msg;

constexpr int32_t kParentWidth = 480, kParentHeight = 360;

// A virtual server, the test's own connection with a top-level window, and
// the control thread's queue waiting on the control's connection.
class LiveX11 {
public:
    explicit LiveX11(bool sharedMemory) : server_(kParentWidth, kParentHeight, sharedMemory) {}

    // Empty when everything is up, else why not.
    std::string Problem() {
        if (!server_.Running()) return server_.Problem();
        test_ = std::make_unique<testing::TestConnection>(server_.Display());
        if (!test_->Ok()) return "no connection to Xvfb";
        parent_ = test_->CreateTopLevel(kParentWidth, kParentHeight);
        display_ = platform::x11::Display::Open(server_.Display());
        if (!display_) return "Xvfb's screen does not take 24-bit true colour";
        queue_ = platform::MessageQueue::Create();
        queue_->SetEventSource(display_);
        return {};
    }

    testing::TestConnection& Test() { return *test_; }
    const std::string& Display() const { return server_.Display(); }
    xcb_window_t Parent() const { return parent_; }
    const std::shared_ptr<platform::x11::Display>& GetDisplay() const { return display_; }
    const std::shared_ptr<platform::MessageQueue>& Queue() const { return queue_; }
    void DispatchFor(std::chrono::milliseconds span) {
        const auto deadline = Clock::now() + span;
        while (queue_->WaitForMessage(deadline)) queue_->DispatchWaiting();
    }

private:
    // With MIT-SHM, or without it (then frames go in bands).
    testing::XServer server_;
    std::unique_ptr<testing::TestConnection> test_;
    xcb_window_t parent_ = 0;
    std::shared_ptr<platform::x11::Display> display_;
    std::shared_ptr<platform::MessageQueue> queue_;
};

class X11ControlTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (const std::string problem = live_.Problem(); testing::CannotRun(problem)) GTEST_SKIP() << problem;
        site_ = std::make_unique<platform::x11::X11Site>(live_.GetDisplay(), live_.Parent());
        control_->SetClientSite(site_.get());
        control_->SetMessageQueue(live_.Queue());
    }
    void TearDown() override {
        control_->InPlaceDeactivate();
        control_->SetClientSite(nullptr);
    }

    // The extent that converts to exactly the position's size, as a host sets it.
    void Place(const Rect& position) {
        const int32_t ppi = platform::x11::X11Window::kPixelsPerInch;
        control_->SetExtent({platform::MulDiv(position.Width(), platform::kHimetricPerInch, ppi),
                             platform::MulDiv(position.Height(), platform::kHimetricPerInch, ppi)});
    }
    xcb_window_t ControlWindow() const {
        return static_cast<platform::x11::X11Window*>(control_->GetWindow())->Id();
    }
    // Dispatches until the window shows the control's own frame at its size.
    ::testing::AssertionResult ShowsItsFrame() {
        const Rect position = control_->PositionRect();
        Frame expected, shown;
        const bool same = testing::Eventually(
            [&] {
                // The refresh thread may have moved the levels since.
                expected = control_->CaptureFrame(position.Width(), position.Height());
                shown = live_.Test().Pixels(ControlWindow(), {0, 0, position.Width(), position.Height()});
                return shown.rgb == expected.rgb;
            },
            [&] { live_.DispatchFor(20ms); });
        if (same) return ::testing::AssertionSuccess();
        std::size_t differing = 0;
        Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (std::size_t i = 0; i < std::min(shown.rgb.size(), expected.rgb.size()); ++i) {
            if (shown.rgb[i] == expected.rgb[i]) continue;
            ++differing;
            const int32_t x = int32_t(i / 3 % std::size_t(position.Width())), y = int32_t(i / 3 / std::size_t(position.Width()));
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
        return ::testing::AssertionFailure() << shown.width << "x" << shown.height << " shown, " << differing
                                             << " of " << expected.rgb.size() << " bytes differ, in (" << box.left << ", " << box.top
                                             << ", " << box.right << ", " << box.bottom << ")";
    }

    LiveX11 live_{GetParam()};
    std::unique_ptr<platform::x11::X11Site> site_;
    platform::RefPtr<Spectrel2> control_ = platform::MakeRef<Spectrel2>();
};

TEST_P(X11ControlTest, TheWindowShowsTheHeadlessFrameAfterActivationResizeAndExposure) {
    control_->Put<"VisType">(vtFFTFire);
    control_->Put<"BorderStyle">(2);
    const Rect first{20, 10, 420, 310};  // 400 × 300: more than one core request
    Place(first);
    ASSERT_EQ(control_->InPlaceActivate(platform::verb::InPlaceActivate, &first), platform::kOk);
    EXPECT_EQ(static_cast<platform::x11::X11Window*>(control_->GetWindow())->PutsThroughSharedMemory(), GetParam());
    // The first exposure paints it.
    EXPECT_TRUE(ShowsItsFrame()) << "after activation";

    control_->SetFormatArray(testing::kToneRate, MONO);
    const std::vector<int16_t> tone = testing::ToneBlock(1024);
    control_->SendArray(tone);
    for (int tick = 0; tick < 5; ++tick) control_->_OnTimer();
    EXPECT_TRUE(ShowsItsFrame()) << "after ticks";

    const Rect smaller{5, 5, 245, 165};
    Place(smaller);
    control_->SetObjectRects(smaller, smaller);
    control_->Redraw();
    EXPECT_TRUE(ShowsItsFrame()) << "after a resize";

    // Settled, so no tick redraws: another program paints over the window,
    // and only the exposure that follows can repaint it.
    for (int tick = 0; tick < 10000 && control_->AnimationPending(); ++tick) control_->_OnTimer();
    ASSERT_FALSE(control_->AnimationPending());
    live_.Test().Fill(ControlWindow(), {0, 0, 240, 160}, 0x00FF00FF);
    xcb_clear_area(live_.Test().Get(), 1, ControlWindow(), 0, 0, 0, 0);
    live_.Test().Sync();
    EXPECT_TRUE(ShowsItsFrame()) << "after an exposure";
}

// The server gets only the rectangle in which a frame differs from the one
// it has: another program's paint stays outside it, and everywhere after an
// exposure, when the server has lost what it showed.
TEST_P(X11ControlTest, AFrameReachesTheServerAsTheRectangleThatChangedAndWholeAfterAnExposure) {
    constexpr uint32_t kPaint = 0x00FF00FF;
    control_->Put<"VisType">(vtAnalog);
    const Rect position{10, 10, 410, 310};
    Place(position);
    ASSERT_EQ(control_->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    control_->SetFormatArray(testing::kToneRate, MONO);
    const std::vector<int16_t> tone = testing::ToneBlock(1024);
    control_->SendArray(tone);
    ASSERT_TRUE(ShowsItsFrame());
    const int32_t width = position.Width(), height = position.Height();
    const Frame before = control_->CaptureFrame(width, height);

    const auto paintOver = [&] {
        live_.Test().Fill(ControlWindow(), {0, 0, width, height}, kPaint);
        live_.Test().Sync();
    };
    const auto shown = [&] { return live_.Test().Pixels(ControlWindow(), {0, 0, width, height}); };
    const auto pixel = [](const Frame& f, int32_t x, int32_t y) {
        const std::size_t i = 3 * (std::size_t(y) * std::size_t(f.width) + std::size_t(x));
        return uint32_t(f.rgb[i]) << 16 | uint32_t(f.rgb[i + 1]) << 8 | f.rgb[i + 2];
    };
    // An unchanged frame puts nothing (once the window's first exposures are over).
    live_.DispatchFor(200ms);
    paintOver();
    control_->Redraw();
    live_.DispatchFor(50ms);
    live_.GetDisplay()->Synchronise();
    const Frame unchanged = shown();
    ASSERT_EQ(unchanged.width, width);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) ASSERT_EQ(pixel(unchanged, x, y), kPaint) << x << "," << y;
    }

    // Half the amplitude: the curve changes, the scale strips do not.
    std::vector<int16_t> quieter = tone;
    for (int16_t& sample : quieter) sample = int16_t(sample / 2);
    control_->SendArray(quieter);
    const Frame after = control_->CaptureFrame(width, height);
    Rect changed{width, height, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (pixel(before, x, y) == pixel(after, x, y)) continue;
            changed = {std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                       std::max(changed.bottom, y + 1)};
        }
    }
    ASSERT_LT(changed.left, changed.right);
    ASSERT_TRUE(changed.right < width || changed.bottom < height) << "the whole frame changed";
    Frame put;
    EXPECT_TRUE(testing::Eventually(
        [&] {
            put = shown();
            return put.width == width && pixel(put, changed.left, changed.top) == pixel(after, changed.left, changed.top);
        },
        [&] { live_.DispatchFor(20ms); }));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool inside = x >= changed.left && x < changed.right && y >= changed.top && y < changed.bottom;
            ASSERT_EQ(pixel(put, x, y), inside ? pixel(after, x, y) : kPaint) << x << "," << y;
        }
    }

    paintOver();
    xcb_clear_area(live_.Test().Get(), 1, ControlWindow(), 0, 0, 0, 0);
    live_.Test().Sync();
    EXPECT_TRUE(ShowsItsFrame()) << "after an exposure";
}

TEST_P(X11ControlTest, AWindowWithNothingToAnimateTakesNoCpu) {
    const Rect position{0, 0, 320, 200};
    Place(position);
    ASSERT_EQ(control_->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    live_.DispatchFor(300ms);  // the first paint and the first ticks
    // CPU time of the whole process (control thread, refresh thread) over a
    // couple of seconds of real time with the refresh thread ticking.
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto cpuBefore = cpuNow();
    live_.DispatchFor(2s);
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(cpuNow() - cpuBefore);
    // Generous: ~66 idle ticks cost well under a millisecond each, even
    // under a sanitizer; a busy wait would take the whole two seconds.
    RecordProperty("cpu_ms_in_2s", int(used.count()));
    EXPECT_LT(used.count(), 200) << "ms of CPU in 2 s with nothing to animate";
}

INSTANTIATE_TEST_SUITE_P(Puts, X11ControlTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "CoreRequests"; });

}  // namespace
}  // namespace spectrel2

namespace spectrel2 {
namespace {

// The window system's events as the messages a window procedure sees.
class X11MessagesTest : public ::testing::Test {
protected:
    struct Recorder : platform::MessageWindow {
        std::vector<platform::WindowMessage> seen;
        platform::MessageValue WindowProcedure(const platform::WindowMessage& message) override {
            if (message.id != msg::Paint) seen.push_back(message);
            return 0;
        }
    };

    void SetUp() override {
        if (const std::string problem = live_.Problem(); testing::CannotRun(problem)) GTEST_SKIP() << problem;
        window_ = platform::x11::X11Window::Create(live_.GetDisplay(), live_.Parent(), kAt,
                                                   platform::ControlFramework::kWindowClass);
        ASSERT_TRUE(window_);
        registration_ = live_.Queue()->RegisterWindow(recorder_);
        window_->PostMessagesTo(live_.Queue(), registration_.Handle());
        live_.DispatchFor(50ms);
        recorder_.seen.clear();
    }

    // The pointer at (x, y) of the control's window.
    void PointAt(int32_t x, int32_t y) { live_.Test().MovePointer(kAt.left + x, kAt.top + y); }
    void Press(bool down, uint8_t button = 1) { live_.Test().Button(button, down); }
    std::vector<platform::WindowMessage> Seen() {
        live_.DispatchFor(100ms);
        return std::exchange(recorder_.seen, {});
    }
    platform::WindowMessage Message(platform::MessageId id, platform::WParam keys, int32_t x, int32_t y) const {
        return {registration_.Handle(), id, keys, platform::LParamFromPoint({x, y})};
    }

    static constexpr Rect kAt{50, 40, 250, 190};
    static constexpr platform::WParam kLeftHeld = 1;
    LiveX11 live_{true};
    Recorder recorder_;
    std::unique_ptr<platform::x11::X11Window> window_;
    platform::MessageQueue::Registration registration_;
};

TEST_F(X11MessagesTest, PointerInputArrivesAsThePointerMessages) {
    PointAt(30, 20);
    EXPECT_EQ(Seen(), (std::vector{Message(msg::MouseMove, 0, 30, 20)}));

    Press(true);
    Press(false);
    const platform::WindowMessage activate{registration_.Handle(), msg::MouseActivate, 0, 0};
    EXPECT_EQ(Seen(), (std::vector{activate, Message(msg::LeftButtonDown, kLeftHeld, 30, 20),
                                   Message(msg::LeftButtonUp, 0, 30, 20)}));

    // Away from the first click, so the next press starts a new one.
    PointAt(100, 100);
    Seen();
    for (int i = 0; i < 2; ++i) {
        Press(true);
        Press(false);
    }
    EXPECT_EQ(Seen(), (std::vector{activate, Message(msg::LeftButtonDown, kLeftHeld, 100, 100),
                                   Message(msg::LeftButtonUp, 0, 100, 100), activate,
                                   Message(msg::LeftButtonDoubleClick, kLeftHeld, 100, 100),
                                   Message(msg::LeftButtonUp, 0, 100, 100)}));

    // The other buttons only activate, and break a double click in between.
    PointAt(60, 60);
    Press(true);
    Press(false);
    Seen();
    Press(true, 3);
    Press(false, 3);
    Press(true);
    Press(false);
    EXPECT_EQ(Seen(), (std::vector{activate, activate, Message(msg::LeftButtonDown, kLeftHeld, 60, 60),
                                   Message(msg::LeftButtonUp, 0, 60, 60)}));
}

TEST_F(X11MessagesTest, WithoutCaptureNothingArrivesFromOutsideTheWindow) {
    PointAt(10, 10);
    Press(true);
    // Held and dragged out: X keeps sending to the window; the window drops it.
    PointAt(-20, 10);
    PointAt(300, 300);
    Press(false);
    EXPECT_EQ(Seen(), (std::vector{Message(msg::MouseMove, 0, 10, 10),
                                   platform::WindowMessage{registration_.Handle(), msg::MouseActivate, 0, 0},
                                   Message(msg::LeftButtonDown, kLeftHeld, 10, 10)}));
}

TEST_F(X11MessagesTest, AMoveBySomeoneElseArrivesAsMovedButTheWindowsOwnMovesDoNot) {
    window_->SetPosition({60, 50, 260, 200}, {60, 50, 260, 200});
    EXPECT_TRUE(Seen().empty());
    const uint32_t to[] = {70, 65};
    xcb_configure_window(live_.Test().Get(), window_->Id(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    live_.Test().Sync();
    EXPECT_EQ(Seen(), (std::vector{Message(msg::Move, 0, 70, 65)}));
    EXPECT_EQ(window_->Position(), (Rect{70, 65, 270, 215}));
}

}  // namespace
}  // namespace spectrel2

namespace spectrel2 {
namespace {

// The native facade hosted in a window of another client, driven the way a
// toolkit's main loop drives it: wait on its descriptor, then dispatch.
TEST(X11FacadeTest, AHostsLoopOnTheDescriptorShowsTheFrameAndFollowsPlacement) {
    LiveX11 live(true);
    if (const std::string problem = live.Problem(); testing::CannotRun(problem)) GTEST_SKIP() << problem;
    Control control;
    control.SetVisType(vtFFTLinear);
    EXPECT_EQ(control.MessageDescriptor(), -1);
    EXPECT_FALSE(control.ActivateInWindow({0x7FFFFFF0, live.Display()}, {0, 0, 100, 100})) << "no such parent";
    EXPECT_FALSE(control.ActivateInWindow({live.Parent(), live.Display()}, {0, 0, 0, 100}));
    ASSERT_TRUE(control.ActivateInWindow({live.Parent(), live.Display()}, {30, 20, 230, 170}));
    const int descriptor = control.MessageDescriptor();
    ASSERT_GE(descriptor, 0);

    const auto shows = [&](const Rect& at) {
        return testing::Eventually(
            [&] {
                const Frame shown = live.Test().Pixels(live.Parent(), at);
                return !shown.rgb.empty() && shown.rgb == control.CaptureFrame(at.Width(), at.Height()).rgb;
            },
            [&] {
                pollfd ready{descriptor, POLLIN, 0};
                poll(&ready, 1, 50);
                control.DispatchPendingMessages();
            });
    };
    EXPECT_TRUE(shows({30, 20, 260, 190}));
    EXPECT_TRUE(control.WindowFrame().rgb == control.CaptureFrame(230, 170).rgb);
    control.SetPlacement({10, 10, 150, 100});
    EXPECT_TRUE(shows({10, 10, 160, 110}));
    control.Deactivate();
    EXPECT_EQ(control.MessageDescriptor(), -1);
}

}  // namespace
}  // namespace spectrel2

namespace spectrel2 {
namespace {

// Real pointer input through the control's pointer entries: the mouse events
// with the mapped values, and a double click's sequence.
TEST(X11PointerEventsTest, XTestInputRaisesTheMouseEventsWithTheMappedValues) {
    LiveX11 live(true);
    if (const std::string problem = live.Problem(); testing::CannotRun(problem)) GTEST_SKIP() << problem;
    Control control;
    control.SetVisType(vtFFTLinear);
    // Both strips off: the plot is the whole 200 × 200, 0 to 22000 Hz and 0 to -90 dB.
    control.SetScaleXVisible(false);
    control.SetScaleYVisible(false);
    std::vector<MouseEvent> heard;
    control.ConnectMouseEvents([&heard](const MouseEvent& e) { heard.push_back(e); });
    constexpr int32_t kLeft = 40, kTop = 30;
    ASSERT_TRUE(control.ActivateInWindow({live.Parent(), live.Display()}, {kLeft, kTop, 200, 200}));
    const auto dispatch = [&](std::chrono::milliseconds span) {
        const auto deadline = Clock::now() + span;
        while (Clock::now() < deadline) {
            pollfd ready{control.MessageDescriptor(), POLLIN, 0};
            poll(&ready, 1, 10);
            control.DispatchPendingMessages();
        }
    };
    dispatch(100ms);
    heard.clear();

    live.Test().MovePointer(kLeft + 100, kTop + 100);
    dispatch(100ms);
    EXPECT_EQ(heard, (std::vector{MouseEvent{MouseEventKind::Move, 100, 100, 11000, -45}}));

    heard.clear();
    for (int i = 0; i < 2; ++i) {
        live.Test().Button(1, true);
        live.Test().Button(1, false);
    }
    dispatch(100ms);
    const MouseEvent down{MouseEventKind::Down, 100, 100, 11000, -45}, up{MouseEventKind::Up, 100, 100, 11000, -45};
    const MouseEvent click{MouseEventKind::Click, 100, 100, 0, 0}, twice{MouseEventKind::DoubleClick, 0, 0, 0, 0};
    EXPECT_EQ(heard, (std::vector{down, up, click, twice, up, click}));
}

}  // namespace
}  // namespace spectrel2
