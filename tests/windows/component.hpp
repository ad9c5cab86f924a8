#pragma once

// What the component's test clients share: an apartment per test, the
// module under test loaded directly, variants, dispatch by name, and a sink
// for the control's events.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/com_support.hpp"
#include "platform/windows/component_interfaces.hpp"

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

// A sink for the control's events: a dispatch interface that answers the
// event interface too and counts its references. Given a record, it notes
// each call there as its `name` × 100 + the member's identifier, so that
// sinks sharing one record show their calling order. While it is called it
// unadvises the cookies in `unadvise` from `point`, then answers `answer`.
class EventSink final : public IDispatch {
public:
    explicit EventSink(std::vector<int>* heard = nullptr, int name = 0) : heard_(heard), name_(name) {}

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
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
        if (heard_) heard_->push_back(name_ * 100 + id);
        arguments = parameters ? parameters->cArgs : 0;
        // Whoever calls a sink holds it for the call, whatever it unadvises.
        EXPECT_GE(references, 1u);
        for (DWORD cookie : std::exchange(unadvise, {})) point->Unadvise(cookie);
        return answer;
    }

    std::atomic<ULONG> references{0};
    // The argument count of the last call.
    UINT arguments = 0;
    IConnectionPoint* point = nullptr;
    std::vector<DWORD> unadvise;
    HRESULT answer = S_OK;

private:
    std::vector<int>* heard_;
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
