/*
 * Checks how font sizes turn into pixel heights and how a control takes, describes and releases
 * its scale font. The conversion test needs no control; the others go through the control's
 * property getter and setter. They compare three views of one font: the description the getter
 * returns, the handle the control draws with, and the count of references to the font object.
 * Redraw counts show whether an assignment had an effect.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control_fixture.hpp"
#include "platform/font_object.hpp"

namespace spectrel2::testing {
namespace {

using platform::FontObject;
using platform::FontObjectDescription;
using platform::RefPtr;

// Uses EXPECT because ASSERT returns without a value and so can't be used here; a missing font
// yields an empty description instead of a null dereference.
FontObjectDescription Described(const Spectrel2& control) {
    RefPtr<FontObject> font;
    EXPECT_EQ(control.Get<"ScaleFont">(&font), 0);
    return font ? font->Description() : FontObjectDescription{};
}

// The references held to a font object, read through its counting interface.
uint32_t ReferencesTo(const FontObject& font) {
    font.AddRef();
    // Release returns the count left after undoing the AddRef above, so the reading leaves the
    // count as it was.
    return font.Release();
}

TEST(FontObjectTest, SizesAndPixelHeightsConvertBothWays) {
    struct Row {
        int64_t size;
        int32_t ppi;
        int32_t height;  // as realised: negative, a character height
    };
    // Height is size * ppi / 720000, rounded: 67500 at 72 gives 6.75, so -7. Negative sizes give
    // 0, and huge ones are held to the int32 maximum first: 2147483647 * 96 / 720000 is about
    // 286331.
    const Row rows[] = {
        {67500, 96, -9}, {90000, 96, -12}, {80000, 120, -13}, {67500, 72, -7},
        {0, 96, 0}, {-5, 96, 0}, {int64_t(1) << 40, 96, -286331},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(platform::RealisedDescription({"Face", row.size}, row.ppi).height, row.height);
    }
    EXPECT_EQ(platform::SizeFromPixelHeight(9, 96), 67500);
    EXPECT_EQ(platform::SizeFromPixelHeight(-9, 96), 67500);
    // Rounding is not undone: 80000 at 120 became 13 pixels, which convert back to 13 * 720000 /
    // 120 = 78000.
    EXPECT_EQ(platform::SizeFromPixelHeight(-13, 120), 78000);
    EXPECT_EQ(platform::SizeFromPixelHeight(std::numeric_limits<int32_t>::min(), 96), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(platform::SizeFromPixelHeight(9, 0), 0);
}

TEST_F(ControlTest, WithoutAFontTheGetterDescribesTheDefaultScaleFont) {
    const FontObjectDescription expected{"Small Fonts", 67500, 400, 0, false, false, false};
    RefPtr<FontObject> first, second;
    ASSERT_EQ(control->Get<"ScaleFont">(&first), 0);
    ASSERT_EQ(control->Get<"ScaleFont">(&second), 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->Description(), expected);
    EXPECT_EQ(second->Description(), expected);
    // Changing one object changes neither the other nor the control.
    first->SetDescription({"Other", 1});
    EXPECT_EQ(second->Description(), expected);
    EXPECT_EQ(Described(*control), expected);
}

TEST_F(ControlTest, AssigningAFontTakesItsHandleAndRedraws) {
    const auto font = platform::CreateFontObject({"Small Fonts", 90000, 700, 0, true, false, false});
    const int32_t before = Redraws();
    ASSERT_EQ(control->Put<"ScaleFont">(font.Get()), 0);
    EXPECT_EQ(Redraws(), before + 1);
    ASSERT_TRUE(control->ScaleFontHandle());
    // One reference is the test's own, the other the control's.
    EXPECT_EQ(ReferencesTo(*font), 2u);
    // The getter describes the font as realised.
    const platform::FontDescription realised = control->ScaleFontHandle()->Describe();
    const FontObjectDescription described = Described(*control);
    EXPECT_EQ(described.face, realised.face);
    EXPECT_EQ(described.size, platform::SizeFromPixelHeight(realised.height, 96));
    EXPECT_EQ(described.weight, realised.weight);
    EXPECT_EQ(described.italic, realised.italic);
}

TEST_F(ControlTest, ANullFontChangesNothing) {
    const auto font = platform::CreateFontObject({"Small Fonts", 90000});
    control->Put<"ScaleFont">(font.Get());
    const platform::FontHandle handle = control->ScaleFontHandle();
    const int32_t before = Redraws();
    EXPECT_EQ(control->Put<"ScaleFont">(nullptr), 0);
    EXPECT_EQ(Redraws(), before);
    EXPECT_EQ(control->ScaleFontHandle(), handle);
    EXPECT_EQ(ReferencesTo(*font), 2u);
}

TEST_F(ControlTest, ManyAssignmentsKeepOnlyTheLastFont) {
    // A frame with scales visible makes the renderer's default font first.
    control->CaptureFrame(32, 32);
    // A weak pointer watches the font without keeping it alive.
    std::weak_ptr<const platform::Font> defaultFont = control->ScaleFontHandle();
    ASSERT_FALSE(defaultFont.expired());

    std::vector<RefPtr<FontObject>> objects;
    std::vector<std::weak_ptr<const platform::Font>> handles;
    for (int i = 0; i < 1000; ++i) {
        // Sizes cycle through seven values, so earlier objects share the last one's description,
        // yet their fonts must still expire.
        objects.push_back(platform::CreateFontObject({"Small Fonts", 60000 + 10000 * (i % 7)}));
        control->Put<"ScaleFont">(objects.back().Get());
        handles.push_back(control->ScaleFontHandle());
    }
    EXPECT_TRUE(defaultFont.expired());
    for (size_t i = 0; i + 1 < objects.size(); ++i) ASSERT_EQ(ReferencesTo(*objects[i]), 1u) << i;
    EXPECT_EQ(ReferencesTo(*objects.back()), 2u);
    // Drops the test's references, leaving the last object held only by the control.
    objects.clear();
    for (size_t i = 0; i + 1 < handles.size(); ++i) ASSERT_TRUE(handles[i].expired()) << i;
    // The last font stays valid while the control may draw with it.
    EXPECT_FALSE(handles.back().expired());
    EXPECT_EQ(control->CaptureFrame(32, 32).width, 32);
}

}  // namespace
}  // namespace spectrel2::testing
