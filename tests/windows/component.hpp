#pragma once

// What the component's test clients share: an apartment per test, the
// module under test loaded directly, variants, and dispatch by name.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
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
