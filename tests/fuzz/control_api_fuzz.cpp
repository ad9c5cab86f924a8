// The public control API as a hostile host would drive it: the input is a
// sequence of calls (properties with any value, formats, blocks of any length
// and content, ticks, captures, activation and deactivation), and after each
// call the control must still keep its promises: frames of the asked size or
// empty, a window that shows what a capture composes once it has redrawn,
// transform sizes that are powers of four, and an animation that settles once
// the blocks stop.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "spectrel2/control.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace spectrel2::fuzz {
namespace {

constexpr int32_t kMaxSide = 48;  // captures and windows stay small: fast to compose
constexpr int64_t kMaxBlockSamples = 2 * 16384 + 64;
// More than any display value needs to reach its target (a quarter of the gap
// per tick from the farthest fill value), however far apart they start.
constexpr int32_t kTicksToSettle = 300;

// Sizes at and beyond the limits: all refused but the longest sides of few
// pixels, which are cheap to compose.
constexpr std::array<std::pair<int32_t, int32_t>, 9> kOddSizes = {{
    {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
    {std::numeric_limits<int32_t>::min(), 10},
    {1 << 14, 1 << 13},  // twice the largest frame
    {1 << 20, 1 << 20},
    {65536, 1024},  // within the pixel limit, a side beyond
    {kMaxCaptureSide + 1, 1},
    {2, kMaxCaptureSide},
    {0, 0},
    {-1, 1},
}};

// A frame is well formed: as asked, three bytes a pixel; or empty.
void CheckFrame(const Frame& frame, int32_t width, int32_t height) {
    if (frame.width == 0 && frame.height == 0) {
        SPECTREL2_FUZZ_CHECK(frame.rgb.empty());
        return;
    }
    SPECTREL2_FUZZ_CHECK(frame.width == width && frame.height == height);
    SPECTREL2_FUZZ_CHECK(frame.rgb.size() == std::size_t(width) * std::size_t(height) * 3);
}

std::pair<int32_t, int32_t> TakeSize(ByteReader& in) {
    if (in.TakeInRange(0, 15) == 0) return kOddSizes[std::size_t(in.TakeInRange(0, kOddSizes.size() - 1))];
    return {int32_t(in.TakeInRange(-1, kMaxSide)), int32_t(in.TakeInRange(-1, kMaxSide))};
}

// A value from the enumeration's range most of the time, any value otherwise.
int32_t TakeEnum(ByteReader& in, int32_t last) {
    return in.TakeBool() ? int32_t(in.TakeInRange(-1, last + 1)) : in.Take<int32_t>();
}

std::vector<int16_t> TakeBlock(ByteReader& in) {
    std::vector<int16_t> block(std::size_t(in.TakeInRange(0, kMaxBlockSamples)));
    const auto kind = in.TakeInRange(0, 3);
    const auto level = in.Take<int16_t>();
    const auto period = std::size_t(in.TakeInRange(1, 64));
    for (std::size_t i = 0; i < block.size(); ++i) {
        switch (kind) {
            case 0: block[i] = level; break;                                        // constant
            case 1: block[i] = (i / period) % 2 ? level : int16_t(-level - 1); break;  // square
            case 2: block[i] = int16_t((i % period) * 1021 + level); break;          // ramp
            default: block[i] = in.Take<int16_t>(); break;                           // the input itself
        }
    }
    return block;
}

class Session {
public:
    void Run(ByteReader& in) {
        while (!in.Empty()) {
            switch (Step(in)) {
                case Effect::Redraws: windowCurrent_ = true; break;
                // A spectrum block leaves the drawing to the next tick, and
                // a shorter one has already reset the display beyond its end.
                case Effect::MayChangeDisplay: windowCurrent_ = false; break;
                case Effect::None: break;
            }
            CheckWindow();
        }
        control_.Deactivate();
        SPECTREL2_FUZZ_CHECK(!control_.IsActive());
    }

private:
    enum class Effect { None, Redraws, MayChangeDisplay };

    Effect Step(ByteReader& in) {
        switch (in.TakeInRange(0, 17)) {
            case 0: {
                const uint32_t colour = in.TakeBool() ? 0x80000000u + in.TakeInRange(0, 40) : in.Take<uint32_t>();
                SetColour(int32_t(in.TakeInRange(0, 6)), colour);
                return Effect::Redraws;
            }
            case 1:
                control_.SetVisType(TakeEnum(in, vtFFTKryptonite));
                return Effect::Redraws;
            case 2:
                control_.SetBorderStyle(TakeEnum(in, bRaised));
                return Effect::Redraws;
            case 3:
                control_.SetWindowFFTType(TakeEnum(in, fftWindowHamming));  // no redraw
                return Effect::None;
            case 4: {
                control_.SetWindowArraySize(in.TakeBool() ? int32_t(in.TakeInRange(0, 20000)) : in.Take<int32_t>());
                const int32_t n = control_.WindowArraySize();
                SPECTREL2_FUZZ_CHECK(n == 64 || n == 256 || n == 1024 || n == 4096 || n == 16384);
                return Effect::Redraws;
            }
            case 5: {
                const int32_t percent = in.TakeBool() ? int32_t(in.TakeInRange(-20, 120)) : in.Take<int32_t>();
                if (in.TakeBool()) {
                    control_.SetGridYMin(percent);
                } else {
                    control_.SetGridYMax(percent);
                }
                return Effect::Redraws;
            }
            case 6: {
                const bool on = in.TakeBool();
                switch (in.TakeInRange(0, 2)) {
                    case 0: control_.SetGridVisible(on); SPECTREL2_FUZZ_CHECK(control_.GridVisible() == on); break;
                    case 1: control_.SetScaleXVisible(on); SPECTREL2_FUZZ_CHECK(control_.ScaleXVisible() == on); break;
                    default: control_.SetScaleYVisible(on); SPECTREL2_FUZZ_CHECK(control_.ScaleYVisible() == on); break;
                }
                return Effect::Redraws;
            }
            case 7:
                SetScaleFont(in);
                return Effect::Redraws;
            case 8: {
                const int32_t frequency = in.TakeBool() ? int32_t(in.TakeInRange(-1, 200000)) : in.Take<int32_t>();
                const int32_t channels = TakeEnum(in, STEREO);
                control_.SetFormat(frequency, channels);
                SPECTREL2_FUZZ_CHECK(control_.ArrayFrequency() == frequency && control_.ArrayChannels() == channels);
                return Effect::Redraws;
            }
            case 9:
            case 10:
                control_.Send(TakeBlock(in));
                ticksSinceBlock_ = 0;
                return Effect::MayChangeDisplay;
            case 11:
            case 12:
                return Tick(int32_t(in.TakeInRange(1, 64)));
            case 13: {
                // Every animation comes to rest once no new block arrives.
                const Effect effect = Tick(std::max(0, kTicksToSettle - ticksSinceBlock_));
                SPECTREL2_FUZZ_CHECK(!control_.AnimationPending());
                return effect;
            }
            case 14: {
                const auto [width, height] = TakeSize(in);
                const Frame frame = control_.CaptureFrame(width, height);
                // The composable sizes here are small: memory cannot run out.
                SPECTREL2_FUZZ_CHECK((frame.width != 0) == IsFrameSize(width, height));
                CheckFrame(frame, width, height);
                return Effect::None;
            }
            case 15: {
                const auto [width, height] = TakeSize(in);
                const TickSource ticks = in.TakeBool() ? TickSource::RefreshThread : TickSource::Host;
                const bool active = control_.ActivateHeadless(width, height, ticks);
                SPECTREL2_FUZZ_CHECK(active == IsFrameSize(width, height));
                SPECTREL2_FUZZ_CHECK(control_.IsActive() == active);
                window_ = active ? std::pair{width, height} : std::pair{0, 0};
                return Effect::Redraws;  // a new window is painted at once
            }
            case 16:
                control_.Deactivate();
                window_ = {0, 0};
                return Effect::None;
            default: {
                // No waiting: the ticks the refresh thread has sent so far, if
                // any. Whether one came is unknown, but a tick only ever
                // brings the window up to date.
                control_.DispatchMessagesUntil(std::chrono::steady_clock::now());
                // Handing the control over and back keeps it whole.
                Control moved(std::move(control_));
                control_ = std::move(moved);
                return Effect::None;
            }
        }
    }

    // Ticks redraw while an animation is pending, which is whenever a block
    // has left the window behind.
    Effect Tick(int32_t ticks) {
        const bool pending = control_.AnimationPending();
        for (int32_t i = 0; i < ticks; ++i) control_.Tick();
        ticksSinceBlock_ += ticks;
        return pending && ticks > 0 ? Effect::Redraws : Effect::None;
    }

    void SetColour(int32_t which, uint32_t colour) {
        switch (which) {
            case 0: control_.SetBackColor(colour); SPECTREL2_FUZZ_CHECK(control_.BackColor() == colour); break;
            case 1: control_.SetBorderColor(colour); SPECTREL2_FUZZ_CHECK(control_.BorderColor() == colour); break;
            case 2: control_.SetGridColor(colour); SPECTREL2_FUZZ_CHECK(control_.GridColor() == colour); break;
            case 3: control_.SetScaleColor(colour); SPECTREL2_FUZZ_CHECK(control_.ScaleColor() == colour); break;
            case 4: control_.SetTextColor(colour); SPECTREL2_FUZZ_CHECK(control_.TextColor() == colour); break;
            case 5: control_.SetLineColorLeft(colour); SPECTREL2_FUZZ_CHECK(control_.LineColorLeft() == colour); break;
            default: control_.SetLineColorRight(colour); SPECTREL2_FUZZ_CHECK(control_.LineColorRight() == colour); break;
        }
    }

    void SetScaleFont(ByteReader& in) {
        static constexpr const char* kFaces[] = {"", "Small Fonts", "DejaVu Sans", "DejaVu Serif", "System"};
        ScaleFontInfo font;
        font.face = in.TakeBool() ? std::string(kFaces[in.TakeInRange(0, 4)]) : in.TakeString(24);
        font.size = in.TakeBool() ? in.TakeInRange(-10000, 400000) : in.Take<int64_t>();
        font.weight = in.Take<int16_t>();
        font.charset = in.Take<int16_t>();
        font.italic = in.TakeBool();
        font.underline = in.TakeBool();
        font.strikethrough = in.TakeBool();
        control_.SetScaleFont(font);
        // No size makes a font larger than a 1024-pixel em (at the 96 pixels
        // per inch of headless windows), which bounds what a glyph costs.
        constexpr int64_t kLargestRealisedSize = int64_t{1024} * 720000 / 96;
        const ScaleFontInfo realised = control_.ScaleFont();
        SPECTREL2_FUZZ_CHECK(realised.size >= 0 && realised.size <= kLargestRealisedSize);
    }

    // The window shows the current frame: what a capture of its size composes.
    void CheckWindow() {
        const Frame shown = control_.WindowFrame();
        if (window_.first == 0) {
            SPECTREL2_FUZZ_CHECK(!control_.IsActive());
            CheckFrame(shown, 0, 0);
            return;
        }
        SPECTREL2_FUZZ_CHECK(control_.IsActive());
        CheckFrame(shown, window_.first, window_.second);
        if (windowCurrent_) {
            SPECTREL2_FUZZ_CHECK(shown.rgb == control_.CaptureFrame(window_.first, window_.second).rgb);
        }
    }

    Control control_;
    std::pair<int32_t, int32_t> window_{0, 0};
    bool windowCurrent_ = true;  // drawn since the last change of what it shows
    int32_t ticksSinceBlock_ = 0;
};

}  // namespace
}  // namespace spectrel2::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    spectrel2::fuzz::ByteReader in(data, size);
    spectrel2::fuzz::Session().Run(in);
    return 0;
}
