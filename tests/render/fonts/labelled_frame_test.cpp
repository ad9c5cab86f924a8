/*
 * Compares composed frames, pixel by pixel, with a reference image drawn directly on a memory
 * surface. A test sets the properties, builds its label list with Horizontal, Vertical and Join,
 * paints it through Reference, and passes the result to ExpectFrame, which composes the frame and
 * counts differences. Grid and curves are kept out of the picture by the LabelledFrame
 * constructor, so a mismatch points at the strips or their labels. The expected positions hold for
 * the pinned font sizes that FontsArePinned checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../frame_fixture.hpp"

// Frames with their scale labels, against a reference painted here from the
// label tables worked out by hand. Fonts pinned: the system font is misc-fixed
// 7x14 bold ("-00" 21 x 14), "Small Fonts" at 9 pixels is misc-fixed 6x9.
namespace spectrel2::render {
namespace {

using platform::Point;
using platform::Rect;
using testing::FrameFixture;
using testing::Pixels;

// The strips take 21 + 3 = 24 columns and 14 + 3 = 17 rows, the size of "-00" plus three, which
// leaves 376 x 283 for the plot.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// 400 x 300 with both strips: plotWidth 376, plotHeight 283.
constexpr int32_t kPlotWidth = 376;
constexpr int32_t kPlotHeight = 283;
// Labels start three pixels inside their strip.
constexpr int32_t kLabelRow = kPlotHeight + 3;
constexpr int32_t kLabelColumn = kPlotWidth + 3;

// The default alignment suits the horizontal labels, which are centred on their column; units and
// vertical labels override it with LeftTop.
struct Text {
    std::string text;
    Point at;
    platform::TextAlign align = platform::TextAlign::CentreTop;
};

// Background, both strips and the texts, nothing else (no grid, curves off the image).
Pixels Reference(int32_t width, int32_t height, int32_t plotWidth, int32_t plotHeight, const std::vector<Text>& texts) {
    // Painting order matters here: the background first, the strips over it, the texts last.
    auto surface = platform::CreateMemorySurface();
    auto image = surface->CreateCompatibleImage(width, height);
    surface->SelectImage(image);
    surface->SetBackgroundColour({0, 0, 0});
    surface->FillRect({0, 0, width, height});
    surface->SetBackgroundColour({192, 192, 192});
    // The strips reach one pixel past a 400 x 300 image (376 + 25 = 401, 283 + 18 = 301), and the
    // surface's edge cuts them off. With plotWidth equal to the image width, the vertical strip
    // lies wholly outside and leaves no trace.
    surface->FillRect({0, plotHeight, plotWidth + 25, plotHeight + 18});
    surface->FillRect({plotWidth, 0, plotWidth + 25, plotHeight + 18});
    surface->SelectFont(surface->CreateFont({"Small Fonts", -9}));
    // Transparent mode keeps the text from filling its box with the current background colour.
    surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    surface->SetTextColour({0, 0, 0});
    for (const Text& t : texts) {
        surface->SetTextAlign(t.align);
        surface->DrawText(t.at, t.text);
    }
    Pixels pixels{width, height, std::vector<uint32_t>(static_cast<std::size_t>(width * height))};
    EXPECT_TRUE(image->ReadPixels(pixels.data));
    return pixels;
}

// Labels and columns are paired by index, so columns must be at least as long as labels. The unit
// goes last, at x = 3.
std::vector<Text> Horizontal(const std::vector<std::string>& labels, const std::vector<int32_t>& columns,
                             std::string unit, int32_t row = kLabelRow) {
    std::vector<Text> texts;
    for (std::size_t i = 0; i < labels.size(); ++i) texts.push_back({labels[i], {columns[i], row}});
    texts.push_back({unit, {3, row}, platform::TextAlign::LeftTop});
    return texts;
}

// Same pairing as Horizontal, with rows in place of columns; "dB" stands at the top of the strip,
// on row 2.
std::vector<Text> Vertical(const std::vector<std::string>& labels, const std::vector<int32_t>& rows,
                           int32_t column = kLabelColumn) {
    std::vector<Text> texts;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        texts.push_back({labels[i], {column, rows[i]}, platform::TextAlign::LeftTop});
    }
    texts.push_back({"dB", {column, 2}, platform::TextAlign::LeftTop});
    return texts;
}

std::vector<Text> Join(std::vector<Text> a, const std::vector<Text>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LabelledFrame : public FrameFixture {
protected:
    // -200 dB falls near row 622 of a 283-row plot, and samples of -131072, four times full scale,
    // near row 705. Both lie below the 300-row image, so the curves leave no pixels. A test that
    // widens the range has to check this again.
    LabelledFrame() {
        properties.GridVisible = 0;
        SetLevels(-200.0f, -200.0f);
        for (float& v : buffers.LeftAnalysis()) v = -131072.0f;  // far below the image
        for (float& v : buffers.RightAnalysis()) v = -131072.0f;
    }

    void ExpectFrame(const Pixels& expected, int32_t width, int32_t height) {
        const Pixels frame = Compose(width, height);
        int mismatches = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // The counter rises for each differing pixel, but only the first five are
                // reported, so a shifted label doesn't flood the log while the total stays exact.
                if (frame.At(x, y) != expected.At(x, y) && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << frame.At(x, y) << " expected "
                                  << expected.At(x, y);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
};

// The spectrum's decibel rows at t * 283 / 9 - 7.
const std::vector<std::string> kDecibels = {"-10", "-20", "-30", "-40", "-50", "-60", "-70", "-80"};
// Each division truncates before the 7 is taken off: for t = 5, 1415 / 9 = 157, giving 150.
const std::vector<int32_t> kDecibelRows = {24, 55, 87, 118, 150, 181, 213, 244};
// Linear labels at t * 376 / 11.
const std::vector<int32_t> kLinearColumns = {34, 68, 102, 136, 170, 205, 239, 273, 307, 341};

// If this fails, the other tests here fail as well, because their strip sizes and label steps are
// derived from these measurements.
TEST_F(LabelledFrame, FontsArePinned) {
    auto surface = platform::CreateMemorySurface();
    EXPECT_EQ(surface->MeasureText("-00"), (platform::Size{21, 14}));
    surface->SelectFont(surface->CreateFont(DefaultScaleFont(96)));
    EXPECT_EQ(surface->MeasureText("22000"), (platform::Size{30, 9}));
}

TEST_F(LabelledFrame, LinearSpectrum) {
    properties.VisType = vtFFTLinear;
    const auto texts = Join(Horizontal({"2000", "4000", "6000", "8000", "10000", "12000", "14000", "16000", "18000",
                                        "20000"},
                                       kLinearColumns, "Hz"),
                            Vertical(kDecibels, kDecibelRows));
    ExpectFrame(Reference(kWidth, kHeight, kPlotWidth, kPlotHeight, texts), kWidth, kHeight);
}

TEST_F(LabelledFrame, LogarithmicSpectrum) {
    // The labels are 22000 halved again and again and truncated: 11000, 5500, 2750, down to 22000
    // / 512 = 42. Their columns are an even 37.6 apart.
    properties.VisType = vtFFTNormal;
    // trunc((v + 1) * s) with s = 37.6 in single precision, just below 37.6:
    // the fifth label stands at 187, not 188.
    const auto texts = Join(Horizontal({"42", "85", "171", "343", "687", "1375", "2750", "5500", "11000"},
                                       {37, 75, 112, 150, 187, 225, 263, 300, 338}, "Hz"),
                            Vertical(kDecibels, kDecibelRows));
    ExpectFrame(Reference(kWidth, kHeight, kPlotWidth, kPlotHeight, texts), kWidth, kHeight);
}

TEST_F(LabelledFrame, Oscilloscope) {
    // The vertical labels mirror around the zero line. Three quarters, a half and a quarter of
    // full amplitude are -2.5, -6.02 and -12.04 dB, truncated to -2, -6 and -12; the middle row,
    // at amplitude zero, has no finite decibel value and shows -90.
    properties.VisType = vtAnalog;
    // Rows t * 283 / 8 - 7.
    const auto texts = Join(Horizontal({"93", "186", "279", "372", "465", "558", "651", "744", "837", "930"},
                                       kLinearColumns, "smpl"),
                            Vertical({"-2", "-6", "-12", "-90", "-12", "-6", "-2"}, {28, 63, 99, 134, 169, 205, 240}));
    ExpectFrame(Reference(kWidth, kHeight, kPlotWidth, kPlotHeight, texts), kWidth, kHeight);
}

TEST_F(LabelledFrame, OutOfRangeVisTypeMixesTheScales) {
    // The two strips choose their scale separately, so an unknown value can give a pair that no
    // valid VisType gives.
    properties.VisType = 8;  // the oscilloscope's labels below, the spectrum's decibels beside
    const auto texts = Join(Horizontal({"93", "186", "279", "372", "465", "558", "651", "744", "837", "930"},
                                       kLinearColumns, "smpl"),
                            Vertical(kDecibels, kDecibelRows));
    ExpectFrame(Reference(kWidth, kHeight, kPlotWidth, kPlotHeight, texts), kWidth, kHeight);
}

TEST_F(LabelledFrame, NarrowPlotThinsTheLabels) {
    // A bar picture, but no cache is built in this fixture, so no bars cover the plot.
    properties.VisType = vtFFTFire;
    properties.GridYMin = 20;
    properties.GridYMax = 70;
    // 221 x 150: plotWidth 197, so the probe "22000" (30 pixels) gives step
    // 330 / 197 + 1 = 2; plotHeight 133: step 81 / 133 + 1 = 1, and
    // first = 14 / (131 / 9 - 14 / 9) + 1 = 2, so the -23 dB row stays empty.
    const auto texts = Join(Horizontal({"4000", "8000", "12000", "16000", "20000"}, {35, 71, 107, 143, 179}, "Hz", 136),
                            Vertical({"-28", "-33", "-38", "-43", "-48", "-53", "-58"},
                                     {22, 37, 52, 66, 81, 96, 111}, 200));
    // The surviving labels keep the positions of the full tables: 4000 is t = 2, at 2 * 197 / 11 =
    // 35, and -28 is t = 2, at 2 * 133 / 9 - 7 = 22.
    ExpectFrame(Reference(221, 150, 197, 133, texts), 221, 150);
}

TEST_F(LabelledFrame, OnlyTheHorizontalStrip) {
    properties.VisType = vtFFTLinear;
    properties.ScaleYVisible = 0;
    // The plot keeps the full width (400 columns); the strip runs to the right edge.
    const auto texts = Horizontal({"2000", "4000", "6000", "8000", "10000", "12000", "14000", "16000", "18000",
                                   "20000"},
                                  {36, 72, 109, 145, 181, 218, 254, 290, 327, 363}, "Hz");
    // The columns now follow t * 400 / 11, and Reference's vertical strip starts at x = 400, off
    // the image.
    ExpectFrame(Reference(kWidth, kHeight, 400, kPlotHeight, texts), kWidth, kHeight);
}

}  // namespace
}  // namespace spectrel2::render
