// Fonts are shared by every surface and thread: glyphs rasterised on first use
// from several threads at once must come out as from one.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/raster/font_engine.hpp"

namespace spectrel2::platform {
namespace {

std::vector<uint32_t> Render(const RasterFont& font, std::string_view text) {
    RasterImage image(120, 20);
    font.Draw(image, image.Bounds(), {1, 2}, text, {255, 255, 255});
    return {image.Pixels().begin(), image.Pixels().end()};
}

TEST(FontThreads, GlyphCacheFilledConcurrently) {
    const auto reference = CreateRasterFont({"DejaVu Sans", -11}, 96);
    const auto expected = Render(*reference, "The 0123456789");
    const auto fresh = CreateRasterFont({"DejaVu Sans", -11}, 96);  // an empty glyph cache
    std::vector<std::vector<uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) threads.emplace_back([&] { result = Render(*fresh, "The 0123456789"); });
    // Fonts created while others draw.
    for (int i = 0; i < 4; ++i) EXPECT_NE(CreateRasterFont({"Small Fonts", -9 - i}, 96), nullptr);
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
    EXPECT_EQ(SystemFont()->TextWidth("-00"), 21);
}

}  // namespace
}  // namespace spectrel2::platform
