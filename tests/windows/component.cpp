/*
 * Reaches the component in two ways. Module loads the configured file and looks up its exports
 * directly, while CreateByProgramId goes through COM's registration, which must be in place first.
 * The other helpers drive an object through IDispatch, with IdOf supplying the identifier that
 * Invoke needs and GetProperty joining the two.
 */
#include "tests/windows/component.hpp"

#include <cstdlib>

namespace spectrel2::windows::test {

std::wstring ComponentPath() {
    const char* configured = std::getenv("SPECTREL2_COMPONENT");
    std::string path = configured ? configured : "";
    // Only a path from the root is rewritten: /out/a.dll becomes Z:\out\a.dll. An unset variable
    // gives an empty string.
    if (!path.empty() && path.front() == '/') {
        path = "Z:" + path;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
    }
    return std::wstring(path.begin(), path.end());
}

namespace {

template <class Function>
void Find(HMODULE module, const char* name, Function& function) {
    // An export the module lacks leaves the pointer null.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Module::Module() : handle(LoadLibraryW(ComponentPath().c_str())) {
    if (!handle) return;
    Find(handle, "DllCanUnloadNow", canUnloadNow);
    Find(handle, "DllGetClassObject", getClassObject);
    Find(handle, "DllRegisterServer", registerServer);
    Find(handle, "DllUnregisterServer", unregisterServer);
}

Module::~Module() {
    if (handle) FreeLibrary(handle);
}

ComPtr<ISpectrel2> ComponentTest::CreateByProgramId() {
    CLSID clsid{};
    // These checks do not end the test, so a failure can return a null pointer that the caller
    // must test.
    EXPECT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"OmbrixSpectrel2.Spectrel2", &clsid));
    ComPtr<ISpectrel2> control;
    EXPECT_HRESULT_SUCCEEDED(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ISpectrel2), control.PutVoid()));
    return control;
}

DISPID IdOf(IDispatch& object, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
    return id;
}

HRESULT Invoke(IDispatch& object, DISPID id, WORD flags, std::vector<VARIANT*> arguments, VARIANT* result) {
    std::vector<VARIANT> reversed;
    // DISPPARAMS wants the last argument first: {frequency, channels} goes out as {channels,
    // frequency}. The copies are shallow, so the caller's variants keep ownership.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(**it);
    DISPID put = DISPID_PROPERTYPUT;
    // A put must name its value, which the reversal has brought from the caller's last place to
    // index 0.
    const bool isPut = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPPARAMS parameters{reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()),
                          isPut ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, &argumentError);
}

WORD LibraryVersion(ITypeInfo& info) {
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (FAILED(info.GetContainingTypeLib(library.Put(), &index))) return 0;
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes))) return 0;
    const WORD version = attributes->wMajorVerNum;
    // Releasing ends the life of the attributes, so the version is copied out first.
    library->ReleaseTLibAttr(attributes);
    return version;
}

LONGLONG GetProperty(IDispatch& object, const wchar_t* name) {
    Variant value;
    EXPECT_HRESULT_SUCCEEDED(Invoke(object, IdOf(object, name), DISPATCH_PROPERTYGET, {}, &value)) << name;
    Variant converted;
    // One 64-bit type lets callers compare integers of different widths; a VARIANT_TRUE comes out
    // as -1.
    EXPECT_HRESULT_SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I8)) << name;
    return converted.llVal;
}

}  // namespace spectrel2::windows::test
