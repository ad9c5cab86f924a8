// Raising through a connection point: every sink connected when the event
// began hears it in slot order, and a sink that disconnects itself, or
// another, during the call is safe.

#include <gtest/gtest.h>

#include <vector>

#include "platform/windows/component_interfaces.hpp"
#include "platform/windows/connection_points.hpp"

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

// A sink that records the calls it hears and, when told, unadvises cookies
// of its point while it is being called.
class Sink final : public IDispatch {
public:
    Sink(std::vector<int>& heard, int name) : heard_(heard), name_(name) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, DIID__ISpectrel2Events))
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
        heard_.push_back(name_ * 100 + id);
        EXPECT_EQ(parameters->cArgs, 2u);
        // Held by the raising point while it is called, whatever it unadvises.
        EXPECT_GE(references, 1u);
        for (DWORD cookie : unadvise) point->Unadvise(cookie);
        unadvise.clear();
        return E_FAIL;  // ignored
    }

    ULONG references = 0;
    ConnectionPoint* point = nullptr;
    std::vector<DWORD> unadvise;

private:
    std::vector<int>& heard_;
    int name_;
};

TEST(ConnectionPoint, SinksThatDisconnectDuringAnEventAreSafe) {
    Container container;
    ConnectionPoint point(container, DIID__ISpectrel2Events);
    std::vector<int> heard;
    Sink first(heard, 1), second(heard, 2), third(heard, 3);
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
