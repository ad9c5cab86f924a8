// The element's pieces without GStreamer's streaming: attribute and member
// names, the scale font's description, the ticks a stream makes.

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <tuple>

#include "gst/object_properties.hpp"
#include "gst/pixel_layouts.hpp"
#include "gst/property_names.hpp"
#include "gst/tick_feed.hpp"

namespace spectrel2::gst {
namespace {

TEST(Names, AttributesAreTheAutomationNamesWordByWord) {
    for (const auto& [automation, attribute] : std::vector<std::pair<const char*, const char*>>{
             {"BackColor", "back-color"},
             {"WindowFFTType", "window-fft-type"},
             {"GridYMin", "grid-y-min"},
             {"ScaleXVisible", "scale-x-visible"},
             {"LineColorRight", "line-color-right"},
             {"VisType", "vis-type"},
         })
        EXPECT_EQ(AttributeName(automation), attribute);
}

// Short names are unique within each enumeration, so a pipeline description
// names every member.
TEST(Names, MembersHaveUniqueShortNames) {
    const auto nicksOf = [](std::string_view name) {
        for (const Enumeration& e : Enumerations())
            if (e.name == name) return MemberNicks(e);
        return std::vector<std::string>{};
    };
    EXPECT_EQ(nicksOf("VisTypeConstants"),
              (std::vector<std::string>{"analog", "linear", "normal", "fire", "glass", "kryptonite"}));
    EXPECT_EQ(nicksOf("FFTWindowEnum"), (std::vector<std::string>{"none", "welch", "bartlett", "hanning", "hamming"}));
    // The last words repeat ("KHZ"): the names less the shared "FQ".
    EXPECT_EQ(nicksOf("FrequencyConstants").front(), "96-khz");
    for (const Enumeration& e : Enumerations()) {
        auto nicks = MemberNicks(e);
        std::sort(nicks.begin(), nicks.end());
        EXPECT_EQ(std::adjacent_find(nicks.begin(), nicks.end()), nicks.end()) << e.name;
    }
}

TEST(Font, DescriptionsRoundTripAndRefuseWhatHasNoSize) {
    ScaleFontInfo base;
    base.face = "Small Fonts";
    base.size = 67500;
    base.charset = 1;
    const auto bold = ParseFontDescription("DejaVu Sans Mono Bold Italic 9.5", base);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->face, "DejaVu Sans Mono");
    EXPECT_EQ(bold->size, 95000);
    EXPECT_EQ(bold->weight, 700);
    EXPECT_TRUE(bold->italic);
    EXPECT_FALSE(bold->underline);
    EXPECT_EQ(bold->charset, 1);
    EXPECT_EQ(FontDescription(*bold), "DejaVu Sans Mono Bold Italic 9.5");
    // A size alone keeps the face.
    EXPECT_EQ(ParseFontDescription("12", base)->face, "Small Fonts");
    for (const char* refused : {"", "DejaVu Sans", "DejaVu Sans 0", "DejaVu Sans -3", "DejaVu 12pt", "Sans nan"})
        EXPECT_FALSE(ParseFontDescription(refused, base)) << refused;
}

// Tick k's block starts at k × 30 ms rounded down, also where 30 ms is no
// whole number of frames (11025 Hz: 330.75).
TEST(Ticks, BlocksStartEvery30MillisecondsOfAudio) {
    TickFeed feed;
    feed.Reset(11025, 1);
    EXPECT_EQ(feed.TickStart(0), 0);
    EXPECT_EQ(feed.TickStart(1), 330);
    EXPECT_EQ(feed.TickStart(4), 1323);
    EXPECT_EQ(feed.TickStart(100), 33075);
}

// A block is ready once all of it is there, or at the end once it starts
// inside the audio; its frames past the end are silence.
TEST(Ticks, BlocksComeWholeOrSilentPastTheEnd) {
    TickFeed feed;
    feed.Reset(1000, 2);  // 30 frames a tick
    std::vector<int16_t> samples(2 * 100);
    std::iota(samples.begin(), samples.end(), 1);
    feed.Append(samples);
    EXPECT_TRUE(feed.BlockReady(2, 40, false));   // frames 60..99
    EXPECT_FALSE(feed.BlockReady(3, 40, false));  // 90..129
    EXPECT_TRUE(feed.BlockReady(3, 40, true));
    EXPECT_FALSE(feed.BlockReady(4, 40, true));  // starts at 120

    std::vector<int16_t> block;
    feed.CopyBlock(3, 40, block);
    ASSERT_EQ(block.size(), 80u);
    EXPECT_EQ(block[0], 181);   // frame 90, left
    EXPECT_EQ(block[19], 200);  // frame 99, right
    EXPECT_EQ(block[20], 0);
    EXPECT_EQ(block[79], 0);
}

// Freeing the frames before a tick keeps that tick's block, and a partial
// frame at a buffer's end is dropped rather than shifting the channels.
TEST(Ticks, DiscardingKeepsTheBlocksStillToCome) {
    TickFeed feed;
    feed.Reset(1000, 2);
    for (int16_t i = 0; i < 50; ++i) {
        const std::vector<int16_t> frame{i, static_cast<int16_t>(-i), 7};  // one frame and a stray sample
        feed.Append(frame);
        feed.DiscardBefore(i / 30);
    }
    EXPECT_EQ(feed.Received(), 50);
    std::vector<int16_t> block;
    feed.CopyBlock(1, 10, block);
    EXPECT_EQ(block[0], 30);
    EXPECT_EQ(block[1], -30);
    EXPECT_EQ(block[19], -39);
}

TEST(Ticks, AFrameShowsTheFirstTickAtOrAfterItsTime) {
    for (const auto& [nanoseconds, tick] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 0}, {30'000'000, 1}, {30'400'000, 1}, {30'600'000, 2}, {40'000'000, 2}, {1'000'000'000, 34}})
        EXPECT_EQ(TickForFrameTime(nanoseconds), tick) << nanoseconds;
}

// Five pixels a row (a group of four and one more) in every layout, rows
// apart by a stride with padding that stays untouched.
TEST(Pixels, EveryLayoutHoldsEachPixelsBytesInItsOrder) {
    constexpr int32_t kWidth = 5, kHeight = 2;
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    std::iota(rgb.begin(), rgb.end(), 1);  // pixel i: 3i+1, 3i+2, 3i+3
    for (const auto& [layout, order, size] : std::vector<std::tuple<PixelLayout, std::array<int, 4>, int>>{
             {PixelLayout::Rgbx, {0, 1, 2, -1}, 4},
             {PixelLayout::Bgrx, {2, 1, 0, -1}, 4},
             {PixelLayout::Xrgb, {-1, 0, 1, 2}, 4},
             {PixelLayout::Rgb, {0, 1, 2, 0}, 3}}) {
        const std::ptrdiff_t stride = kWidth * size + 3;
        std::vector<uint8_t> out(static_cast<std::size_t>(stride * kHeight), 0xaa);
        WritePixels(rgb, kWidth, kHeight, layout, out.data(), stride);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t* pixel = out.data() + y * stride + x * size;
                const uint8_t* source = rgb.data() + (y * kWidth + x) * 3;
                for (int byte = 0; byte < size; ++byte) {
                    const int component = order[static_cast<std::size_t>(byte)];
                    EXPECT_EQ(pixel[byte], component < 0 ? 0xff : source[component])
                        << "layout " << int(layout) << ", pixel (" << x << ", " << y << "), byte " << byte;
                }
            }
            for (std::ptrdiff_t pad = kWidth * size; pad < stride; ++pad) EXPECT_EQ(out[static_cast<std::size_t>(y * stride + pad)], 0xaa);
        }
    }
}

}  // namespace
}  // namespace spectrel2::gst
