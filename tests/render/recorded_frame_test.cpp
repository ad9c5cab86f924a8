/*
 * Runs ComposeFrame against a surface that notes selected calls and forwards them to the software
 * back end, then checks the notes. RecordedFrame holds the properties, buffers and scale font that
 * survive from one Compose call to the next, while each call gets a fresh CallLog.
 * RecordingSurface wraps the target, and every surface created from it as well, so off-screen
 * drawing lands in the same log. Tests pick out a part of the frame by giving it a colour of its
 * own and filtering the fills with FillsIn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "analysis/buffer_set.hpp"
#include "render/frame_properties.hpp"
#include "platform/drawing.hpp"
#include "render/compose_frame.hpp"

// The drawing calls a frame makes, recorded on their way to the software back
// end: the fill rectangles, fonts and transfers that pixels alone cannot show.
namespace spectrel2::render {
namespace {

using platform::Point;
using platform::Rect;
using platform::Rgb;
using platform::Size;
using platform::Surface;

struct Fill {
    Rect rect;
    Rgb colour;
};

// One log serves a whole frame. Fills come from off-screen surfaces only and transfers from the
// target only, while fonts and surface creations are noted wherever they occur.
struct CallLog {
    std::vector<Fill> fills;
    std::vector<platform::FontDescription> fonts;
    std::vector<std::pair<Point, Size>> transfers;  // copies onto the target
    int surfaces = 0;
};

// The wrapper owns its inner surface but only refers to the log, which must therefore outlive it
// and all surfaces created from it.
class RecordingSurface final : public Surface {
public:
    RecordingSurface(std::unique_ptr<Surface> inner, CallLog& log, bool target)
        : inner_(std::move(inner)), log_(log), target_(target) {}

    std::unique_ptr<Surface> CreateCompatibleSurface() override {
        ++log_.surfaces;
        // Wrapping the new surface keeps its calls in the log; the false marks it as off-screen,
        // which decides whether fills or transfers are noted.
        return std::make_unique<RecordingSurface>(inner_->CreateCompatibleSurface(), log_, false);
    }
    platform::ImageHandle CreateCompatibleImage(int32_t w, int32_t h) override {
        return inner_->CreateCompatibleImage(w, h);
    }
    platform::FontHandle CreateFont(const platform::FontDescription& d) override {
        log_.fonts.push_back(d);
        return inner_->CreateFont(d);
    }
    int32_t PixelsPerInchY() const override { return inner_->PixelsPerInchY(); }
    platform::ImageHandle SelectImage(platform::ImageHandle i) override { return inner_->SelectImage(std::move(i)); }
    platform::FontHandle SelectFont(platform::FontHandle f) override { return inner_->SelectFont(std::move(f)); }
    platform::Pen SelectPen(platform::Pen p) override { return inner_->SelectPen(p); }
    void SetBackgroundColour(Rgb c) override {
        // FillRect takes no colour, so the current background is remembered here to be stored with
        // each fill.
        background_ = c;
        inner_->SetBackgroundColour(c);
    }
    void SetBackgroundMode(platform::BackgroundMode m) override { inner_->SetBackgroundMode(m); }
    void SetTextColour(Rgb c) override { inner_->SetTextColour(c); }
    void SetTextAlign(platform::TextAlign a) override { inner_->SetTextAlign(a); }
    void SetStretchMode(platform::StretchMode m) override { inner_->SetStretchMode(m); }
    void FillRect(const Rect& r) override {
        // A fill made straight on the target is forwarded but not noted.
        if (!target_) log_.fills.push_back({r, background_});
        inner_->FillRect(r);
    }
    void MoveTo(Point p) override { inner_->MoveTo(p); }
    void LineTo(Point p) override { inner_->LineTo(p); }
    void DrawText(Point at, std::string_view text) override { inner_->DrawText(at, text); }
    Size MeasureText(std::string_view text) const override { return inner_->MeasureText(text); }
    void CopyFrom(Point to, Size size, const Surface& source, Point from) override {
        if (target_) log_.transfers.emplace_back(to, size);
        // The back end must be handed one of its own surfaces as source, not the wrapper around
        // it.
        inner_->CopyFrom(to, size, Unwrap(source), from);
    }
    void StretchFrom(const Rect& to, const Surface& source, const Rect& from) override {
        inner_->StretchFrom(to, Unwrap(source), from);
    }

private:
    // Removes one layer of wrapping; a surface that is not a RecordingSurface passes through
    // unchanged.
    static const Surface& Unwrap(const Surface& s) {
        const auto* recording = dynamic_cast<const RecordingSurface*>(&s);
        return recording ? *recording->inner_ : s;
    }
    std::unique_ptr<Surface> inner_;
    CallLog& log_;
    bool target_;
    Rgb background_;
};

class RecordedFrame : public ::testing::Test {
protected:
    RecordedFrame() {
        // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(buffers.Allocate(1024));
        buffers.Reset(0, -200.0f);
    }
    CallLog Compose(const Rect& bounds, int32_t ppi = 96) {
        CallLog log;
        auto inner = platform::CreateMemorySurface(ppi);
        // The image reaches from the origin to the far corner of the bounds, so that bounds with
        // an offset still lie inside it: {7, 5, 57, 45} needs 57 by 45 pixels.
        inner->SelectImage(inner->CreateCompatibleImage(bounds.right, bounds.bottom));
        RecordingSurface target(std::move(inner), log, true);
        // The fixture's scaleFont is filled in by the call when a font is created, and the next
        // call finds it there.
        ComposeFrame(target, bounds, {properties, buffers, nullptr}, scaleFont);
        return log;
    }
    std::vector<Rect> FillsIn(const CallLog& log, Rgb colour) {
        std::vector<Rect> rects;
        for (const Fill& f : log.fills) {
            if (f.colour == colour) rects.push_back(f.rect);
        }
        return rects;
    }

    PropertySet properties;
    BufferSet buffers;
    platform::FontHandle scaleFont;
};

TEST_F(RecordedFrame, GridLineExtents) {
    // Without strips the plot is the whole frame, so the line positions follow from 100 by 50
    // alone.
    properties.ScaleXVisible = properties.ScaleYVisible = 0;
    properties.VisType = vtFFTLinear;
    properties.GridColor = 0x00123456;
    const CallLog log = Compose({0, 0, 100, 50});  // xMax 99, yMax 49
    std::vector<Rect> expected;
    // Right and bottom edges are exclusive: 100 covers column 99. Ten lines divide the height into
    // nine parts, the first at row 0, the second at 49 / 9 = 5, the last at 49. The vectors are
    // compared in order, so horizontal lines must be drawn before vertical ones.
    for (int32_t t = 0; t <= 9; ++t) expected.push_back({0, t * 49 / 9, 100, t * 49 / 9 + 1});
    // Vertical lines cover rows 0 .. yMax - 1 only.
    for (int32_t t = 0; t <= 11; ++t) expected.push_back({99 * t / 11, 0, 99 * t / 11 + 1, 49});
    EXPECT_EQ(FillsIn(log, platform::ToRgb(0x00123456)), expected);
}

TEST_F(RecordedFrame, OneOffScreenSurfaceAndOneTransferAtTheBoundsOrigin) {
    // Bounds away from the origin tell the two coordinate systems apart: the image starts at 0, 0
    // and measures 57 - 7 by 45 - 5, and only the transfer carries the offset.
    const CallLog log = Compose({7, 5, 57, 45});
    EXPECT_EQ(log.surfaces, 1);
    ASSERT_EQ(log.transfers.size(), 1u);
    EXPECT_EQ(log.transfers[0].first, (Point{7, 5}));
    EXPECT_EQ(log.transfers[0].second, (Size{50, 40}));
    // The background is the first fill, over the whole image.
    ASSERT_FALSE(log.fills.empty());
    EXPECT_EQ(log.fills[0].rect, (Rect{0, 0, 50, 40}));
}

TEST_F(RecordedFrame, DefaultScaleFontIsCreatedOnceAndOnlyWithAStrip) {
    // The order of the three frames matters: the first must leave the font handle null, the second
    // fills it, and the third shows that it is reused.
    properties.ScaleXVisible = properties.ScaleYVisible = 0;
    EXPECT_TRUE(Compose({0, 0, 60, 40}).fonts.empty());
    EXPECT_EQ(scaleFont, nullptr);

    properties.ScaleYVisible = -1;
    const CallLog first = Compose({0, 0, 60, 40});
    ASSERT_EQ(first.fonts.size(), 1u);
    EXPECT_EQ(first.fonts[0].face, "Small Fonts");
    // Seven points at the default 96 pixels per inch are 9.33 pixels, rounded to 9; the sign is
    // negative as in Windows font heights, where it means character height and not cell height.
    EXPECT_EQ(first.fonts[0].height, -9);
    EXPECT_EQ(first.fonts[0].weight, 400);
    EXPECT_EQ(first.fonts[0].charset, 0);
    EXPECT_FALSE(first.fonts[0].italic || first.fonts[0].underline || first.fonts[0].strikeout);
    EXPECT_NE(scaleFont, nullptr);
    EXPECT_TRUE(Compose({0, 0, 60, 40}).fonts.empty());
}

TEST_F(RecordedFrame, ScaleFontHeightFollowsTheResolution) {
    // MulDiv(7, ppi, 72), rounded to nearest.
    for (auto [ppi, height] : {std::pair{96, -9}, std::pair{120, -12}, std::pair{144, -14}, std::pair{72, -7}}) {
        // A font kept from the previous resolution would be reused, and no creation would be
        // logged.
        scaleFont.reset();
        const CallLog log = Compose({0, 0, 60, 40}, ppi);
        ASSERT_EQ(log.fonts.size(), 1u);
        EXPECT_EQ(log.fonts[0].height, height) << ppi;
    }
}

TEST_F(RecordedFrame, ScaleStripsReachTheImageEdges) {
    properties.ScaleXVisible = properties.ScaleYVisible = 1;
    properties.GridVisible = 0;
    properties.ScaleColor = 0x00010203;
    // The margins come from the text "-00" measured in a new surface's own font, so the expected
    // rectangles follow whatever size that font has.
    const Size cell = platform::CreateMemorySurface()->MeasureText("-00");
    const int32_t plotWidth = 200 - cell.width - 3;
    const int32_t plotHeight = 100 - cell.height - 3;
    // The far edges come to 201 and 101, one past the 200 by 100 image. The horizontal strip is
    // filled first, and both cover the corner where they meet.
    const std::vector<Rect> strips = {{0, plotHeight, plotWidth + cell.width + 4, plotHeight + cell.height + 4},
                                      {plotWidth, 0, plotWidth + cell.width + 4, plotHeight + cell.height + 4}};
    EXPECT_EQ(FillsIn(Compose({0, 0, 200, 100}), platform::ToRgb(0x00010203)), strips);

    // The margins follow the system font, not a large scale font.
    scaleFont = platform::CreateMemorySurface()->CreateFont({"Small Fonts", -24});
    ASSERT_NE(scaleFont, nullptr);
    EXPECT_EQ(FillsIn(Compose({0, 0, 200, 100}), platform::ToRgb(0x00010203)), strips);
}

}  // namespace
}  // namespace spectrel2::render
