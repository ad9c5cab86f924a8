#include "apps/spectrel2/frame_output.hpp"
#include "apps/spectrel2/png_encoding.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/spectrel2/options.hpp"

namespace spectrel2::app {
namespace {

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Splits a PNG file into chunks, checking the signature and every checksum.
std::vector<Chunk> ReadChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(bytes.size() >= 8 && std::equal(signature.begin(), signature.end(), bytes.begin()));
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = U32(&bytes[at]);
        if (at + 12 + length > bytes.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        EXPECT_EQ(crc, U32(&bytes[at + 8 + length]));
        chunks.push_back({std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                          std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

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

Frame Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    Frame f{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w * h * 3))};
    for (std::size_t i = 0; i < f.rgb.size(); i += 3) f.rgb[i] = r, f.rgb[i + 1] = g, f.rgb[i + 2] = b;
    return f;
}

TEST(FrameOutput, WritesTheAnimationsChunksInOrderWithEqualNeighboursMerged) {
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
        ASSERT_TRUE(output.Finish(150));
        EXPECT_EQ(output.AnimationFrames(), 2u);
        EXPECT_EQ(output.Frames(), 3);
    }
    const std::vector<Chunk> chunks = ReadChunks(path);
    std::vector<std::string> types;
    for (const Chunk& c : chunks) types.push_back(c.type);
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
    const std::vector<uint8_t> rows = Inflate(packed, (w * 3 + 1) * h);
    EXPECT_EQ(rows[1 + 2], 255) << "first pixel's blue, under any filter the first byte of a row stands";
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST(FrameOutput, ParallelEncodingWritesTheBytesOfTheSerialOne) {
    const auto dir = std::filesystem::temp_directory_path() / ("spectrel2-frame-output-parallel-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    constexpr int32_t w = 40, h = 24;
    // Changing pictures, with a run of equal ones and one shown past the
    // longest delay a frame can say.
    std::vector<std::pair<Frame, int64_t>> frames;
    for (int i = 0; i < 40; ++i) {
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
            EXPECT_EQ(output.AnimationFrames(), 10u + 1u + 19u + 1u + 1u) << "70 s of one picture: two frames";
        }
        animations.push_back(Slurp((out / "anim.png").string()));
        EXPECT_EQ(Slurp((out / "seq" / "frame-000040.png").string()), Slurp((dir / "0" / "seq" / "frame-000040.png").string()));
    }
    EXPECT_EQ(animations[1], animations[0]);
    EXPECT_EQ(animations[2], animations[0]);
    std::filesystem::remove_all(dir);
}

TEST(PngEncoding, RowsRoundTripUnderEitherCompression) {
    // Gradients and noise, rows of a width that is no multiple of the vector lanes.
    constexpr int32_t w = 17, h = 9;
    std::vector<uint8_t> rgb(w * h * 3);
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto y = static_cast<int32_t>(i / (w * 3));
        rgb[i] = y < 3 ? static_cast<uint8_t>(i * 7) : y < 6 ? static_cast<uint8_t>(y * 20) : static_cast<uint8_t>(seed >> 24);
    }
    for (const RowCompression compression : {RowCompression::Runs, RowCompression::Matches}) {
        const std::vector<uint8_t> rows = Inflate(CompressRgbRows(rgb, w, h, compression), (w * 3 + 1) * h);
        // Undo the filters and compare.
        std::vector<uint8_t> back(rgb.size());
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t filter = rows[y * (w * 3 + 1)];
            ASSERT_LE(filter, 2);
            for (int32_t i = 0; i < w * 3; ++i) {
                const uint8_t raw = rows[y * (w * 3 + 1) + 1 + i];
                const uint8_t left = i >= 3 ? back[y * w * 3 + i - 3] : 0;
                const uint8_t up = y > 0 ? back[(y - 1) * w * 3 + i] : 0;
                back[y * w * 3 + i] = static_cast<uint8_t>(raw + (filter == 1 ? left : filter == 2 ? up : 0));
            }
        }
        EXPECT_EQ(back, rgb) << static_cast<int>(compression);
    }
}

TEST(ParseColour, TakesHashAndSixHexDigitsAsAHostColour) {
    EXPECT_EQ(ParseColour("#112233"), 0x00332211u);
    EXPECT_EQ(ParseColour("#ffFFff"), 0x00FFFFFFu);
    for (const char* bad : {"112233", "#12345", "#1234567", "#12345g", "", "#"}) {
        EXPECT_FALSE(ParseColour(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace spectrel2::app
