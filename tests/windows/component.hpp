#pragma once

// What the component's test clients share: an apartment per test, the
// module under test loaded directly, variants, dispatch by name, and a sink
// for the control's events.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "component/windows/com_support.hpp"
#include "component/windows/component_interfaces.hpp"

namespace spectrel2::windows::test {

// The module's path, from SPECTREL2_COMPONENT (a host path becomes a drive Z: path).
std::wstring ComponentPath();

// The module, loaded once more by the test itself, with its entry points.
struct Module {
    Module();
    ~Module();
    HMODULE handle = nullptr;
    HRESULT (STDAPICALLTYPE* canUnloadNow)() = nullptr;
    HRESULT (STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (STDAPICALLTYPE* registerServer)() = nullptr;
    HRESULT (STDAPICALLTYPE* unregisterServer)() = nullptr;
};

// Each test runs in a single-threaded apartment of its own.
class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override { CoUninitialize(); }

    // A control created by program identifier, as a script host creates it.
    static ComPtr<ISpectrel2> CreateByProgramId();
};

struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    explicit Variant(LONG value) : Variant() { vt = VT_I4, lVal = value; }
    explicit Variant(const wchar_t* text) : Variant() { vt = VT_BSTR, bstrVal = SysAllocString(text); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }
};

// One call a sink heard: which sink, the member, and the arguments as they
// arrived (last first).
struct SinkCall {
    int sink = 0;
    DISPID id = 0;
    std::vector<LONG> arguments;
    friend bool operator==(const SinkCall&, const SinkCall&) = default;
    friend void PrintTo(const SinkCall& call, std::ostream* out) {
        *out << "sink " << call.sink << " member " << call.id << " (";
        for (const LONG argument : call.arguments) *out << " " << argument;
        *out << " )";
    }
};

// A sink for the control's events: a dispatch interface that answers the
// event interface too and counts its references. Given a record, it notes
// each call there as heard by sink `name`, so that sinks sharing one record
// show their calling order. It checks that each call comes as events are
// raised: a method in the user-default locale, unnamed 32-bit arguments, a
// fresh result location. While it is called it unadvises the cookies in
// `unadvise` and advises the sinks in `advise` at `point`; it answers a
// failure, which the raiser ignores.
class EventSink final : public IDispatch {
public:
    explicit EventSink(std::vector<SinkCall>* heard = nullptr, int name = 0) : heard_(heard), name_(name) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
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
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        SinkCall call{name_, id, {}};
        for (UINT i = 0; i < parameters->cArgs; ++i) {
            EXPECT_EQ(parameters->rgvarg[i].vt, VT_I4);
            call.arguments.push_back(parameters->rgvarg[i].lVal);
        }
        if (heard_) heard_->push_back(call);
        EXPECT_TRUE(IsEqualIID(iid, IID_NULL));
        EXPECT_EQ(locale, LOCALE_USER_DEFAULT);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(parameters->cNamedArgs, 0u);
        // A fresh, empty result location, whatever the sink before left in its own.
        EXPECT_TRUE(result && result->vt == VT_EMPTY);
        if (result) result->vt = VT_I4;
        // Held by the raising point while it is called, whatever it unadvises.
        EXPECT_GE(references, 1u);
        for (DWORD cookie : std::exchange(unadvise, {})) point->Unadvise(cookie);
        for (IUnknown* newcomer : std::exchange(advise, {})) {
            DWORD cookie = 0;
            EXPECT_EQ(point->Advise(newcomer, &cookie), S_OK);
        }
        return E_FAIL;  // ignored
    }

    std::atomic<ULONG> references{0};
    IConnectionPoint* point = nullptr;
    std::vector<DWORD> unadvise;
    std::vector<IUnknown*> advise;

private:
    std::vector<SinkCall>* heard_;
    int name_;
};

// The dispatch identifier of `name`, or DISPID_UNKNOWN.
DISPID IdOf(IDispatch& object, const wchar_t* name);

// Invokes member `id` with `arguments` in their natural order (last first on
// the wire); a property put passes them as the put parameter.
HRESULT Invoke(IDispatch& object, DISPID id, WORD flags, std::vector<VARIANT*> arguments, VARIANT* result = nullptr);

// The major version of the library that holds `info`.
WORD LibraryVersion(ITypeInfo& info);

// A property's value through IDispatch, as a 64-bit integer (after coercion).
LONGLONG GetProperty(IDispatch& object, const wchar_t* name);

}  // namespace spectrel2::windows::test
