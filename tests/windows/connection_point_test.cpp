// Raising through a connection point: the sinks in slot order, each invoked
// as a method in the user-default locale with a fresh result location, the
// slots read as the walk reaches them; and the control's window messages
// arriving there as _ISpectrel2Events calls.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "component/windows/connection_point_events.hpp"
#include "component/windows/connection_points.hpp"
#include "control/spectrel2.hpp"
#include "platform/headless/headless_window.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows {
namespace {

// A container that only counts: the connection point counts on it.
class Container final : public IConnectionPointContainer {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
    ULONG references = 0;
};

using test::EventSink;
using Call = test::SinkCall;

TEST(ConnectionPoint, TheWalkReadsEachSlotWhenItsTurnComes) {
    Container container;
    ConnectionPoint point(container, DIID__ISpectrel2Events);
    std::vector<Call> heard;
    EventSink first(&heard, 1), second(&heard, 2), third(&heard, 3), newcomer(&heard, 4), last(&heard, 5),
        filler(&heard, 6);
    DWORD cookies[3] = {};
    ASSERT_EQ(point.Advise(&first, &cookies[0]), S_OK);
    ASSERT_EQ(point.Advise(&second, &cookies[1]), S_OK);
    ASSERT_EQ(point.Advise(&third, &cookies[2]), S_OK);
    // The first disconnects itself and the second, which is then skipped,
    // and advises a newcomer into its own slot, already passed. The third
    // fills the second's slot, passed too, and adds one more at the end,
    // beyond the slots counted at the start: all three wait for the next call.
    first.point = third.point = &point;
    first.unadvise = {cookies[0], cookies[1]};
    first.advise = {&newcomer};
    third.advise = {&filler, &last};

    VARIANT arguments[2] = {};
    arguments[0].vt = arguments[1].vt = VT_I4;
    arguments[0].lVal = 8;
    arguments[1].lVal = 7;
    DISPPARAMS parameters{arguments, nullptr, 2, 0};
    point.InvokeSinks(4, parameters);
    EXPECT_EQ(heard, (std::vector<Call>{{1, 4, {8, 7}}, {3, 4, {8, 7}}}));
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 0u);

    heard.clear();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    point.InvokeSinks(5, none);
    EXPECT_EQ(heard, (std::vector<Call>{{4, 5, {}}, {6, 5, {}}, {3, 5, {}}, {5, 5, {}}}));
    for (const DWORD cookie : {1, 2, 3, 4}) EXPECT_EQ(point.Unadvise(cookie), S_OK) << cookie;
    for (const DWORD cookie : {0, 1, 5}) EXPECT_EQ(point.Unadvise(cookie), CONNECT_E_NOCONNECTION) << cookie;
    for (const EventSink* sink : {&third, &newcomer, &last, &filler}) EXPECT_EQ(sink->references, 0u);
    EXPECT_EQ(container.references, 0u);
}

// The control in a headless host, its events connected to the point as the
// component connects them.
TEST(ConnectionPointEvents, TheWindowsPointerMessagesReachTheSinksAsEventCalls) {
    testing::RecordingSite site{
        [](const platform::Rect& position) { return std::make_unique<platform::HeadlessWindow>(position); }};
    const auto control = platform::MakeRef<Spectrel2>();
    control->SetClientSite(&site);
    Container container;
    ConnectionPoint point(container, DIID__ISpectrel2Events);
    const input::Connection connection = control->ConnectEventSink(platform::MakeRef<ConnectionPointEvents>(point));
    ASSERT_NE(connection, input::kNoConnection);
    std::vector<Call> heard;
    EventSink sink(&heard, 1);
    DWORD cookie = 0;
    ASSERT_EQ(point.Advise(&sink, &cookie), S_OK);

    // Without scale strips the plot is the whole 200 × 200 window.
    control->Put<"VisType">(vtFFTLinear);
    control->Put<"ScaleXVisible">(0);
    control->Put<"ScaleYVisible">(0);
    const platform::Rect position{0, 0, 200, 200};
    // An extent of 200 × 200 pixels at 96 pixels per inch.
    control->SetExtent({5292, 5292});
    ASSERT_EQ(control->InPlaceActivate(platform::verb::InPlaceActivate, &position), platform::kOk);
    ASSERT_EQ(control->PositionRect(), position);

    const LPARAM at = MAKELPARAM(100, 50);
    for (const UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}) {
        control->SendWindowMessage(message, 0, at);
    }
    EXPECT_EQ(heard, (std::vector<Call>{{1, 1, {-22, 11000, 50, 100}},
                                        {1, 3, {-22, 11000, 50, 100}},
                                        {1, 2, {-22, 11000, 50, 100}},
                                        {1, 4, {50, 100}},
                                        {1, 5, {}}}));

    EXPECT_TRUE(control->DisconnectEventSink(connection));
    control->InPlaceDeactivate();
    control->SetClientSite(nullptr);
    EXPECT_EQ(point.Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.references, 0u);
    EXPECT_EQ(container.references, 0u);
}

}  // namespace
}  // namespace spectrel2::windows
