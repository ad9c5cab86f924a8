/*
 * Renders small made-up pictures to PNG sequences, animated PNGs and MP4 files in a temporary
 * folder, then checks the results. The PNG side is read back by a small decoder: a file is split
 * into chunks, the chunks are inflated, the row filters undone, and the frame rectangles laid over
 * one canvas. Timing is checked against the 30 ms steps at which frames are added, with a final
 * time given to Finish. Each FrameOutput is declared after its worker pool inside its own scope,
 * so it is destroyed first and its files are settled before they are examined.
 */
#include "apps/spectrel2/frame_output.hpp"
#include "apps/png/png_encoding.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/options.hpp"

namespace spectrel2::app {
namespace {

// One chunk without its framing: the length and checksum are verified while splitting and then
// dropped.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// PNG stores its numbers big-endian. The widening to uint32_t comes before the shift, so a first
// byte of 0x80 or more does not run into the sign bit of an int.
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Splits a PNG file into chunks, checking the signature and every checksum.
std::vector<Chunk> ReadChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(bytes.size() >= 8 && std::equal(signature.begin(), signature.end(), bytes.begin()));
    std::vector<Chunk> chunks;
    // Twelve bytes are the least a chunk can take: length, type and checksum of four each. IEND
    // has no data and is exactly that long, so the bound must include equality or the last chunk
    // would be lost.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = U32(&bytes[at]);
        if (at + 12 + length > bytes.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        // The checksum covers the type and the data but not the length field, hence the start four
        // bytes in and the four bytes added.
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        EXPECT_EQ(crc, U32(&bytes[at + 8 + length]));
        chunks.push_back({std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                          std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// `size` must be the exact unpacked size. A longer stream makes uncompress fail for lack of room,
// and a shorter one shows in the count it hands back.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, std::size_t size) {
    std::vector<uint8_t> out(size);
    uLongf got = size;
    EXPECT_EQ(uncompress(out.data(), &got, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(got, size);
    return out;
}

std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The RGB pixels of inflated scanlines under any of the five filters.
std::vector<uint8_t> Unfilter(const std::vector<uint8_t>& rows, int32_t w, int32_t h) {
    // A row of the picture has `stride` bytes, while a row of the input has one more in front, the
    // filter's number. A picture 17 wide gives 51 and 52.
    const auto stride = static_cast<std::size_t>(w) * 3;
    std::vector<uint8_t> back(stride * static_cast<std::size_t>(h));
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
        const uint8_t filter = rows[y * (stride + 1)];
        EXPECT_LE(filter, 4);
        for (std::size_t i = 0; i < stride; ++i) {
            // The neighbours to the left, above, and above left come from bytes already restored,
            // so the rows must be worked from the top and each from its left end. Outside the
            // picture they count as 0.
            const int a = i >= 3 ? back[y * stride + i - 3] : 0;
            const int b = y > 0 ? back[(y - 1) * stride + i] : 0;
            const int c = i >= 3 && y > 0 ? back[(y - 1) * stride + i - 3] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Indexed by filter number: none, left, above, average, and Paeth, which takes the
            // neighbour nearest to a + b - c and settles ties in the order a, b, c. The modulo
            // below keeps a bad filter number inside the table after the expectation has reported
            // it.
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // The sum wraps at 256 as the format demands: a stored 200 with a prediction of 100
            // gives 300, kept as 44.
            back[y * stride + i] = static_cast<uint8_t>(rows[y * (stride + 1) + 1 + i] + predicted[filter % 5]);
        }
    }
    return back;
}

// What an animated PNG of 8-bit RGB frames shows, frame by frame: each
// frame's rectangle decoded and put over the picture before it.
struct Shown {
    std::vector<uint8_t> rgb;
    uint32_t delayMs;
    bool whole;  // the frame covered the whole picture
};
// Each fcTL sets the rectangle and delay for the data chunk after it, and each data chunk is taken
// as a complete frame. A frame split over several IDAT or fdAT chunks would therefore fail to
// inflate here.
std::vector<Shown> PlayAnimation(const std::string& path) {
    std::vector<Shown> shown;
    uint32_t width = 0, height = 0, x = 0, y = 0, w = 0, h = 0, delay = 0;
    std::vector<uint8_t> canvas;
    for (const Chunk& c : ReadChunks(path)) {
        if (c.type == "IHDR") {
            width = U32(&c.data[0]), height = U32(&c.data[4]);
            canvas.assign(width * height * 3, 0);
        } else if (c.type == "fcTL") {
            w = U32(&c.data[4]), h = U32(&c.data[8]), x = U32(&c.data[12]), y = U32(&c.data[16]);
            // The delay is a fraction of a second in two 16-bit halves, turned into whole
            // milliseconds: 60 over 1000 gives 60.
            delay = (c.data[20] << 8 | c.data[21]) * 1000u / (c.data[22] << 8 | c.data[23]);
            EXPECT_EQ(c.data[24], 0) << "disposal: none";
            EXPECT_EQ(c.data[25], 0) << "blending: source";
            EXPECT_LE(x + w, width);
            EXPECT_LE(y + h, height);
        } else if (c.type == "IDAT" || c.type == "fdAT") {
            // An fdAT chunk carries a four-byte sequence number before its compressed rows; an
            // IDAT chunk has none.
            const std::size_t skip = c.type == "fdAT" ? 4 : 0;
            const std::vector<uint8_t> packed(c.data.begin() + static_cast<std::ptrdiff_t>(skip), c.data.end());
            const std::vector<uint8_t> pixels = Unfilter(Inflate(packed, (w * 3 + 1) * h), static_cast<int32_t>(w),
                                                         static_cast<int32_t>(h));
            for (uint32_t row = 0; row < h; ++row) {
                // Only the rectangle's pixels are replaced, so the rest keeps the earlier picture.
                // On a canvas 40 wide, row 0 of a rectangle at x 1, y 5 lands at byte (5 * 40 + 1)
                // * 3 = 603.
                std::copy_n(pixels.begin() + row * w * 3, w * 3, canvas.begin() + ((y + row) * width + x) * 3);
            }
            shown.push_back({canvas, delay, w == width && h == height});
        }
    }
    return shown;
}

Frame Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    Frame f{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w * h * 3))};
    for (std::size_t i = 0; i < f.rgb.size(); i += 3) f.rgb[i] = r, f.rgb[i + 1] = g, f.rgb[i + 2] = b;
    return f;
}

TEST(FrameOutput, WritesTheAnimationsChunksInOrderWithEqualNeighboursMerged) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    const auto dir = std::filesystem::temp_directory_path() / ("spectrel2-frame-output-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = (dir / "anim.png").string();
    constexpr int32_t w = 3, h = 2;
    {
        WorkerPool serial(0);
        FrameOutput output({{}, path, {}}, w, h, serial);
        ASSERT_TRUE(output.Error().empty());
        ASSERT_TRUE(output.Add(Solid(w, h, 0, 0, 0), 0));
        ASSERT_TRUE(output.Add(Solid(w, h, 0, 0, 0), 30));  // merged into the first: 60 ms
        ASSERT_TRUE(output.Add(Solid(w, h, 0, 0, 255), 60));
        EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears only when complete";
        // The last frame has no successor to end it, so the final time does: from 60 to 150 ms it
        // stands for 90.
        ASSERT_TRUE(output.Finish(150));
        EXPECT_EQ(output.AnimationFrames(), 2u);
        EXPECT_EQ(output.Frames(), 3);
    }
    const std::vector<Chunk> chunks = ReadChunks(path);
    std::vector<std::string> types;
    for (const Chunk& c : chunks) types.push_back(c.type);
    // The first frame's rows go into IDAT, which plain PNG readers also show; later frames use
    // fdAT.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "IEND"}));
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(U32(&chunks[1].data[0]), 2u);  // frames, patched in at the end
    EXPECT_EQ(U32(&chunks[1].data[4]), 0u);  // plays for ever
    // Frame controls: sequence numbers run over fcTL and fdAT; delays in ms.
    EXPECT_EQ(U32(&chunks[2].data[0]), 0u);
    EXPECT_EQ((chunks[2].data[20] << 8 | chunks[2].data[21]), 60);
    EXPECT_EQ((chunks[2].data[22] << 8 | chunks[2].data[23]), 1000);
    EXPECT_EQ(U32(&chunks[4].data[0]), 1u);
    EXPECT_EQ((chunks[4].data[20] << 8 | chunks[4].data[21]), 90);
    EXPECT_EQ(U32(&chunks[5].data[0]), 2u);
    // The second frame's rows, behind the sequence number, are blue.
    const std::vector<uint8_t> packed(chunks[5].data.begin() + 4, chunks[5].data.end());
    // Black to blue changes every pixel, so the second frame's rectangle is the full picture and
    // has the full unpacked size.
    const std::vector<uint8_t> rows = Inflate(packed, (w * 3 + 1) * h);
    EXPECT_EQ(rows[1 + 2], 255) << "first pixel's blue, under any filter the first byte of a row stands";
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// Encodes the same frames with pools of 0, 1 and 4 threads and compares whole files, so the order
// in which parallel work finishes must not show in the output.
TEST(FrameOutput, ParallelEncodingWritesTheBytesOfTheSerialOne) {
    const auto dir = std::filesystem::temp_directory_path() / ("spectrel2-frame-output-parallel-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    constexpr int32_t w = 40, h = 24;
    // Changing pictures, with a run of equal ones and one shown past the
    // longest delay a frame can say.
    std::vector<std::pair<Frame, int64_t>> frames;
    for (int i = 0; i < 40; ++i) {
        // Frames 10 to 20 all get level 60 and form the run of equal pictures. The others get i *
        // 6, at most 234, so no two of them match.
        const auto level = static_cast<uint8_t>(i < 10 || i > 20 ? i * 6 : 60);
        frames.emplace_back(Solid(w, h, level, static_cast<uint8_t>(255 - level), static_cast<uint8_t>(level % 7)), i * 30);
    }
    frames.emplace_back(Solid(w, h, 1, 2, 3), 40 * 30 + 70000);
    std::vector<std::vector<uint8_t>> animations;
    for (int threads : {0, 1, 4}) {
        const auto out = dir / std::to_string(threads);
        {
            WorkerPool pool(threads);
            FrameOutput output({(out / "seq").string(), (out / "anim.png").string(), {}}, w, h, pool);
            for (const auto& [frame, atMs] : frames) ASSERT_TRUE(output.Add(frame, atMs));
            ASSERT_TRUE(output.Finish(40 * 30 + 70000 + 30)) << output.Error();
            // Frames 0 to 9, the run as one, frames 21 to 39, one extra, and the last: 32. The
            // extra arises because frame 39 stands from 1170 to 71200 ms, and 70030 does not fit
            // the 16-bit delay in milliseconds.
            EXPECT_EQ(output.AnimationFrames(), 10u + 1u + 19u + 1u + 1u) << "70 s of one picture: two frames";
        }
        animations.push_back(Slurp((out / "anim.png").string()));
        EXPECT_EQ(Slurp((out / "seq" / "frame-000040.png").string()), Slurp((dir / "0" / "seq" / "frame-000040.png").string()));
    }
    EXPECT_EQ(animations[1], animations[0]);
    EXPECT_EQ(animations[2], animations[0]);
    std::filesystem::remove_all(dir);
}

TEST(FrameOutput, TheAnimationShowsEveryFrameForItsTimeFromTheChangedRectanglesOnly) {
    const auto dir = std::filesystem::temp_directory_path() / ("spectrel2-frame-output-play-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    constexpr int32_t w = 40, h = 24;
    // A square moving over a gradient, standing still for a while, then a
    // picture changed all over.
    std::vector<Frame> frames;
    for (int i = 0; i < 30; ++i) {
        Frame f = Solid(w, h, 10, 20, 30);
        // Green rises by 9 with every row, from 0 to 207, so a rectangle put back at the wrong
        // height shows up as a wrong picture.
        for (std::size_t p = 0; p < f.rgb.size(); p += 3) f.rgb[p + 1] = static_cast<uint8_t>(p / (w * 3) * 9);
        // The square stops at column 20, which makes frames 20 to 28 identical; frame 29 is
        // replaced altogether below.
        const int at = std::min(i, 20);
        for (int y = 5; y < 9; ++y) {
            for (int x = at; x < at + 6; ++x) f.rgb[static_cast<std::size_t>((y * w + x) * 3)] = 250;
        }
        frames.push_back(i == 29 ? Solid(w, h, 1, 2, 3) : f);
    }
    for (const int threads : {0, 3}) {
        const std::string path = (dir / ("anim-" + std::to_string(threads) + ".png")).string();
        {
            WorkerPool pool(threads);
            FrameOutput output({{}, path, {}}, w, h, pool, RowCompression::Matches);
            for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(output.Add(frames[i], static_cast<int64_t>(i) * 30));
            ASSERT_TRUE(output.Finish(30 * 30)) << output.Error();
        }
        const std::vector<Shown> shown = PlayAnimation(path);
        // Frames 0 to 19 are 20 pictures, the standing square is one, and the final solid picture
        // is one more.
        ASSERT_EQ(shown.size(), 22u) << "frames 20 to 28 are one picture";
        std::size_t next = 0;
        for (const Shown& s : shown) {
            // The picture stands for whole ticks, each tick's frame as given.
            ASSERT_EQ(s.delayMs % 30, 0u);
            // Walks the source frames by time: the standing picture lasts 270 ms and so must match
            // nine of them in a row.
            for (uint32_t t = 0; t < s.delayMs / 30; ++t, ++next) {
                ASSERT_LT(next, frames.size());
                EXPECT_EQ(s.rgb, frames[next].rgb) << "frame " << next << ", " << threads << " threads";
            }
        }
        EXPECT_EQ(next, frames.size());
        EXPECT_TRUE(shown[0].whole);
        EXPECT_FALSE(shown[1].whole) << "a moving square changes a small rectangle";
        EXPECT_TRUE(shown.back().whole);
    }
    std::filesystem::remove_all(dir);
}

// A video's segments are encoded on the pool, several at once, while the
// frames keep coming; a render given up midway must wait for that work and
// leave no file, one carried through must leave the whole file.
TEST(FrameOutput, AVideosSegmentsAreEncodedSideBySideAndAnAbandonedOneLeavesNoFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("spectrel2-frame-output-video-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    constexpr int32_t w = 34, h = 26;
    constexpr int kFrames = 220;  // segments of 66 frames: four
    const auto audio = MakeDemoSignal(7.0);
    WorkerPool pool(9);  // three encoders of up to four threads at once
    for (const bool finished : {true, false}) {
        const auto path = (dir / (finished ? "whole.mp4" : "abandoned.mp4")).string();
        {
            // The output gets a bare pointer to the audio, which is declared outside the loop and
            // so outlives it. The last argument, about 33.33, agrees with frames added 30 ms
            // apart.
            FrameOutput output({"", "", path}, w, h, pool, RowCompression::Runs, audio.get(), 1000.0 / 30);
            ASSERT_EQ(output.Error(), "");
            for (int k = 0; k < kFrames; ++k) {
                // Steps of 7 modulo 256 repeat only after 256 frames, so none of the 220 pictures
                // equals another.
                const auto level = static_cast<uint8_t>(k * 7 % 256);
                ASSERT_TRUE(output.Add(Solid(w, h, level, static_cast<uint8_t>(255 - level), 40), k * 30)) << output.Error();
            }
            // Without Finish, the end of the scope destroys the output while segments may still be
            // in work; that is the abandoned render.
            if (finished) {
                ASSERT_TRUE(output.Finish(kFrames * 30)) << output.Error();
            }
        }
        EXPECT_EQ(std::filesystem::exists(path), finished);
        if (finished) {
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(PngEncoding, TheChangedRegionHoldsEveryDifferingPixelAndNoMore) {
    constexpr int32_t w = 9, h = 7;
    const std::vector<uint8_t> before(w * h * 3, 100);
    // The index of one colour byte, so that a case can change a single channel of a pixel and
    // still expect the whole pixel in the rectangle.
    auto byte = [](int x, int y, int channel) { return (y * w + x) * 3 + channel; };
    // The bytes changed, and the rectangle that holds them.
    const std::vector<std::pair<std::vector<int>, std::optional<Region>>> cases = {
        {{}, std::nullopt},
        {{byte(4, 3, 1)}, Region{4, 3, 1, 1}},
        {{byte(0, 0, 0)}, Region{0, 0, 1, 1}},
        {{byte(8, 6, 2)}, Region{8, 6, 1, 1}},
        {{byte(0, 0, 0), byte(8, 6, 2)}, Region{0, 0, 9, 7}},
        {{byte(7, 1, 2), byte(2, 5, 0)}, Region{2, 1, 6, 5}},
        {{byte(5, 2, 0), byte(3, 2, 2), byte(6, 4, 1)}, Region{3, 2, 4, 3}},
    };
    for (const auto& [bytes, region] : cases) {
        std::vector<uint8_t> after = before;
        // Flipping the lowest bit turns 100 into 101, the smallest difference there is.
        for (const int b : bytes) after[static_cast<std::size_t>(b)] ^= 1;
        const std::optional<Region> got = ChangedRegion(before, after, w, h);
        // Asserted, not just expected, because the comparison below reads `region` whenever `got`
        // has a value.
        ASSERT_EQ(got.has_value(), region.has_value()) << bytes.size();
        if (got) {
            EXPECT_EQ(*got, *region) << got->x << "," << got->y << " " << got->width << "x" << got->height;
        }
    }
    // A picture of another size is never taken for the same one.
    const std::vector<uint8_t> shorter(before.begin(), before.end() - 3);
    EXPECT_EQ(ChangedRegion(before, shorter, w, h), (Region{0, 0, w, h}));
}

TEST(PngEncoding, RowsRoundTripUnderEitherCompression) {
    // Gradients and noise, rows of a width that is no multiple of the vector lanes.
    constexpr int32_t w = 17, h = 9;
    std::vector<uint8_t> rgb(w * h * 3);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run.
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto y = static_cast<int32_t>(i / (w * 3));
        // Three bands of three rows: a ramp that wraps at 256, rows of one value each (60, 80,
        // 100), and noise from the generator's top byte.
        rgb[i] = y < 3 ? static_cast<uint8_t>(i * 7) : y < 6 ? static_cast<uint8_t>(y * 20) : static_cast<uint8_t>(seed >> 24);
    }
    for (const RowCompression compression : {RowCompression::Runs, RowCompression::Matches}) {
        std::vector<uint8_t> packed;
        ASSERT_TRUE(CompressRgbRows(rgb, w, h, {0, 0, w, h}, compression, packed));
        const std::vector<uint8_t> rows = Inflate(packed, (w * 3 + 1) * h);
        EXPECT_EQ(Unfilter(rows, w, h), rgb) << static_cast<int>(compression);
    }
}

TEST(ParseColour, TakesHashAndSixHexDigitsAsAHostColour) {
    // Red is written first but ends in the lowest byte: 11, 22, 33 become 0x00332211.
    EXPECT_EQ(ParseColour("#112233"), 0x00332211u);
    EXPECT_EQ(ParseColour("#ffFFff"), 0x00FFFFFFu);
    for (const char* bad : {"112233", "#12345", "#1234567", "#12345g", "", "#"}) {
        EXPECT_FALSE(ParseColour(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace spectrel2::app
