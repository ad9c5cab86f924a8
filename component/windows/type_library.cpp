/*
 * Loads the component's type library and checks the arguments of automation calls.
 * ComponentTypeInfo looks up its description in the library that ComponentTypeLibrary loads anew
 * on each call. HoldsItsArrays tests array pointers, while FitsParameterCount compares counts
 * alone with a description and reads no argument.
 */
#include "component/windows/type_library.hpp"

#include <oleauto.h>

#include <algorithm>
#include <new>

#include "component/windows/component_interfaces.hpp"
#include "component/windows/module.hpp"

namespace spectrel2::windows {

ComPtr<ITypeLib> ComponentTypeLibrary() noexcept {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadRegTypeLib(LIBID_OMBRIXSPECTREL2Lib, 2, 0, LOCALE_NEUTRAL, library.Put()))) return library;
    try {
        // REGKIND_NONE loads the file without registering it. Building the path may throw, and an
        // exception leaving this noexcept function would end the process.
        if (SUCCEEDED(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Put()))) return library;
    } catch (const std::bad_alloc&) {
        // No path, no library.
    }
    return nullptr;
}

ComPtr<ITypeInfo> ComponentTypeInfo(REFGUID guid) noexcept {
    ComPtr<ITypeInfo> info;
    const ComPtr<ITypeLib> library = ComponentTypeLibrary();
    if (library) library->GetTypeInfoOfGuid(guid, info.Put());
    return info;
}

bool HoldsItsArrays(const DISPPARAMS& parameters) noexcept {
    return (parameters.cArgs == 0 || parameters.rgvarg) && (parameters.cNamedArgs == 0 || parameters.rgdispidNamedArgs);
}

bool FitsParameterCount(ITypeInfo& info, DISPID id, WORD flags, const DISPPARAMS& parameters) noexcept {
    // cArgs includes the named arguments, so more names than arguments is malformed for any
    // member.
    if (parameters.cNamedArgs > parameters.cArgs) return false;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info.GetTypeAttr(&attributes))) return true;
    const UINT functions = attributes->cFuncs;
    info.ReleaseTypeAttr(attributes);

    bool described = false;
    UINT most = 0;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info.GetFuncDesc(i, &function))) continue;
        // Invoke kinds and dispatch flags share their bits.
        if (function->memid == id && (function->invkind & flags)) {
            described = true;
            const auto* begin = function->lprgelemdescParam;
            const auto callerPasses = [](const ELEMDESC& parameter) {
                return !(parameter.paramdesc.wParamFlags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID));
            };
            // Flags may ask for a method and a get at once, so several descriptions can match and
            // the largest count wins. A get whose sole parameter is the return value counts 0, so
            // one argument is too many; a put with one input counts 1.
            most = std::max(most, static_cast<UINT>(std::count_if(begin, begin + function->cParams, callerPasses)));
        }
        info.ReleaseFuncDesc(function);
    }
    return !described || parameters.cArgs <= most;
}

}  // namespace spectrel2::windows
