/*
 * Finds the component's type library, trying the registry before the module's own file, and looks
 * up single descriptions in it by GUID.
 */
#include "platform/windows/type_library.hpp"

#include <oleauto.h>

#include "platform/windows/component_interfaces.hpp"
#include "platform/windows/module.hpp"

namespace spectrel2::windows {

ComPtr<ITypeLib> ComponentTypeLibrary() {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadRegTypeLib(LIBID_OMBRIXSPECTREL2Lib, 2, 0, LOCALE_NEUTRAL, library.Put()))) return library;
    // REGKIND_NONE loads the library without registering it.
    if (SUCCEEDED(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Put()))) return library;
    return nullptr;
}

ComPtr<ITypeInfo> ComponentTypeInfo(REFGUID guid) {
    ComPtr<ITypeInfo> info;
    const ComPtr<ITypeLib> library = ComponentTypeLibrary();
    // A GUID the library lacks leaves info empty.
    if (library) library->GetTypeInfoOfGuid(guid, info.Put());
    return info;
}

}  // namespace spectrel2::windows
