// Frames that the control composes through the graphics interface against
// the same frames composed by the software rasteriser, for the same input and
// properties, with no text drawn (both scale strips off): background, grid,
// curves and borders agree pixel for pixel. The bars agree in their shape;
// their colours differ where the two back ends keep different rows of the
// gradient strip when squeezing it (see gdi_surface_test.cpp).

#include "platform/windows/gdi/gdi_surface.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "control/spectrel2.hpp"
#include "tests/lifecycle/tone.hpp"
#include "tests/windows_gdi/pixel_diff.hpp"

namespace spectrel2::testing {
namespace {

using platform::HostColour;
using platform::Rgb;
using platform::Size;
using platform::SystemColour;

constexpr HostColour kBarBackground = 0x00030201u;  // in no gradient strip

struct Setting {
    int32_t visType = vtFFTNormal;
    int32_t borderStyle = bNone;
    int16_t grid = -1;
    int32_t channels = STEREO;
    HostColour back = 0;
};

// A control composing through one back end, with `setting`, after a tone
// and a few ticks of animation.
platform::RefPtr<Spectrel2> ControlWith(const Setting& setting, bool system) {
    auto control = platform::MakeRef<Spectrel2>();
    if (system) control->SetMemorySurfaceMaker(&platform::gdi::CreateMemorySurface);
    control->Put<"ScaleXVisible">(0);
    control->Put<"ScaleYVisible">(0);
    control->Put<"GridVisible">(setting.grid);
    control->Put<"BorderStyle">(setting.borderStyle);
    control->Put<"BorderColor">(0x00FF8000u);
    control->Put<"BackColor">(setting.back);
    control->Put<"VisType">(setting.visType);
    control->SetFormatArray(kToneRate, setting.channels);
    const auto tone = ToneBlock(1024 * setting.channels);
    control->SendArray(tone);
    for (int tick = 0; tick < 6; ++tick) control->_OnTimer();
    return control;
}

std::vector<uint32_t> Pixels(const Frame& frame) {
    std::vector<uint32_t> pixels(frame.rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = Rgb{frame.rgb[3 * i], frame.rgb[3 * i + 1], frame.rgb[3 * i + 2]}.Pixel();
    }
    return pixels;
}

// The bevelled borders are drawn in system colours, whose values the two
// back ends take from different schemes: the rasteriser's classic one and the
// running system's. The expected frame's outer ring is recoloured.
void RecolourBorder(std::vector<uint32_t>& expected, Size size) {
    auto system = platform::gdi::CreateMemorySurface();
    const std::array<std::pair<uint32_t, uint32_t>, 2> map = {{
        {platform::ToRgb(platform::SystemColourValue(SystemColour::ButtonShadow)).Pixel(),
         system->TranslateColour(platform::SystemColourValue(SystemColour::ButtonShadow)).Pixel()},
        {platform::ToRgb(platform::SystemColourValue(SystemColour::ButtonHighlight)).Pixel(),
         system->TranslateColour(platform::SystemColourValue(SystemColour::ButtonHighlight)).Pixel()},
    }};
    for (int32_t y = 0; y < size.height; ++y) {
        for (int32_t x = 0; x < size.width; ++x) {
            if (x != 0 && y != 0 && x != size.width - 1 && y != size.height - 1) continue;
            uint32_t& p = expected[static_cast<std::size_t>(y * size.width + x)];
            for (const auto& [classic, current] : map) {
                if (p == classic) {
                    p = current;
                    break;
                }
            }
        }
    }
}

struct FramePair {
    std::vector<uint32_t> raster, system;
};

FramePair Compose(const Setting& setting, Size size) {
    const Frame raster = ControlWith(setting, false)->CaptureFrame(size.width, size.height);
    const Frame system = ControlWith(setting, true)->CaptureFrame(size.width, size.height);
    EXPECT_EQ(raster.width, size.width);
    EXPECT_EQ(system.width, size.width);
    return {Pixels(raster), Pixels(system)};
}

TEST(GdiFrames, CurvesGridAndBordersMatchTheRasteriser) {
    constexpr Size kSize{203, 117};
    const Setting settings[] = {
        {vtAnalog, bNone},       {vtAnalog, bLowered, -1, MONO},   {vtFFTLinear, bSingle}, {vtFFTLinear, bRaised, 0},
        {vtFFTNormal, bLowered}, {vtFFTNormal, bRaised, -1, MONO}, {7, bSingle},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(::testing::Message() << "VisType " << setting.visType << ", BorderStyle " << setting.borderStyle
                                          << ", channels " << setting.channels);
        FramePair frames = Compose(setting, kSize);
        ASSERT_EQ(frames.raster.size(), frames.system.size());
        RecolourBorder(frames.raster, kSize);
        const PixelDiff diff = ComparePixels(frames.raster, frames.system, kSize);
        EXPECT_EQ(diff.count, 0) << Describe(diff);
    }
}

// Bars as columns of gradient pixels over the background: the same columns
// reach the same tops; bars taller than the cache go through its tall copy.
TEST(GdiFrames, BarsStandWhereTheRasterisersStand) {
    for (const Size size : {Size{160, 100}, Size{64, 560}}) {
        for (const int32_t style : {vtFFTFire, vtFFTGlass, vtFFTKryptonite}) {
            SCOPED_TRACE(::testing::Message() << "VisType " << style << ", " << size.width << "x" << size.height);
            const Setting setting{style, bNone, 0, STEREO, kBarBackground};
            const FramePair frames = Compose(setting, size);
            ASSERT_EQ(frames.raster.size(), frames.system.size());
            const uint32_t background = Rgb{0x01, 0x02, 0x03}.Pixel();
            int64_t barPixels = 0, shapeDifferences = 0;
            for (std::size_t i = 0; i < frames.raster.size(); ++i) {
                const bool rasterBar = frames.raster[i] != background;
                barPixels += rasterBar;
                shapeDifferences += rasterBar != (frames.system[i] != background);
            }
            EXPECT_GT(barPixels, 0);
            EXPECT_EQ(shapeDifferences, 0);
        }
    }
}

}  // namespace
}  // namespace spectrel2::testing
