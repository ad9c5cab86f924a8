// Renders one frame of every VisType in every border style, with grid and
// scales, from a built-in test signal (tones and noise) sent through the
// control's own intake and analysis, to PNG files plus a contact sheet; and
// the readout a host shows under the pointer, from the control's MouseMove.
//
//   spectrel2-gallery OUTPUT_FOLDER

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing.hpp"
#include "apps/png/png_file.hpp"
#include "spectrel2/control.hpp"

namespace {

using spectrel2::Control;
using spectrel2::Frame;

// The tile size is fixed for the whole program: Paste reads tiles with these constants, not with a
// size carried by the frame, so a frame has to be checked against them before it is pasted.
constexpr int32_t kFrameWidth = 400;
constexpr int32_t kFrameHeight = 300;
constexpr int32_t kSampleRate = 44100;
// One block at 44100 Hz lasts about 23 ms. Each control is sent this block once, and the ticks
// that follow get no new signal.
constexpr int32_t kBlockFrames = 1024;
// Ticks enough for the displayed levels to settle (they fall a quarter of the
// way per tick); capped in case a level never settles.
constexpr int kMaxTicks = 400;

struct Named {
    int32_t value;
    // Must view a string literal: main passes name.data() to a %s, which needs the terminating
    // zero that a string_view does not promise.
    std::string_view name;
};
// The order here is the column order of the contact sheet, and the sheet's width follows from the
// number of entries.
constexpr Named kVisTypes[] = {{spectrel2::vtAnalog, "vtAnalog"},       {spectrel2::vtFFTLinear, "vtFFTLinear"},
                               {spectrel2::vtFFTNormal, "vtFFTNormal"}, {spectrel2::vtFFTFire, "vtFFTFire"},
                               {spectrel2::vtFFTGlass, "vtFFTGlass"},   {spectrel2::vtFFTKryptonite, "vtFFTKryptonite"}};
// The order here is the row order of the contact sheet, and its height follows from the number of
// entries.
constexpr Named kBorders[] = {{spectrel2::bNone, "bNone"},
                              {spectrel2::bSingle, "bSingle"},
                              {spectrel2::bLowered, "bLowered"},
                              {spectrel2::bRaised, "bRaised"}};

// Stereo, interleaved: tones at 440 Hz, 1.5 kHz, 5 kHz and 12 kHz over white
// noise, the right channel with its own mix so both curves show.
std::vector<int16_t> TestBlock() {
    // Amplitudes are in 16-bit sample units. With the noise, the left channel can reach at most
    // 9000 + 4000 + 2500 + 900 + 300 = 16700 and the right 16300, so the sums fit an int16_t. Keep
    // them under 32767 when changing the mix.
    struct Tone {
        double frequency, left, right;
    };
    constexpr Tone kTones[] = {{440.0, 9000.0, 6000.0}, {1500.0, 4000.0, 7000.0}, {5000.0, 2500.0, 1200.0},
                               {12000.0, 900.0, 1800.0}};
    constexpr double kNoise = 300.0;
    constexpr double kTwoPi = 6.283185307179586;
    // The fixed seed gives the same noise on each run, so pictures from two runs can be compared.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> noise(-kNoise, kNoise);
    std::vector<int16_t> block(2 * kBlockFrames);
    for (int32_t i = 0; i < kBlockFrames; ++i) {
        // Left draws from the generator before right; swapping the two would change the noise in
        // both channels.
        double left = noise(random), right = noise(random);
        for (const Tone& tone : kTones) {
            // The product is already a double when it meets the integer sample rate, so nothing is
            // truncated: 440 Hz at i = 100 gives about 6.27 radians, just short of one turn.
            const double phase = kTwoPi * tone.frequency * i / kSampleRate;
            left += tone.left * std::sin(phase);
            // The shift of 0.7 radians, about 40 degrees, keeps the right waveform from being a
            // mere scaled copy of the left for any single tone.
            right += tone.right * std::sin(phase + 0.7);
        }
        block[static_cast<std::size_t>(2 * i)] = static_cast<int16_t>(std::lround(left));
        block[static_cast<std::size_t>(2 * i + 1)] = static_cast<int16_t>(std::lround(right));
    }
    return block;
}

Frame Render(int32_t visType, int32_t border, const std::vector<int16_t>& block) {
    // A new control for each picture, so no levels or settings carry over from the style rendered
    // before.
    Control control;
    control.SetFormat(kSampleRate, spectrel2::STEREO);
    control.SetWindowFFTType(spectrel2::fftWindowHanning);
    control.SetVisType(visType);
    control.SetBorderStyle(border);
    // Red, green and blue are equal, so the grey is the same whichever order the bytes are read
    // in.
    control.SetBorderColor(0x00C0C0C0);
    control.Send(block);
    // Stops at the first tick with no animation left. If the cap is reached instead, the frame is
    // captured as it stands and no error is raised.
    for (int tick = 0; tick < kMaxTicks && control.AnimationPending(); ++tick) control.Tick();
    return control.CaptureFrame(kFrameWidth, kFrameHeight);
}

// Reads rows packed without padding, three bytes a pixel with red first, and returns 0xRRGGBB. The
// point must lie inside the frame. At (2, 1) in a frame 400 wide the bytes start at 3 * 402 =
// 1206.
uint32_t PixelAt(const Frame& frame, int32_t x, int32_t y) {
    const auto at = static_cast<std::size_t>(3 * (y * frame.width + x));
    return uint32_t{frame.rgb[at]} << 16 | uint32_t{frame.rgb[at + 1]} << 8 | frame.rgb[at + 2];
}

std::vector<uint32_t> ToPixels(const Frame& frame) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) pixels[static_cast<std::size_t>(y * frame.width + x)] = PixelAt(frame, x, y);
    }
    return pixels;
}

// Copies a frame-sized tile into `pixels` (`width` wide) at (left, top).
void Paste(std::vector<uint32_t>& pixels, int32_t width, const std::vector<uint32_t>& tile, int32_t left,
           int32_t top) {
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            // The first index steps by the width of the target and the second by that of the tile.
            // On the sheet, 2456 wide, the first tile at (8, 26) starts at 26 * 2456 + 8 = 63864.
            // The whole tile must fit, as nothing is clipped.
            pixels[static_cast<std::size_t>((top + y) * width + left + x)] =
                tile[static_cast<std::size_t>(y * kFrameWidth + x)];
        }
    }
}

// Tiles in rows by border style and columns by VisType, each under its name.
class ContactSheet {
public:
    static constexpr int32_t kGap = 8;
    static constexpr int32_t kCaption = 18;
    static constexpr int32_t kColumns = static_cast<int32_t>(std::size(kVisTypes));
    static constexpr int32_t kRows = static_cast<int32_t>(std::size(kBorders));
    // One gap before the first column and one after each: 8 + 6 * 408 = 2456. The height works the
    // same way, 8 + 4 * 326 = 1312.
    static constexpr int32_t kWidth = kGap + kColumns * (kFrameWidth + kGap);
    static constexpr int32_t kHeight = kGap + kRows * (kCaption + kFrameHeight + kGap);

    ContactSheet() : surface_(spectrel2::platform::CreateMemorySurface()) {
        image_ = surface_->CreateCompatibleImage(kWidth, kHeight);
        // The image must be selected before the fill, since the fill and the captions are to land
        // in it.
        surface_->SelectImage(image_);
        surface_->SetBackgroundColour({48, 48, 56});
        surface_->FillRect({0, 0, kWidth, kHeight});
        surface_->SetBackgroundMode(spectrel2::platform::BackgroundMode::Transparent);
        surface_->SetTextColour({230, 230, 230});
    }

    // Draws the caption at once but only stores the tile, which Write pastes later. Column 1, row
    // 1 puts the caption at (416, 334) and the tile 18 lower, at 352.
    void Add(int32_t column, int32_t row, std::string_view caption, std::vector<uint32_t> frame) {
        const int32_t left = kGap + column * (kFrameWidth + kGap);
        const int32_t top = kGap + row * (kCaption + kFrameHeight + kGap);
        surface_->DrawText({left, top}, caption);
        tiles_.push_back({left, top + kCaption, std::move(frame)});
    }

    // The captions are drawn; the tiles are pasted into the pixels read back.
    bool Write(const std::string& path) const {
        std::vector<uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        // Reading back has to come before the pasting, or it would overwrite the tiles. The
        // pasting touches only this local copy, so the image itself keeps just background and
        // captions.
        if (!image_ || !image_->ReadPixels(pixels)) return false;
        for (const Tile& tile : tiles_) Paste(pixels, kWidth, tile.frame, tile.left, tile.top);
        const auto written = spectrel2::app::WritePng(path, kWidth, kHeight, pixels);
        if (!written) std::fprintf(stderr, "spectrel2-gallery: %s\n", written.error.c_str());
        return static_cast<bool>(written);
    }

private:
    struct Tile {
        int32_t left, top;
        std::vector<uint32_t> frame;
    };
    std::unique_ptr<spectrel2::platform::Surface> surface_;
    // Kept beside the surface because Write reads the pixels back through it.
    spectrel2::platform::ImageHandle image_;
    std::vector<Tile> tiles_;
};

// The pointer on the highest point of the left channel's curve of the
// default picture (the octave axis), as a host's window would show it: a
// crosshair there, and under the picture the frequency and level that the
// control's MouseMove reported. Returns the readout's text, empty on failure.
std::string WriteReadout(const std::filesystem::path& path, const std::vector<int16_t>& block) {
    // Compared for exact equality with PixelAt's 0xRRGGBB, so the search depends on the control
    // keeping its default line colour; a blended pixel does not count.
    constexpr uint32_t kLeftCurve = 0x40FF40;  // the default LineColorLeft
    constexpr uint32_t kCrosshair = 0xE0E0E0;
    constexpr int32_t kCaption = 18;
    Control control;
    control.SetFormat(kSampleRate, spectrel2::STEREO);
    control.SetWindowFFTType(spectrel2::fftWindowHanning);
    control.Send(block);
    for (int tick = 0; tick < kMaxTicks && control.AnimationPending(); ++tick) control.Tick();
    if (!control.ActivateHeadless(kFrameWidth, kFrameHeight, spectrel2::TickSource::Host)) return {};
    const Frame frame = control.WindowFrame();
    if (frame.width != kFrameWidth || frame.height != kFrameHeight) return {};

    std::optional<spectrel2::platform::Point> peak;
    // Rows are scanned from the top and each from the left, so the first match is the highest
    // point, and the leftmost one if several share that row. Testing peak in both conditions ends
    // both loops at once.
    for (int32_t y = 0; y < frame.height && !peak; ++y) {
        for (int32_t x = 0; x < frame.width && !peak; ++x) {
            if (PixelAt(frame, x, y) == kLeftCurve) peak = spectrel2::platform::Point{x, y};
        }
    }
    if (!peak) return {};
    std::optional<spectrel2::MouseEvent> heard;
    control.ConnectMouseEvents([&heard](const spectrel2::MouseEvent& event) { heard = event; });
    // The event must have arrived by the time this call returns; if the handler has not run by
    // then, the readout counts as failed.
    if (!control.PostPointerMessage(Control::PointerAction::Move, peak->x, peak->y) || !heard) return {};
    // Uses the coordinates from the event, not those of the peak, so the text shows what a host
    // would be told.
    const std::string text = "MouseMove at " + std::to_string(heard->x) + ", " + std::to_string(heard->y) + ": " +
                             std::to_string(heard->xValue) + " Hz, " + std::to_string(heard->yValue) + " dB";

    const int32_t height = kFrameHeight + kCaption;
    auto surface = spectrel2::platform::CreateMemorySurface();
    auto image = surface ? surface->CreateCompatibleImage(kFrameWidth, height) : nullptr;
    if (!image) return {};
    surface->SelectImage(image);
    surface->SetBackgroundColour({48, 48, 56});
    surface->FillRect({0, 0, kFrameWidth, height});
    surface->SetTextColour({230, 230, 230});
    surface->DrawText({4, kFrameHeight + 2}, text);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(kFrameWidth) * height);
    if (!image->ReadPixels(pixels)) return {};
    // Pasted after the read-back, which would otherwise overwrite it. Picture and image share one
    // width, so the frame fills the top 300 rows and the 18 rows of text below stay untouched.
    Paste(pixels, kFrameWidth, ToPixels(frame), 0, 0);
    // Dotted lines through the pointer, leaving the point itself as drawn.
    for (int32_t x = 0; x < kFrameWidth; x += 2) {
        // Only even columns are drawn, so the test matters when the peak's x is even: at x = 120
        // the dots run 118, then 122. At an odd x the point is never hit.
        if (x != peak->x) pixels[static_cast<std::size_t>(peak->y * kFrameWidth + x)] = kCrosshair;
    }
    for (int32_t y = 0; y < kFrameHeight; y += 2) {
        if (y != peak->y) pixels[static_cast<std::size_t>(y * kFrameWidth + peak->x)] = kCrosshair;
    }
    const auto written = spectrel2::app::WritePng(path.string(), kFrameWidth, height, pixels);
    if (!written) {
        std::fprintf(stderr, "spectrel2-gallery: %s\n", written.error.c_str());
        return {};
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spectrel2-gallery OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "spectrel2-gallery: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    const std::vector<int16_t> block = TestBlock();
    ContactSheet sheet;
    int written = 0;
    int failures = 0;
    for (int32_t row = 0; row < ContactSheet::kRows; ++row) {
        for (int32_t column = 0; column < ContactSheet::kColumns; ++column) {
            const Named& vis = kVisTypes[column];
            const Named& border = kBorders[row];
            const Frame frame = Render(vis.value, border.value, block);
            // Guards the fixed tile size that Paste relies on. A style without a proper frame
            // leaves its cell on the sheet empty, and the run goes on with the next.
            if (frame.width != kFrameWidth || frame.height != kFrameHeight) {
                std::fprintf(stderr, "spectrel2-gallery: no frame for %s %s\n", vis.name.data(), border.name.data());
                ++failures;
                continue;
            }
            std::vector<uint32_t> pixels = ToPixels(frame);
            const std::string name = std::string(vis.name) + "-" + std::string(border.name);
            const auto result =
                spectrel2::app::WritePng((folder / (name + ".png")).string(), frame.width, frame.height,
                                                   pixels);
            if (result) {
                ++written;
            } else {
                std::fprintf(stderr, "spectrel2-gallery: %s\n", result.error.c_str());
                ++failures;
            }
            // The pixels are moved away here, so this must stay after WritePng. The tile is added
            // even when its own file could not be written.
            sheet.Add(column, row, std::string(vis.name) + "  " + std::string(border.name), std::move(pixels));
        }
    }
    const std::filesystem::path sheetPath = folder / "contact-sheet.png";
    if (!sheet.Write(sheetPath.string())) ++failures;
    const std::string readout = WriteReadout(folder / "readout.png", block);
    if (readout.empty()) {
        std::fprintf(stderr, "spectrel2-gallery: no readout\n");
        ++failures;
    } else {
        std::printf("spectrel2-gallery: readout.png: %s\n", readout.c_str());
    }
    // The count covers only the single-style frames, at most 6 * 4 = 24, not the sheet or the
    // readout.
    std::printf("spectrel2-gallery: %d frames and %s in %s\n", written, sheetPath.filename().c_str(),
                folder.c_str());
    // Any failure along the way gives 1, although the remaining pictures were still attempted; 2
    // is kept for wrong usage.
    return failures == 0 ? 0 : 1;
}
