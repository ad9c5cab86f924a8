#pragma once

// Frames composed on the software back end, read back pixel by pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/buffer_set.hpp"
#include "render/frame_properties.hpp"
#include "platform/drawing.hpp"
#include "render/bar_cache.hpp"
#include "render/compose_frame.hpp"

namespace spectrel2::render::testing {

// What the target holds where the frame did not draw.
inline constexpr uint32_t kUntouched = 0x00ABCDEF;

struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> data;
    uint32_t At(int32_t x, int32_t y) const { return data[static_cast<std::size_t>(y * width + x)]; }
};

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture() {
        EXPECT_TRUE(buffers.Allocate(properties.WindowArraySize));
        buffers.Reset(0, 0.0f);
    }

    void UseWindowSize(int32_t n) {
        properties.WindowArraySize = n;
        ASSERT_TRUE(buffers.Allocate(n));
        buffers.Reset(0, 0.0f);
    }

    // Every display entry at `level`, both channels.
    void SetLevels(float left, float right) {
        for (float& v : buffers.LeftDisplay()) v = left;
        for (float& v : buffers.RightDisplay()) v = right;
    }

    void BuildCache() {
        auto surface = platform::CreateMemorySurface();
        cache = BuildBarCache(*surface);
    }

    // A target of `targetSize` pre-filled with kUntouched, the frame composed
    // into `bounds`, the whole target read back.
    Pixels ComposeInto(platform::Size targetSize, const platform::Rect& bounds) {
        auto target = platform::CreateMemorySurface();
        auto image = target->CreateCompatibleImage(targetSize.width, targetSize.height);
        target->SelectImage(image);
        target->SetBackgroundColour(platform::Rgb::FromPixel(kUntouched));
        target->FillRect({0, 0, targetSize.width, targetSize.height});
        ComposeFrame(*target, bounds, {properties, buffers, cache.get()}, scaleFont);
        Pixels pixels{targetSize.width, targetSize.height,
                      std::vector<uint32_t>(static_cast<std::size_t>(targetSize.width) * targetSize.height)};
        EXPECT_TRUE(image->ReadPixels(pixels.data));
        return pixels;
    }

    Pixels Compose(int32_t width, int32_t height) { return ComposeInto({width, height}, {0, 0, width, height}); }

    PropertySet properties;
    BufferSet buffers;
    std::unique_ptr<BarCache> cache;
    platform::FontHandle scaleFont;
};

}  // namespace spectrel2::render::testing
