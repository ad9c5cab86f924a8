// The render command takes each frame by having the control compose it into
// RGB rows, in simulated time without any window: that must be the picture a
// window of the frame size shows, pixel for pixel.

#include "apps/spectrel2/control_host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "spectrel2/constants.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {
namespace {

TEST(ControlHost, ACaptureWithOrWithoutAWindowIsTheWindowsPictureInEveryTypeAndBorder) {
    constexpr int32_t kWidth = 97, kHeight = 61;  // odd sizes, so nothing lines up by chance
    const auto signal = MakeDemoSignal(6.0);
    for (const int32_t type : {vtAnalog, vtFFTLinear, vtFFTNormal, vtFFTFire, vtFFTGlass, vtFFTKryptonite}) {
        for (const int32_t border : {bNone, bLowered, bRaised, bSingle}) {
            ControlSettings settings;
            settings.visType = type;
            settings.border = border;
            settings.window = fftWindowHanning;
            Control control;
            ApplySettings(control, settings);
            ASSERT_TRUE(control.ActivateHeadless(kWidth, kHeight, TickSource::Host));
            control.SetFormat(signal->Rate(), signal->Channels());
            Control unplaced;  // as the command keeps it in simulated time
            ApplySettings(unplaced, settings);
            unplaced.SetFormat(signal->Rate(), signal->Channels());
            std::vector<int16_t> block(static_cast<std::size_t>(control.WindowArraySize()) * 2);
            const auto expectTheWindowsPicture = [&](const char* after, int64_t at) {
                const auto window = control.WindowFrame().rgb;
                EXPECT_EQ(control.CaptureFrame(kWidth, kHeight).rgb, window)
                    << "type " << type << ", border " << border << ", after the " << after << " at tick " << at;
                EXPECT_EQ(unplaced.CaptureFrame(kWidth, kHeight).rgb, window)
                    << "without a window: type " << type << ", border " << border << ", after the " << after
                    << " at tick " << at;
            };
            // Tones, the sweep, bursts and silence: ticks at a few places of each.
            for (const int64_t at : {0, 20, 60, 100, 140, 170, 199}) {
                signal->Read(at * signal->Rate() * 30 / 1000, block);
                control.Send(block);
                unplaced.Send(block);
                expectTheWindowsPicture("block", at);
                control.Tick();
                unplaced.Tick();
                expectTheWindowsPicture("tick", at);
            }
            control.Deactivate();
        }
    }
}

}  // namespace
}  // namespace spectrel2::app
