// The standard font object behind our font interface: it describes itself in
// points, realises on the graphics interface's surfaces the font the system's
// object realises at the surface's resolution, and hands out handles that
// stay valid after the object changes.

#include "platform/windows/gdi/standard_font.hpp"

#include <olectl.h>

#include <gtest/gtest.h>

#include "platform/windows/gdi/gdi_surface.hpp"

namespace spectrel2::testing {
namespace {

using platform::FontObjectDescription;

class StandardFont : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }

    // Sizes of whole pixels at 96 and 120 pixels per inch: the system's object
    // reports the size of the font it realised.
    static FontObjectDescription NinePoints() {
        FontObjectDescription description;
        description.face = "Small Fonts";
        description.size = 9 * platform::kSizeUnitsPerPoint;
        description.weight = 700;
        description.italic = true;
        return description;
    }
};

TEST_F(StandardFont, DescribesItselfInPoints) {
    auto font = platform::gdi::CreateStandardFontObject(NinePoints());
    ASSERT_TRUE(font);
    const FontObjectDescription described = font->Description();
    EXPECT_FALSE(described.face.empty());
    EXPECT_EQ(described.size, 90000);
    EXPECT_EQ(described.weight, 700);
    EXPECT_TRUE(described.italic);
    EXPECT_FALSE(described.underline);
    EXPECT_FALSE(described.strikethrough);
}

// At the screen's resolution the character height is the size in pixels
// (9 pt: 12 pixels at 96 per inch); a surface of a higher resolution gets a
// taller font. (The system's object rounds its own way there: Wine's makes
// 16 pixels of 9 pt at 120 per inch, where 15 would be exact.)
TEST_F(StandardFont, RealisesTheSystemObjectsFontAtTheSurfacesResolution) {
    auto font = platform::gdi::CreateStandardFontObject(NinePoints());
    ASSERT_TRUE(font);
    int32_t heightAt96 = 0;
    for (const int32_t ppi : {96, 120}) {
        auto surface = platform::gdi::CreateMemorySurface(ppi);
        const platform::FontHandle handle = font->Handle(*surface);
        ASSERT_NE(handle, nullptr) << ppi;
        if (ppi == 96) {
            heightAt96 = handle->Describe().height;
            EXPECT_EQ(heightAt96, -12);
        } else {
            EXPECT_LT(handle->Describe().height, heightAt96);
        }
        EXPECT_EQ(font->Handle(*surface), handle) << "kept while nothing changes";
        ASSERT_NE(surface->SelectFont(handle), nullptr);
        EXPECT_EQ(surface->MeasureText("-00").height, handle->CellHeight());
    }
    // Other back ends get a font of their own.
    auto raster = platform::CreateMemorySurface();
    const platform::FontHandle own = font->Handle(*raster);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(raster->SelectFont(own), nullptr);
}

TEST_F(StandardFont, HandedOutHandlesOutliveChanges) {
    auto font = platform::gdi::CreateStandardFontObject(NinePoints());
    ASSERT_TRUE(font);
    auto surface = platform::gdi::CreateMemorySurface();
    const platform::FontHandle before = font->Handle(*surface);
    ASSERT_NE(before, nullptr);
    const int32_t cell = before->CellHeight();

    FontObjectDescription larger = NinePoints();
    larger.size = 15 * platform::kSizeUnitsPerPoint;
    font->SetDescription(larger);
    EXPECT_GT(font->Description().size, NinePoints().size);
    const platform::FontHandle after = font->Handle(*surface);
    ASSERT_NE(after, nullptr);
    EXPECT_GT(after->CellHeight(), cell);

    ASSERT_NE(surface->SelectFont(before), nullptr);
    EXPECT_EQ(surface->MeasureText("-00").height, cell);
}

TEST_F(StandardFont, WrapsAHostsObject) {
    EXPECT_FALSE(platform::gdi::WrapStandardFont(nullptr));
    FONTDESC description{};
    description.cbSizeofstruct = sizeof description;
    wchar_t face[] = L"Small Fonts";
    description.lpstrName = face;
    description.cySize.int64 = 90000;
    description.sWeight = 400;
    IFont* host = nullptr;
    ASSERT_TRUE(SUCCEEDED(OleCreateFontIndirect(&description, IID_IFont, reinterpret_cast<void**>(&host))));
    {
        auto font = platform::gdi::WrapStandardFont(host);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->Description().size, 90000);
        // What we change, the host sees.
        FontObjectDescription changed = font->Description();
        changed.underline = true;
        font->SetDescription(changed);
        BOOL underline = FALSE;
        host->get_Underline(&underline);
        EXPECT_TRUE(underline);
    }
    // Our wrapper held a reference of its own and gave it back.
    EXPECT_EQ(host->AddRef(), 2u);
    host->Release();
    host->Release();
}

}  // namespace
}  // namespace spectrel2::testing
