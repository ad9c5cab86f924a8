// Drawing into device contexts a host hands in, as a container does when it
// asks the control to draw itself: into a memory context and into an
// enhanced metafile that plays back the same picture; the host's context is
// left as it was.

#include "platform/windows/gdi/gdi_surface.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "control/spectrel2.hpp"
#include "tests/lifecycle/tone.hpp"
#include "tests/windows_gdi/host_surfaces.hpp"
#include "tests/windows_gdi/pixel_diff.hpp"

namespace spectrel2::testing {
namespace {

using platform::Rect;
using platform::Size;
using platform::gdi::GdiImage;
using platform::gdi::GdiSurface;

constexpr Size kSize{150, 90};

// Both tests draw this same prepared control. The surface maker is set before CaptureFrame, so the
// capture composes on a graphics interface surface, and the ticks are called directly, so the
// picture depends on no refresh thread or clock.
platform::RefPtr<Spectrel2> AnimatedControl() {
    auto control = platform::MakeRef<Spectrel2>();
    control->SetMemorySurfaceMaker(&platform::gdi::CreateMemorySurface);
    control->Put<"VisType">(vtFFTFire);
    control->Put<"BorderStyle">(bRaised);
    control->SendArray(ToneBlock(2048));
    for (int t = 0; t < 4; ++t) control->_OnTimer();
    // The bars come from the cache, made for the graphics interface.
    control->CaptureFrame(kSize.width, kSize.height);
    return control;
}

TEST(HostContext, AMetafilePlaysBackThePictureDrawnIntoMemory) {
    auto control = AnimatedControl();
    const Rect bounds{0, 0, kSize.width, kSize.height};

    // The picture drawn straight into memory is the expected value; the metafile's playback is
    // compared with it.
    HostBitmap direct{kSize};
    {
        auto surface = GdiSurface::OnContext(direct.dc);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(control->OnDraw(*surface, bounds), platform::kOk);
    }

    HDC reference = CreateCompatibleDC(nullptr);
    // The metafile's frame is measured in hundredths of a millimetre, 2540 to the inch. At 96
    // pixels per inch, 150 pixels give 3968.75, which MulDiv rounds to 3969, and 90 give 2381.
    const int widthMm100 = MulDiv(kSize.width, 2540, GetDeviceCaps(reference, LOGPIXELSX));
    const int heightMm100 = MulDiv(kSize.height, 2540, GetDeviceCaps(reference, LOGPIXELSY));
    const RECT frame{0, 0, widthMm100, heightMm100};
    HDC recording = CreateEnhMetaFileW(reference, nullptr, &frame, nullptr);
    ASSERT_NE(recording, nullptr);
    {
        // The block ends the surface's life before CloseEnhMetaFile, which invalidates the
        // recording context.
        auto surface = GdiSurface::OnContext(recording);
        EXPECT_EQ(control->OnDraw(*surface, bounds), platform::kOk);
    }
    HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    ASSERT_NE(metafile, nullptr);
    HostBitmap played{kSize};
    // Playback scales the frame to this rectangle, so it has the size the frame was computed from;
    // another size would stretch the picture and shift pixels.
    const RECT target{0, 0, kSize.width, kSize.height};
    EXPECT_TRUE(PlayEnhMetaFile(played.dc, metafile, &target));
    DeleteEnhMetaFile(metafile);
    DeleteDC(reference);

    const PixelDiff diff = ComparePixels(direct.Pixels(), played.Pixels(), kSize);
    EXPECT_EQ(diff.count, 0) << Describe(diff);
}

TEST(HostContext, TheHostsContextIsLeftAsItWas) {
    HostBitmap host{kSize};
    // None of these four values is a new context's default, so a surface that merely reset the
    // context to defaults would fail the checks below.
    SetBkMode(host.dc, TRANSPARENT);
    SetTextColor(host.dc, RGB(1, 2, 3));
    SetBkColor(host.dc, RGB(4, 5, 6));
    SetTextAlign(host.dc, TA_BASELINE);
    const HGDIOBJ font = GetCurrentObject(host.dc, OBJ_FONT);
    const HGDIOBJ pen = GetCurrentObject(host.dc, OBJ_PEN);
    {
        auto control = AnimatedControl();
        auto surface = GdiSurface::OnContext(host.dc);
        EXPECT_EQ(surface->SelectImage(GdiImage::Create(4, 4)), nullptr) << "the host's bitmap stays";
        control->OnDraw(*surface, {0, 0, kSize.width, kSize.height});
        // Pen and font are still selected when the surface is destroyed, so the handle comparisons
        // below pass only if the host's own objects are selected again by then.
        surface->SelectPen({{9, 9, 9}});
        surface->SelectFont(surface->CreateFont({"Small Fonts", -9}));
    }
    EXPECT_EQ(GetBkMode(host.dc), TRANSPARENT);
    EXPECT_EQ(GetTextColor(host.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(host.dc), RGB(4, 5, 6));
    EXPECT_EQ(GetTextAlign(host.dc), static_cast<UINT>(TA_BASELINE));
    EXPECT_EQ(GetCurrentObject(host.dc, OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(host.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(host.dc, OBJ_BITMAP), host.image->Bitmap());
}

}  // namespace
}  // namespace spectrel2::testing
