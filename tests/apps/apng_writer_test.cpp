/*
 * Checks the animated PNG writer by reading its file back with a small chunk parser and zlib. One
 * test adds frames to an ApngWriter, finishes it and walks through the chunks; another undoes the
 * row filters of CompressRgbRows and compares pixels. The parser reports damage as test failures
 * and returns the chunks it has read so far. A last test covers the colour option's text form.
 */
#include "apps/spectrel2/apng_writer.hpp"

#include <gtest/gtest.h>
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

// PNG stores its integers with the most significant byte first, so the bytes 0, 0, 1, 2 give 258.
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Splits a PNG file into chunks, checking the signature and every checksum.
std::vector<Chunk> ReadChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::vector<uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(bytes.size() >= 8 && std::equal(signature.begin(), signature.end(), bytes.begin()));
    std::vector<Chunk> chunks;
    // Twelve bytes frame each chunk's data: four of length and four of type before it, four of
    // checksum behind it. An empty chunk such as IEND is exactly 12 bytes long.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = U32(&bytes[at]);
        if (at + 12 + length > bytes.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        // The checksum covers the type and the data but not the length field, so it starts 4 bytes
        // into the chunk and runs over length + 4 bytes.
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        EXPECT_EQ(crc, U32(&bytes[at + 8 + length]));
        chunks.push_back({std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                          std::vector<uint8_t>(bytes.begin() + at + 8, bytes.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// The caller must know the exact unpacked size: a smaller buffer makes uncompress fail, and a
// larger one fails the comparison of got with size.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, std::size_t size) {
    std::vector<uint8_t> out(size);
    uLongf got = size;
    EXPECT_EQ(uncompress(out.data(), &got, packed.data(), packed.size()), Z_OK);
    EXPECT_EQ(got, size);
    return out;
}

TEST(ApngWriter, WritesTheAnimationsChunksInOrderWithEqualNeighboursMerged) {
    const auto path = (std::filesystem::temp_directory_path() / "spectrel2-apng-test.png").string();
    constexpr int32_t w = 3, h = 2;
    const std::vector<uint8_t> black(w * h * 3, 0), blue = [] {
        std::vector<uint8_t> v(w * h * 3, 0);
        // Every third byte from index 2 is a pixel's blue channel.
        for (std::size_t i = 2; i < v.size(); i += 3) v[i] = 255;
        return v;
    }();
    {
        // The inner scope destroys the writer before the file is read back.
        ApngWriter writer(path, w, h);
        ASSERT_TRUE(writer.Error().empty());
        ASSERT_TRUE(writer.AddFrame(black, 30));
        ASSERT_TRUE(writer.AddFrame(black, 30));  // merged into the first: 60 ms
        ASSERT_TRUE(writer.AddFrame(blue, 90));
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(writer.FramesWritten(), 2u);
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
    // Bytes 20 and 21 of a frame control hold the delay's numerator, and 22 and 23 its
    // denominator: 60 / 1000 of a second.
    EXPECT_EQ((chunks[2].data[20] << 8 | chunks[2].data[21]), 60);
    EXPECT_EQ((chunks[2].data[22] << 8 | chunks[2].data[23]), 1000);
    EXPECT_EQ(U32(&chunks[4].data[0]), 1u);
    EXPECT_EQ((chunks[4].data[20] << 8 | chunks[4].data[21]), 90);
    EXPECT_EQ(U32(&chunks[5].data[0]), 2u);
    // The second frame's rows, behind the sequence number, are blue.
    const std::vector<uint8_t> packed(chunks[5].data.begin() + 4, chunks[5].data.end());
    // Each row is one filter byte followed by w * 3 colour bytes, here (9 + 1) * 2 = 20 bytes in
    // all.
    const std::vector<uint8_t> rows = Inflate(packed, (w * 3 + 1) * h);
    EXPECT_EQ(rows[1 + 2], 255) << "first pixel's blue, under any filter the first byte of a row stands";
    std::filesystem::remove(path);
}

TEST(ApngWriter, RowsRoundTripUnderEveryFilterChoice) {
    // Gradients and noise make the writer pick different filters per row.
    constexpr int32_t w = 17, h = 9;
    std::vector<uint8_t> rgb(w * h * 3);
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto y = static_cast<int32_t>(i / (w * 3));
        // Rows 0 to 2 rise steadily along the row, rows 3 to 5 each hold one value (60, 80, 100),
        // and rows 6 to 8 are noise from the generator's top byte.
        rgb[i] = y < 3 ? static_cast<uint8_t>(i * 7) : y < 6 ? static_cast<uint8_t>(y * 20) : static_cast<uint8_t>(seed >> 24);
    }
    const std::vector<uint8_t> rows = Inflate(CompressRgbRows(rgb, w, h), (w * 3 + 1) * h);
    // Undo the filters and compare.
    std::vector<uint8_t> back(rgb.size());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t filter = rows[y * (w * 3 + 1)];
        // The decoder below knows just filters 0 (none), 1 (left) and 2 (up), so any other number
        // ends the test here.
        ASSERT_LE(filter, 2);
        for (int32_t i = 0; i < w * 3; ++i) {
            const uint8_t raw = rows[y * (w * 3 + 1) + 1 + i];
            const uint8_t left = i >= 3 ? back[y * w * 3 + i - 3] : 0;
            const uint8_t up = y > 0 ? back[(y - 1) * w * 3 + i] : 0;
            // The sum wraps modulo 256, as PNG filters require: 250 + 10 gives 4. Both predictors
            // come from back, so pixels must be decoded in row order.
            back[y * w * 3 + i] = static_cast<uint8_t>(raw + (filter == 1 ? left : filter == 2 ? up : 0));
        }
    }
    EXPECT_EQ(back, rgb);
}

TEST(ParseColour, TakesHashAndSixHexDigitsAsAHostColour) {
    // Red lands in the low byte and blue in the third, the reverse of the order in the text: 11
    // becomes 0x000011 and 33 becomes 0x330000.
    EXPECT_EQ(ParseColour("#112233"), 0x00332211u);
    EXPECT_EQ(ParseColour("#ffFFff"), 0x00FFFFFFu);
    for (const char* bad : {"112233", "#12345", "#1234567", "#12345g", "", "#"}) {
        EXPECT_FALSE(ParseColour(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace spectrel2::app
