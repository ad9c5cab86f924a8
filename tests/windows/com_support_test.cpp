// The building blocks of the component's COM objects: no exception leaves
// through a guarded entry point, and every object holds the module.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "component/windows/com_support.hpp"

namespace spectrel2::windows {
namespace {

TEST(Guarded, NoExceptionCrossesTheComponentBoundary) {
    // A body that returns keeps its status, be it success or failure. One that throws has it
    // replaced: std::bad_alloc gives E_OUTOFMEMORY and the other throws here give E_UNEXPECTED,
    // even a plain int, which a handler for std::exception would not catch.
    const struct {
        const char* what;
        std::function<HRESULT()> body;
        HRESULT expected;
    } cases[] = {
        {"an answer", [] { return S_FALSE; }, S_FALSE},
        {"a failure status", [] { return E_INVALIDARG; }, E_INVALIDARG},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"a length error", [] { return static_cast<HRESULT>(std::string().at(1)); }, E_UNEXPECTED},
        {"a system error",
         []() -> HRESULT { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); },
         E_UNEXPECTED},
        {"something no exception class", []() -> HRESULT { throw 7; }, E_UNEXPECTED},
    };
    for (const auto& test : cases) EXPECT_EQ(Guarded(test.body), test.expected) << test.what;
}

class Counted final : public ComObject<Counted, IUnknown> {
public:
    static std::span<const InterfaceEntry<Counted>> Interfaces() {
        // Static, because the returned span only points at the table.
        static const InterfaceEntry<Counted> kInterfaces[] = {Entry<Counted, IUnknown>()};
        return kInterfaces;
    }
};

TEST(ComObject, HoldsTheModuleWhileItLives) {
    // Compared as a difference, since the count covers the whole module.
    const long before = ModuleLockCount();
    {
        const ComPtr<IUnknown> object(NewComObject<Counted>());
        ASSERT_TRUE(object);
        EXPECT_EQ(ModuleLockCount(), before + 1);
        // A second pointer to the same object adds a reference, not an object, so the module count
        // stays put.
        const ComPtr<IUnknown> again = object;
        EXPECT_EQ(ModuleLockCount(), before + 1);
    }
    // Both pointers have left scope, and the object gave its hold back with the last of them.
    EXPECT_EQ(ModuleLockCount(), before);
}

}  // namespace
}  // namespace spectrel2::windows
