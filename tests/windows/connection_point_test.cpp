// Raising through a connection point: every sink connected when the event
// began hears it in slot order, and a sink that disconnects itself, or
// another, during the call is safe.

#include <gtest/gtest.h>

#include <vector>

#include "platform/windows/connection_points.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows {
namespace {

using test::EventSink;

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

TEST(ConnectionPoint, SinksThatDisconnectDuringAnEventAreSafe) {
    Container container;
    ConnectionPoint point(container, DIID__ISpectrel2Events);
    std::vector<int> heard;
    EventSink first(&heard, 1), second(&heard, 2), third(&heard, 3);
    // Their answers are ignored.
    for (EventSink* sink : {&first, &second, &third}) sink->answer = E_FAIL;
    DWORD cookies[3] = {};
    ASSERT_EQ(point.Advise(&first, &cookies[0]), S_OK);
    ASSERT_EQ(point.Advise(&second, &cookies[1]), S_OK);
    ASSERT_EQ(point.Advise(&third, &cookies[2]), S_OK);
    // The first disconnects itself and the second while it hears the event.
    first.point = &point;
    first.unadvise = {cookies[0], cookies[1]};

    VARIANT arguments[2] = {};
    arguments[0].vt = arguments[1].vt = VT_I4;
    DISPPARAMS parameters{arguments, nullptr, 2, 0};
    point.InvokeSinks(4, parameters);
    EXPECT_EQ(heard, (std::vector<int>{104, 204, 304}));
    EXPECT_EQ(third.arguments, 2u);
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 0u);

    heard.clear();
    point.InvokeSinks(5, parameters);
    EXPECT_EQ(heard, (std::vector<int>{305}));
    EXPECT_EQ(point.Unadvise(cookies[2]), S_OK);
    EXPECT_EQ(third.references, 0u);
    EXPECT_EQ(container.references, 0u);
}

}  // namespace
}  // namespace spectrel2::windows
