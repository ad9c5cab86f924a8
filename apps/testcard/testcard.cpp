// Draws a test card of the drawing layer into a headless window and writes it
// as a PNG file: fills, lines at many slopes (some leaving the picture), text
// in both alignments and three fonts, and nearest-neighbour stretches.
//
//   spectrel2-testcard OUTPUT.png

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/colour.hpp"
#include "platform/headless/headless_window.hpp"
#include "apps/png/png_file.hpp"

namespace {

using namespace spectrel2::platform;

constexpr int32_t kWidth = 640, kHeight = 400;
constexpr int32_t kStripRows = 185;

void Label(Surface& s, Point at, TextAlign align, const char* text) {
    s.SetTextAlign(align);
    s.DrawText(at, text);
}

// Eight bars across the top: plain colours and system colours.
void DrawColourBars(Surface& s) {
    const HostColour bars[] = {0x00FFFFFF, 0x0000FFFF, 0x00FFFF00, 0x0000FF00, 0x00FF00FF, 0x000000FF, 0x00FF0000,
                               SystemColourValue(SystemColour::ButtonFace)};
    const int32_t barWidth = kWidth / 8;
    for (int32_t i = 0; i < 8; ++i) {
        s.SetBackgroundColour(ToRgb(bars[i]));
        s.FillRect({i * barWidth, 0, (i + 1) * barWidth, 40});
    }
    // Fills partly and wholly outside the picture.
    s.SetBackgroundColour({40, 40, 40});
    s.FillRect({-50, 40, kWidth + 50, 46});
    s.FillRect({kWidth + 10, 0, kWidth + 20, kHeight});
}

// A fan of lines at one-degree-ish steps, long enough to leave the picture,
// beside a fan of short ones that show the end point left out.
void DrawLines(Surface& s) {
    const Point centre{160, 200};
    for (int32_t k = 0; k < 48; ++k) {
        const double angle = k * 2 * std::numbers::pi / 48;
        const bool far = k % 2 == 0;
        const double length = far ? 1.0e6 : 90.0;
        s.SelectPen({k % 3 == 0 ? Rgb{255, 80, 80} : (k % 3 == 1 ? Rgb{80, 255, 80} : Rgb{120, 160, 255})});
        s.MoveTo(centre);
        s.LineTo({centre.x + static_cast<int32_t>(std::lround(length * std::cos(angle))),
                  centre.y + static_cast<int32_t>(std::lround(length * std::sin(angle)))});
    }
    // A square of four lines: each corner drawn once, by the line that starts there.
    s.SelectPen({{255, 255, 255}});
    s.MoveTo({300, 60});
    s.LineTo({340, 60});
    s.LineTo({340, 100});
    s.LineTo({300, 100});
    s.LineTo({300, 60});
    // Shallow and steep slopes side by side.
    for (int32_t k = 1; k <= 8; ++k) {
        s.MoveTo({300, 110 + k * 6});
        s.LineTo({340, 110 + k * 6 + k});
        s.MoveTo({348 + k * 5, 110});
        s.LineTo({348 + k * 5 + k, 160});
    }
}

void DrawText(Surface& s) {
    constexpr int32_t column = 420;
    s.SetTextColour({255, 255, 255});
    s.SetBackgroundColour({0, 0, 128});
    s.SetBackgroundMode(BackgroundMode::Opaque);
    Label(s, {column, 60}, TextAlign::LeftTop, "System -00 left");
    Label(s, {column + 110, 80}, TextAlign::CentreTop, "centred");
    s.SetBackgroundMode(BackgroundMode::Transparent);
    s.SelectPen({{255, 255, 0}});
    s.MoveTo({column + 110, 78});  // marks the centre position
    s.LineTo({column + 110, 98});

    const FontHandle small = s.CreateFont({"Small Fonts", -9});
    const FontHandle scalable = s.CreateFont({"DejaVu Sans", -14});
    const FontHandle previous = s.SelectFont(small);
    Label(s, {column, 110}, TextAlign::LeftTop, "Small Fonts -9: 2000 4000 22000 Hz");
    Label(s, {column + 110, 124}, TextAlign::CentreTop, "-10 dB centred");
    s.SelectFont(scalable);
    Label(s, {column, 140}, TextAlign::LeftTop, "DejaVu Sans -14 left");
    Label(s, {column + 110, 160}, TextAlign::CentreTop, "centred");
    s.SelectFont(previous);
    s.SetTextColour({0, 0, 0});
    s.SetBackgroundColour(ToRgb(SystemColourValue(SystemColour::ButtonFace)));
    s.SetBackgroundMode(BackgroundMode::Opaque);
    Label(s, {kWidth - 4, kHeight - 40}, TextAlign::CentreTop, "clipped at the edge");
}

// A 1 x 185 gradient strip stretched onto columns of every height from 1 to
// 185 (the bar cache's way), and a horizontal ramp stretched across.
void DrawStretches(Surface& s) {
    auto source = s.CreateCompatibleSurface();
    const ImageHandle strip = s.CreateCompatibleImage(1, kStripRows);
    const ImageHandle previous = source->SelectImage(strip);
    for (int32_t y = 0; y < kStripRows; ++y) {
        const double t = double(y) / (kStripRows - 1);
        source->SetBackgroundColour({static_cast<uint8_t>(std::lround(255 * (1 - t))),
                                     static_cast<uint8_t>(std::lround(255 * std::sin(t * std::numbers::pi))),
                                     static_cast<uint8_t>(std::lround(255 * t))});
        source->FillRect({0, y, 1, y + 1});
    }
    s.SetStretchMode(StretchMode::ColourOnColour);
    for (int32_t j = 0; j < kStripRows; ++j) {
        s.StretchFrom({320 + j, 200, 321 + j, 201 + j}, *source, {0, 0, 1, kStripRows});
    }
    // Sixteen grey steps grown to 320 pixels: each step repeated, never blended.
    const ImageHandle ramp = s.CreateCompatibleImage(16, 1);
    source->SelectImage(ramp);
    for (int32_t x = 0; x < 16; ++x) {
        const auto grey = static_cast<uint8_t>(x * 17);
        source->SetBackgroundColour({grey, grey, grey});
        source->FillRect({x, 0, x + 1, 1});
    }
    s.StretchFrom({0, kHeight - 16, 320, kHeight}, *source, {0, 0, 16, 1});
    source->SelectImage(previous);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];

    HeadlessWindow window({0, 0, kWidth, kHeight});
    auto target = window.AcquireSurface();
    // Composed off-screen, then copied to the window in one transfer.
    auto frame = target->CreateCompatibleSurface();
    const ImageHandle image = frame->CreateCompatibleImage(kWidth, kHeight);
    const ImageHandle previous = frame->SelectImage(image);
    frame->SetBackgroundColour({24, 24, 32});
    frame->FillRect({0, 0, kWidth, kHeight});
    DrawColourBars(*frame);
    DrawLines(*frame);
    DrawText(*frame);
    DrawStretches(*frame);
    target->CopyFrom({0, 0}, {kWidth, kHeight}, *frame, {0, 0});
    frame->SelectImage(previous);

    const RasterImage& pixels = window.Pixels();
    const auto result = spectrel2::app::WritePng(path, pixels.Width(), pixels.Height(), pixels.RowOrderPixels());
    if (!result) {
        std::fprintf(stderr, "spectrel2-testcard: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("test card written to %s\n", path.c_str());
    return 0;
}
