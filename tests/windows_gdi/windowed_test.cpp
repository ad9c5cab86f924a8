// The control in a real window of a plain host window (needs a display):
// the window's class asks for double clicks; the refresh thread animates it
// through the thread's message queue and the window shows the frames the
// control composes, which agree with the software rasteriser's where no text
// is drawn; paint, erase, move, focus and mouse activation arrive as real
// window messages through the control's message map.

#include "platform/windows/window/control_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "platform/windows/window/windows_thread.hpp"
#include "tests/lifecycle/tone.hpp"
#include "tests/windows_gdi/host_surfaces.hpp"
#include "tests/windows_gdi/pixel_diff.hpp"
#include "tests/windows_gdi/windows_pump.hpp"

namespace spectrel2::testing {
namespace {

using platform::Rect;
using platform::Size;
using platform::windows::ControlWindow;

class RecordingSite final : public platform::windows::WindowSite {
public:
    using WindowSite::WindowSite;
    void OnPosRectChange(const Rect& position) override { positions.push_back(position); }
    void OnFocus(platform::KeyboardFocus focus) override { focusChanges.push_back(focus); }
    std::vector<Rect> positions;
    std::vector<platform::KeyboardFocus> focusChanges;
};

// Counts its ticks and records the messages its window procedure and the
// default processing get.
class TickingControl : public Spectrel2 {
public:
    platform::Status _OnTimer() override {
        ++ticks;
        return Spectrel2::_OnTimer();
    }
    platform::MessageValue WindowProcedure(const platform::WindowMessage& message) override {
        received.push_back(message.id);
        return Spectrel2::WindowProcedure(message);
    }
    platform::MessageValue DefaultWindowProcedure(const platform::WindowMessage& message) override {
        defaulted.push_back(message.id);
        return Spectrel2::DefaultWindowProcedure(message);
    }
    bool Received(platform::MessageId id) const {
        return std::find(received.begin(), received.end(), id) != received.end();
    }
    std::atomic<int> ticks{0};
    std::vector<platform::MessageId> received, defaulted;
};

// A control whose handling of every message fails.
class FailingControl final : public platform::MessageWindow {
public:
    platform::MessageValue WindowProcedure(const platform::WindowMessage&) override { throw std::bad_alloc(); }
};

// No exception from the control reaches the system's frames or the sender:
// a message the control fails on gets the default processing, and a paint
// that fails still validates the window.
TEST(ControlWindowBoundary, AMessageTheControlFailsOnGetsTheDefaultProcessing) {
    HostWindow host{{400, 300}};
    ASSERT_NE(host.Get(), nullptr) << "no window: is there a display?";
    auto window = ControlWindow::Create(host.Get(), {10, 20, 110, 120}, {});
    ASSERT_NE(window, nullptr);
    FailingControl control;
    window->RouteMessagesTo(&control);

    POINT inside{50, 50};
    ClientToScreen(window->Handle(), &inside);
    EXPECT_EQ(SendMessageW(window->Handle(), WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);

    InvalidateRect(window->Handle(), nullptr, FALSE);
    UpdateWindow(window->Handle());
    EXPECT_FALSE(GetUpdateRect(window->Handle(), nullptr, FALSE));
    window->RouteMessagesTo(nullptr);
}

class WindowedControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.Get(), nullptr) << "no window: is there a display?";
        control->SetClientSite(&site);
        control->SetMemorySurfaceMaker(&platform::gdi::CreateMemorySurface);
        control->SetControlThread(platform::windows::WindowsThread::OfCurrentThread());
    }
    void TearDown() override {
        control->InPlaceDeactivate();
        control->SetClientSite(nullptr);
    }

    // The extent at first converts to 192 x 192 pixels.
    void Activate(int32_t verb = platform::verb::InPlaceActivate, Rect position = {0, 0, 192, 192}) {
        ASSERT_EQ(control->InPlaceActivate(verb, &position), platform::kOk);
        ASSERT_NE(control->GetWindow(), nullptr);
    }
    HWND Window() const { return static_cast<ControlWindow*>(control->GetWindow())->Handle(); }
    std::vector<uint32_t> WindowPixels(Size expected = {192, 192}) const {
        Size size;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(control->GetWindow()->ReadPixels(size, pixels));
        EXPECT_EQ(size, expected);
        return pixels;
    }

    HostWindow host{{400, 300}};
    RecordingSite site{host.Get()};
    platform::RefPtr<TickingControl> control = platform::MakeRef<TickingControl>();
};

// Two quick clicks of the real pointer arrive as a press and a double click.
TEST_F(WindowedControl, ItsWindowClassAsksForDoubleClicks) {
    Activate();
    EXPECT_NE(GetClassLongPtrW(Window(), GCL_STYLE) & CS_DBLCLKS, 0u);
    EXPECT_EQ(GetParent(Window()), host.Get());

    POINT centre{96, 96};
    ClientToScreen(Window(), &centre);
    SetCursorPos(centre.x, centre.y);
    INPUT clicks[4] = {};
    const DWORD buttons[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 4; ++i) {
        clicks[i].type = INPUT_MOUSE;
        clicks[i].mi.dwFlags = buttons[i];
    }
    ASSERT_EQ(SendInput(4, clicks, sizeof(INPUT)), 4u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return control->Received(WM_LBUTTONDBLCLK); }, std::chrono::seconds(3)));
    EXPECT_TRUE(control->Received(WM_LBUTTONDOWN));
}

// A notification the host reflects back reaches the default processing as
// the message it reflects.
TEST_F(WindowedControl, ReflectedNotificationsGoToTheDefaultProcessingAsTheirOriginal) {
    Activate();
    constexpr UINT kReflected = 0x2000 + WM_COMMAND;
    EXPECT_EQ(SendMessageW(Window(), kReflected, 1, 0), 0);
    ASSERT_FALSE(control->defaulted.empty());
    EXPECT_EQ(control->defaulted.back(), static_cast<platform::MessageId>(WM_COMMAND));
}

// The window shows what the control composes; with no text, that is what the
// software rasteriser composes from the same input after as many ticks.
TEST_F(WindowedControl, AnimatesFromTheRefreshThreadAndShowsTheComposedFrames) {
    const auto configure = [](Spectrel2& c) {
        c.Put<"ScaleXVisible">(0);
        c.Put<"ScaleYVisible">(0);
        c.Put<"BorderStyle">(bSingle);
        c.Put<"BorderColor">(0x0000A0FFu);
        c.SetFormatArray(kToneRate, MONO);
    };
    configure(*control);
    Activate();
    // Two activation verbs leave one thread running.
    Activate(platform::verb::UIActivate);
    control->SendArray(ToneBlock(1024));
    ASSERT_TRUE(PumpMessagesUntil([&] { return control->ticks >= 4; }));
    // No tick runs between these two reads: ticks run only while this thread
    // dispatches messages.
    const auto shown = WindowPixels();
    const Frame composed = control->CaptureFrame(192, 192);
    const int ticks = control->ticks;

    auto reference = platform::MakeRef<Spectrel2>();
    configure(*reference);
    reference->SendArray(ToneBlock(1024));
    for (int t = 0; t < ticks; ++t) reference->_OnTimer();
    const Frame raster = reference->CaptureFrame(192, 192);

    const auto pixelsOf = [](const Frame& frame) {
        std::vector<uint32_t> pixels(frame.rgb.size() / 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = platform::Rgb{frame.rgb[3 * i], frame.rgb[3 * i + 1], frame.rgb[3 * i + 2]}.Pixel();
        }
        return pixels;
    };
    const PixelDiff againstCapture = ComparePixels(pixelsOf(composed), shown, {192, 192});
    EXPECT_EQ(againstCapture.count, 0) << Describe(againstCapture);
    const PixelDiff againstRaster = ComparePixels(pixelsOf(raster), shown, {192, 192});
    EXPECT_EQ(againstRaster.count, 0) << Describe(againstRaster);

    // Deactivated while ticks are in flight: the stop carries out the one
    // already sent, the window goes, and no tick follows.
    const HWND window = Window();
    ASSERT_EQ(control->InPlaceDeactivate(), platform::kOk);
    EXPECT_FALSE(IsWindow(window));
    const int ticksAtStop = control->ticks;
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(control->ticks, ticksAtStop);
}

TEST_F(WindowedControl, PaintsOnAPaintMessageAndErasesNothing) {
    control->Put<"BackColor">(0x00204080u);
    Activate();
    // Scribble over the window, then let the system ask for a paint.
    {
        auto surface = control->GetWindow()->AcquireSurface();
        surface->SetBackgroundColour({255, 0, 255});
        surface->FillRect({0, 0, 192, 192});
    }
    InvalidateRect(Window(), nullptr, FALSE);
    UpdateWindow(Window());
    const auto painted = WindowPixels();
    EXPECT_EQ(painted[96 * 192 + 50], (platform::Rgb{0x80, 0x40, 0x20}.Pixel()));

    HDC dc = GetDC(Window());
    EXPECT_EQ(SendMessageW(Window(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(Window(), dc);
    EXPECT_EQ(WindowPixels(), painted);
}

TEST_F(WindowedControl, AMoveOfItsWindowRefitsItToTheExtent) {
    Activate();
    SendMessageW(Window(), WM_MOVE, 0, MAKELPARAM(10, 20));
    const Rect expected{10, 20, 202, 212};
    EXPECT_EQ(control->PositionRect(), expected);
    ASSERT_FALSE(site.positions.empty());
    EXPECT_EQ(site.positions.back(), expected);
    RECT placed{};
    GetWindowRect(Window(), &placed);
    MapWindowPoints(nullptr, host.Get(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ((Rect{placed.left, placed.top, placed.right, placed.bottom}), expected);
}

// The clip rectangle limits what shows of the window; a clip that covers it
// all lifts the limit.
TEST_F(WindowedControl, ObjectRectanglesPlaceAndClipTheWindow) {
    Activate();
    control->SetObjectRects({30, 40, 130, 100}, {50, 40, 400, 90});
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(Window(), region), SIMPLEREGION);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ((Rect{box.left, box.top, box.right, box.bottom}), (Rect{20, 0, 100, 50}));
    control->SetObjectRects({30, 40, 130, 100}, {0, 0, 400, 300});
    EXPECT_EQ(GetWindowRgn(Window(), region), ERROR) << "no region";
    DeleteObject(region);
    RECT client{};
    GetClientRect(Window(), &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 60);
}

TEST_F(WindowedControl, FocusAndMouseActivationUIActivate) {
    Activate();
    EXPECT_FALSE(control->IsUIActive());
    SendMessageW(Window(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host.Get()),
                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_TRUE(control->IsUIActive());
    SetFocus(Window());
    SetFocus(nullptr);
    ASSERT_EQ(site.focusChanges.size(), 2u);
    EXPECT_EQ(site.focusChanges[0], platform::KeyboardFocus::Gained);
    EXPECT_EQ(site.focusChanges[1], platform::KeyboardFocus::Lost);
}

}  // namespace
}  // namespace spectrel2::testing
