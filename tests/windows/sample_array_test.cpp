// Which safe arrays a host's SendArray hands the control as samples: only a
// one-dimensional array of 16-bit signed integers; every other array is a
// missing block.

#include "component/windows/sample_array.hpp"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>

namespace spectrel2::windows {
namespace {

struct ArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

Array Vector(VARTYPE type, LONG lowerBound, ULONG count) {
    return Array(SafeArrayCreateVector(type, lowerBound, count));
}

TEST(SamplesOf, ASixteenBitVectorIsABlockWithItsBounds) {
    const Array array = Vector(VT_I2, -3, 5);
    ASSERT_TRUE(array);
    auto* data = static_cast<SHORT*>(array->pvData);
    for (SHORT i = 0; i < 5; ++i) data[i] = static_cast<SHORT>(-1000 * i);

    const std::optional<SampleArray> block = SamplesOf(array.get());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->lowerBound, -3);
    ASSERT_EQ(block->elements.size(), 5u);
    EXPECT_EQ(block->elements.data(), data);
    EXPECT_EQ(block->elements[4], -4000);
}

TEST(SamplesOf, EveryOtherArrayIsNoBlock) {
    SAFEARRAYBOUND square[2] = {{4, 0}, {4, 0}};
    const struct {
        const char* what;
        Array array;
    } cases[] = {
        // Two-byte elements that are no samples.
        {"booleans", Vector(VT_BOOL, 0, 8)},
        {"unsigned 16-bit integers", Vector(VT_UI2, 0, 8)},
        {"32-bit integers", Vector(VT_I4, 0, 8)},
        {"variants", Vector(VT_VARIANT, 0, 8)},
        {"bytes", Vector(VT_UI1, 0, 16)},
        {"two dimensions", Array(SafeArrayCreate(VT_I2, 2, square))},
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(test.array) << test.what;
        EXPECT_FALSE(SamplesOf(test.array.get())) << test.what;
    }
    EXPECT_FALSE(SamplesOf(nullptr));

    // A bare descriptor, with data but without an element type, holds no samples.
    SAFEARRAY* bare = nullptr;
    ASSERT_HRESULT_SUCCEEDED(SafeArrayAllocDescriptor(1, &bare));
    SHORT samples[8] = {};
    bare->cbElements = sizeof(SHORT);
    bare->fFeatures = FADF_STATIC;
    bare->rgsabound[0] = {8, 0};
    bare->pvData = samples;
    EXPECT_FALSE(SamplesOf(bare));
    bare->pvData = nullptr;
    EXPECT_FALSE(SamplesOf(bare));
    SafeArrayDestroyDescriptor(bare);
}

}  // namespace
}  // namespace spectrel2::windows
