// The control's identity and host services: its query table, object safety,
// class information, connection points, the class factory with the module's
// lock count, and a tick through a reference marshalled to another thread.

#include <atomic>
#include <thread>
#include <vector>

#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

// Exercises the control from the outside, through the module's getClassObject and canUnloadNow and
// the COM interfaces they lead to. SetUp requires both entry points, Factory fetches the class
// factory, and Create makes a control through a temporary one. Lifetime is read from the unload
// answer: S_FALSE while something still holds the module, S_OK once nothing does, so the order in
// which a test drops its pointers is part of what it checks. Sinks and the aggregating object live
// on the stack and expose their reference counts for the same purpose. The last test needs two
// threads and a message loop.
class Object : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_TRUE(module.getClassObject && module.canUnloadNow);
    }
    // A fatal gtest assertion only compiles in a function returning void, so a failure here is
    // recorded and the test goes on with the pointer as it stands.
    ComPtr<IClassFactory> Factory() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(module.getClassObject(CLSID_Spectrel2, IID_IClassFactory, factory.PutVoid()), S_OK);
        return factory;
    }
    // The factory is a temporary released at the end of the statement, so afterwards the returned
    // pointer is the only thing this helper leaves holding the module.
    ComPtr<ISpectrel2> Create() {
        ComPtr<ISpectrel2> control;
        EXPECT_EQ(Factory()->CreateInstance(nullptr, __uuidof(ISpectrel2), control.PutVoid()), S_OK);
        return control;
    }

    // A fixture member outlives the locals of the test body, so the COM pointers there are
    // released before the module object is destroyed.
    Module module;
};

// The script engines' extended dispatch interface.
constexpr IID kDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

// Drops the HRESULT: a refused interface shows as an empty pointer. The answer is kept as IUnknown
// whatever iid was asked for, which works because every COM interface begins with IUnknown's
// methods. Only answers for IID_IUnknown may be compared to decide whether two pointers are the
// same object.
template <class T>
ComPtr<IUnknown> Query(const ComPtr<T>& object, REFIID iid) {
    ComPtr<IUnknown> answer;
    object->QueryInterface(iid, answer.PutVoid());
    return answer;
}

TEST_F(Object, AnswersItsInterfacesWithOneIdentity) {
    const ComPtr<ISpectrel2> control = Create();
    const ComPtr<IUnknown> identity = Query(control, IID_IUnknown);
    ASSERT_TRUE(identity);
    const IID answered[] = {__uuidof(ISpectrel2),         IID_IDispatch,           IID_IConnectionPointContainer,
                            IID_IProvideClassInfo,        IID_IProvideClassInfo2,  __uuidof(IObjectSafety)};
    for (const IID& iid : answered) {
        const ComPtr<IUnknown> answer = Query(control, iid);
        ASSERT_TRUE(answer);
        // COM requires IUnknown to come back as the same pointer whichever interface is asked; the
        // next check makes sure the way back to ISpectrel2 is open from each of them too.
        EXPECT_EQ(Query(answer, IID_IUnknown).Get(), identity.Get());
        EXPECT_TRUE(Query(answer, __uuidof(ISpectrel2)));
    }
    // Stricter than the identity rule: both identifiers must give the very same interface pointer,
    // not just the same object.
    EXPECT_EQ(Query(control, IID_IDispatch).Get(), Query(control, __uuidof(ISpectrel2)).Get());

    const IID refused[] = {IID_IPersistPropertyBag, IID_IPersistStream, IID_ISupportErrorInfo, kDispatchEx,
                           DIID__ISpectrel2Events, IID_IClassFactory};
    for (const IID& iid : refused) {
        // Starts non-null, so the null found afterwards proves that the refusal cleared the out
        // parameter.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(control->QueryInterface(iid, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_EQ(control->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Object, ObjectSafetyAsScriptHostsAskIt) {
    const ComPtr<IObjectSafety> safety = Create().As<IObjectSafety>();
    ASSERT_TRUE(safety);
    DWORD supported = 0, enabled = 0;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, DWORD{INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA});
    // Both options are supported but neither is on until a host asks for it.
    EXPECT_EQ(enabled, 0u);

    // The second argument masks the bits to change and the third gives their values. The caller
    // bit is 1 and the data bit 2: this call turns on 1, the next turns on 2 without touching 1,
    // and the total is 3. Each step names a different interface, so the options must belong to the
    // object and not to a single interface.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              S_OK);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(__uuidof(ISpectrel2), INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                INTERFACESAFE_FOR_UNTRUSTED_DATA),
              S_OK);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IConnectionPointContainer, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, DWORD{INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA});
    // Mask 1 with value 0 clears just the caller bit: 3 becomes 2.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0), S_OK);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, DWORD{INTERFACESAFE_FOR_UNTRUSTED_DATA});

    // Another option bit fails and changes nothing; an interface not answered is not supported.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0x4 | INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0x5), E_FAIL);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    // Still 2. The rejected mask 0x5 also held the valid caller bit, which must not be applied on
    // its own.
    EXPECT_EQ(enabled, DWORD{INTERFACESAFE_FOR_UNTRUSTED_DATA});
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 1, 1), E_NOINTERFACE);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IPersistPropertyBag, &supported, &enabled), E_NOINTERFACE);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
}

TEST_F(Object, ClassInformationAndDefaultSource) {
    const ComPtr<IProvideClassInfo2> classInfo = Create().As<IProvideClassInfo2>();
    ASSERT_TRUE(classInfo);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(classInfo->GetClassInfo(info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, CLSID_Spectrel2));
    // The attribute block belongs to the type info and has to be handed back while info is still
    // held.
    info->ReleaseTypeAttr(attributes);
    EXPECT_EQ(LibraryVersion(*info.Get()), 2);

    // Starts as a different identifier, so a match can only come from the call itself.
    GUID guid = IID_IUnknown;
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, DIID__ISpectrel2Events));
    // 2 is not a kind the control knows. The guid still holds the events identifier from the call
    // above, so GUID_NULL afterwards shows that the failure cleared it.
    EXPECT_EQ(classInfo->GetGUID(2, &guid), E_INVALIDARG);
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    EXPECT_EQ(classInfo->GetClassInfo(nullptr), E_POINTER);
}

TEST_F(Object, ConnectionPointsKeepOrderedSlots) {
    const ComPtr<IConnectionPointContainer> container = Create().As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> events, notices, other;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ISpectrel2Events, events.Put()), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, notices.Put()), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, other.Put()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(other);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
    // One place more than there are points, so Next runs out and must answer S_FALSE with the true
    // count, 2.
    IConnectionPoint* listed[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(3, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // The enumerator must list the same objects FindConnectionPoint gave, events before property
    // notices.
    EXPECT_EQ(listed[0], events.Get());
    EXPECT_EQ(listed[1], notices.Get());
    // Next returns raw pointers with a reference added for the caller, so each is given back by
    // hand.
    for (ULONG i = 0; i < fetched; ++i) listed[i]->Release();
    IID iid{};
    EXPECT_EQ(events->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID__ISpectrel2Events));
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(events->GetConnectionPointContainer(back.Put()), S_OK);
    // The container pointers need not be equal; their IUnknown pointers must be.
    EXPECT_EQ(Query(back, IID_IUnknown).Get(), Query(container, IID_IUnknown).Get());

    EventSink a, b, c, d;
    DWORD cookies[4] = {};
    ASSERT_EQ(events->Advise(&a, &cookies[0]), S_OK);
    ASSERT_EQ(events->Advise(&b, &cookies[1]), S_OK);
    ASSERT_EQ(events->Advise(&c, &cookies[2]), S_OK);
    // Cookies are slot numbers counted from 1, so the second sink gets 2 and 0 never names a
    // connection.
    EXPECT_EQ(cookies[1], 2u);
    ASSERT_EQ(events->Unadvise(cookies[1]), S_OK);
    // Unadvise has to return what Advise took, leaving the sink with no references at once.
    EXPECT_EQ(b.references, 0u);
    // A cookie already used up, zero and a number beyond the slots are all refused alike.
    EXPECT_EQ(events->Unadvise(cookies[1]), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(events->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(events->Unadvise(77), CONNECT_E_NOCONNECTION);
    // The new sink takes the emptied slot.
    ASSERT_EQ(events->Advise(&d, &cookies[3]), S_OK);
    EXPECT_EQ(cookies[3], 2u);

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(events->EnumConnections(connections.Put()), S_OK);
    CONNECTDATA data[4] = {};
    ASSERT_EQ(connections->Next(4, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // Slots ran a, b, c as 1, 2, 3; b left and d took slot 2. The enumeration follows the slots,
    // not the order of arrival, so d comes before c although it connected last.
    const std::pair<IUnknown*, DWORD> expected[] = {{&a, 1}, {&d, 2}, {&c, 3}};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(data[i].pUnk, expected[i].first);
        EXPECT_EQ(data[i].dwCookie, expected[i].second);
        // Each entry carries a reference for the caller, which would otherwise spoil the sink
        // counts at the end.
        data[i].pUnk->Release();
    }

    // A sink that does not speak the interface cannot connect.
    DWORD cookie = 0;
    // Sink a is accepted by the events point above but does not answer IPropertyNotifySink, which
    // this point asks for.
    EXPECT_EQ(notices->Advise(&a, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(events->Advise(nullptr, &cookie), E_POINTER);
    for (DWORD used : {cookies[0], cookies[2], cookies[3]}) EXPECT_EQ(events->Unadvise(used), S_OK);
    // Let go before the counts are read, so that no reference the enumerator may hold on a sink is
    // left in the sum.
    connections = nullptr;
    EXPECT_EQ(a.references + c.references + d.references, 0u);
}

TEST_F(Object, HeldConnectionPointsAndEnumeratorsKeepTheControlAlive) {
    ComPtr<IConnectionPoint> point;
    ComPtr<IEnumConnectionPoints> points;
    {
        // The container pointer ends with this block; from then on only the connection point and
        // the enumerator can keep the control alive.
        const ComPtr<IConnectionPointContainer> container = Create().As<IConnectionPointContainer>();
        ASSERT_EQ(container->FindConnectionPoint(DIID__ISpectrel2Events, point.Put()), S_OK);
        ASSERT_EQ(container->EnumConnectionPoints(points.Put()), S_OK);
    }
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    EventSink sink;
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
    // The two enumerators remain. The point can go although the sink is still connected.
    point = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    ComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.Put()), S_OK);
    points = nullptr;
    // The original was never advanced, so its clone begins at the first point: skipping 2 passes
    // both, and one more finds the end.
    EXPECT_EQ(clone->Skip(2), S_OK);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    clone = nullptr;

    // The enumerator of connections alone still holds the module, and its
    // clone does too.
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    ComPtr<IEnumConnections> connectionsClone;
    ASSERT_EQ(connections->Clone(connectionsClone.Put()), S_OK);
    connections = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    CONNECTDATA data{};
    // The count may be null because exactly one item is requested; S_OK already says it was
    // delivered.
    ASSERT_EQ(connectionsClone->Next(1, &data, nullptr), S_OK);
    EXPECT_EQ(data.pUnk, static_cast<IUnknown*>(&sink));
    EXPECT_EQ(data.dwCookie, cookie);
    data.pUnk->Release();
    connectionsClone = nullptr;
    // The control went with the last reference, and its connections with it.
    EXPECT_EQ(sink.references, 0u);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST_F(Object, TheFactoryAndTheModuleLockCount) {
    // Every later unload answer counts from here, so nothing may hold the module at the start.
    EXPECT_EQ(module.canUnloadNow(), S_OK);
    void* out = reinterpret_cast<void*>(1);
    // An interface identifier serves as a class identifier the module does not have.
    const GUID elsewhere = IID_IDispatch;
    EXPECT_EQ(module.getClassObject(elsewhere, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module.getClassObject(CLSID_Spectrel2, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(module.getClassObject(CLSID_Spectrel2, IID_IDispatch, &out), E_NOINTERFACE);

    ComPtr<IClassFactory> factory = Factory();
    ComPtr<IClassFactory> again = Factory();
    // Asking twice gives one and the same factory object, yet each pointer counts: dropping one
    // below still leaves the module in use.
    EXPECT_EQ(factory.Get(), again.Get());
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    again = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);

    ComPtr<ISpectrel2> control;
    ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(ISpectrel2), control.PutVoid()), S_OK);
    // The object made for this request must vanish when the interface is refused; if it stayed,
    // the S_OK after the last release below would not come.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersistPropertyBag, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    // The control alone must now hold the module, without help from its factory.
    factory = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    control = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    factory = Factory();
    // The lock has to survive the factory pointer it was made through. It is later undone through
    // a newly fetched one, so the count belongs to the module.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

// An unlock the host never locked for gives up nobody's lock: the count
// stays where it was, so DllCanUnloadNow keeps telling the truth.
TEST_F(Object, AnUnlockWithoutALockLeavesTheModuleLockCountAlone) {
    ASSERT_EQ(module.canUnloadNow(), S_OK);
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    // A live control holds the module once. Were the stray unlock taken from the same count, 1
    // would drop to 0 and the module would report S_OK with the control still in use.
    ComPtr<ISpectrel2> control = Create();
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    control = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    // A lock and its unlock count as ever.
    EXPECT_EQ(Factory()->LockServer(TRUE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

// An outer object aggregating the control: it keeps the inner identity and
// reaches the control's interfaces through it.
class Outer final : public IUnknown {
public:
    // Answers only IUnknown itself. Other identifiers go to the inner object, whose own
    // QueryInterface adds the reference, so AddRef is called just in the first branch.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Never deletes the object: it lives on the test's stack and the count is there only to be
    // read.
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    // The control's own IUnknown, which does not delegate. Releasing it is what ends the control,
    // while its other interfaces count on the outer object.
    ComPtr<IUnknown> inner;
    // The 1 stands for the test's own hold, so a reading of 1 means that nobody else has a
    // reference.
    ULONG references = 1;
};

TEST_F(Object, AggregatedTheControlHandsCountsAndQueriesToItsOuterObject) {
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    // An aggregated object may only be created by asking for IUnknown, since the outer object
    // needs the inner one that does not delegate. The refusal must also leave nothing alive.
    EXPECT_EQ(Factory()->CreateInstance(&outer, __uuidof(ISpectrel2), &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module.canUnloadNow(), S_OK);

    ASSERT_EQ(Factory()->CreateInstance(&outer, IID_IUnknown, outer.inner.PutVoid()), S_OK);
    // The inner IUnknown counts for itself, so the outer count has not moved.
    EXPECT_EQ(outer.references, 1u);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    {
        ComPtr<ISpectrel2> control;
        ASSERT_EQ(outer.QueryInterface(__uuidof(ISpectrel2), control.PutVoid()), S_OK);
        // The reference taken through the control's interface landed on the outer object: 1
        // becomes 2, and falls back to 1 when the block ends.
        EXPECT_EQ(outer.references, 2u);
        EXPECT_EQ(Query(control, IID_IUnknown).Get(), static_cast<IUnknown*>(&outer));
        EXPECT_TRUE(Query(control, IID_IConnectionPointContainer));
        LONG size = 0;
        EXPECT_EQ(control->get_WindowArraySize(&size), S_OK);
        EXPECT_EQ(size, 1024);
    }
    EXPECT_EQ(outer.references, 1u);
    // The interface pointer from the block is gone by now, so this last inner reference takes the
    // control with it.
    outer.inner = nullptr;
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST_F(Object, ATickThroughAMarshalledReferenceRunsOnTheControlsThread) {
    const ComPtr<ISpectrel2> control = CreateByProgramId();
    ASSERT_TRUE(control);
    // A raw pointer on purpose: the unmarshalling call on the other thread releases the stream.
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(__uuidof(ISpectrel2), control.Get(), &stream), S_OK);

    // E_PENDING stands for not yet happened. The values are atomic because one thread writes them
    // while the other polls.
    std::atomic<HRESULT> unmarshalled{E_PENDING}, ticked{E_PENDING};
    std::atomic<bool> calling{false};
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread refresh([&] {
        // The thread enters an apartment of its own, so what it unmarshals is a proxy and calls
        // travel back to the control's thread.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            // The inner block releases the proxy before CoUninitialize closes the apartment.
            ComPtr<ISpectrel2> tick;
            unmarshalled = CoGetInterfaceAndReleaseStream(stream, __uuidof(ISpectrel2), tick.PutVoid());
            if (SUCCEEDED(unmarshalled)) {
                // Set just before the call, because the call itself does not return until the
                // other thread takes messages.
                calling = true;
                ticked = tick->_OnTimer();
            }
        }
        CoUninitialize();
        // Signalled last, so the main thread keeps taking messages through the release of the
        // proxy and the closing of the apartment.
        SetEvent(ended);
    });
    // The call waits for this thread: nothing carries it out while this
    // thread takes no messages.
    for (int waited = 0; !calling && unmarshalled == E_PENDING && waited < 5000; ++waited) Sleep(1);
    // Leaves the call time to finish wrongly; ticked must still be pending after it.
    Sleep(200);
    EXPECT_TRUE(calling);
    EXPECT_EQ(ticked, E_PENDING);

    // A plain wait would lock both threads, one waiting for the event and the other for its call
    // to be carried out. WAIT_OBJECT_0 means the event; another result here means input, and the
    // inner loop empties the queue before waiting again.
    while (MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Safe to block without messages now, as the thread has finished its COM work.
    refresh.join();
    CloseHandle(ended);
    EXPECT_EQ(unmarshalled, S_OK);
    EXPECT_EQ(ticked, S_OK);
}

}  // namespace
}  // namespace spectrel2::windows::test
