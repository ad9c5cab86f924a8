// Results every build must compute bit for bit alike. The constants were
// taken from the Linux build; a platform whose arithmetic rounds differently
// (x87 extended precision, another mathematics library) fails here.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "control/spectrel2.hpp"

namespace spectrel2 {
namespace {

// FNV-1a over 32-bit words.
uint64_t Fingerprint(std::span<const uint32_t> words) {
    // The start value and the multiplier below are the standard 64-bit FNV-1a constants; changing
    // either invalidates every pinned hash.
    uint64_t hash = 0xCBF29CE484222325u;
    for (const uint32_t word : words) {
        // Bytes are taken low first by shifting, so the hash does not depend on the machine's byte
        // order.
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFF;
            hash *= 0x100000001B3u;
        }
    }
    return hash;
}

uint64_t Fingerprint(const BufferSet& buffers) {
    std::vector<uint32_t> bits;
    for (const std::span<const float> buffer :
         {buffers.LeftAnalysis(), buffers.RightAnalysis(), buffers.LeftDisplay(), buffers.RightDisplay()}) {
        for (const float value : buffer) bits.push_back(std::bit_cast<uint32_t>(value));
    }
    return Fingerprint(bits);
}

uint64_t Fingerprint(const Frame& frame) {
    // Each colour byte is widened to a word of its own, so it enters the hash followed by three
    // zero bytes. Width and height are not hashed.
    std::vector<uint32_t> bytes(frame.rgb.begin(), frame.rgb.end());
    return Fingerprint(bytes);
}

// A stereo block without the mathematics library: a triangle wave on the
// left, a square wave with pseudo-random noise on the right.
std::vector<int16_t> Block(int32_t frames) {
    // Samples are interleaved, left then right, so the result holds twice `frames` values.
    std::vector<int16_t> samples;
    uint32_t noise = 12345;
    for (int32_t i = 0; i < frames; ++i) {
        // The phase climbs by 613 modulo 4000 and is folded at 2000, giving -12000 to 12000. Frame
        // 4 has phase 2452, folded to 1548, and so the sample 1548 * 12 - 12000 = 6576.
        const int32_t phase = (i * 613) % 4000;
        samples.push_back(static_cast<int16_t>((phase < 2000 ? phase : 4000 - phase) * 12 - 12000));
        noise = noise * 1664525u + 1013904223u;
        // The square wave changes sign every 37 frames. The top 12 noise bits, less 2048, add
        // -2048 to 2047, so the sum stays within -11048 to 11047 and fits 16 bits.
        samples.push_back(static_cast<int16_t>(((i / 37) % 2 ? 9000 : -9000) + static_cast<int32_t>(noise >> 20) - 2048));
    }
    return samples;
}

// Settled sizes are powers of four. Between 64 and 256 the geometric midpoint is 128: 127 goes
// down and 128 itself goes up.
TEST(PinnedResults, WindowArraySizeRoundsAtTheGeometricMidpoints) {
    const std::pair<int32_t, int32_t> sizes[] = {{127, 64}, {128, 256}, {511, 256}, {512, 1024},
                                                 {2047, 1024}, {2048, 4096}, {8191, 4096}, {8192, 16384}};
    for (const auto& [requested, settled] : sizes) EXPECT_EQ(SettleWindowArraySize(requested), settled) << requested;
}

TEST(PinnedResults, SpectrumLevelsAndTheirSmoothing) {
    const struct {
        int32_t window;
        int32_t size;
        uint64_t afterBlock, afterTicks;
    } cases[] = {
        {fftWindowNone, 1024, 13916130901504910132u, 2888827507200269776u},
        {fftWindowHanning, 1024, 3436580015333087568u, 8008910961029525057u},
        {fftWindowHamming, 4096, 6821148169178546778u, 9604945623576099724u},
        {fftWindowWelch, 256, 9179004534812568623u, 6922070809555718867u},
    };
    for (const auto& pinned : cases) {
        // A new control for each case keeps one case's levels out of the next one's hashes.
        const auto control = platform::MakeRef<Spectrel2>();
        control->Put<"VisType">(vtFFTFire);
        control->Put<"WindowArraySize">(pinned.size);
        control->Put<"WindowFFTType">(pinned.window);
        const std::vector<int16_t> block = Block(3000);
        control->SendArray(std::span<const int16_t>(block));
        EXPECT_EQ(Fingerprint(control->Buffers()), pinned.afterBlock) << pinned.window << " " << pinned.size;
        // The ticks continue from the state just hashed, so a wrong first hash usually brings a
        // wrong second one with it.
        for (int tick = 0; tick < 5; ++tick) control->_OnTimer();
        EXPECT_EQ(Fingerprint(control->Buffers()), pinned.afterTicks) << pinned.window << " " << pinned.size;
    }
}

TEST(PinnedResults, FramesWithoutText) {
    const struct {
        int32_t visType;
        uint64_t frame;
    } cases[] = {
        {vtAnalog, 2290174196029526682u},    {vtFFTLinear, 11546292496070933845u},
        {vtFFTNormal, 4197429052976599861u}, {vtFFTFire, 4461778090562608909u},
        {vtFFTKryptonite, 17769914319617631064u},
    };
    for (const auto& pinned : cases) {
        const auto control = platform::MakeRef<Spectrel2>();
        // Scale labels are drawn with each platform's fonts: left out here.
        control->Put<"ScaleXVisible">(0);
        control->Put<"ScaleYVisible">(0);
        control->Put<"BorderStyle">(bRaised);
        control->Put<"VisType">(pinned.visType);
        control->Put<"WindowFFTType">(fftWindowHanning);
        const std::vector<int16_t> block = Block(1024);
        control->SendArray(std::span<const int16_t>(block));
        // The picture is taken after the block and twelve ticks; the pinned hashes belong to that
        // count and to this frame size.
        for (int tick = 0; tick < 12; ++tick) control->_OnTimer();
        const Frame frame = control->CaptureFrame(160, 120);
        EXPECT_EQ(Fingerprint(frame), pinned.frame) << pinned.visType;
    }
}

}  // namespace
}  // namespace spectrel2
