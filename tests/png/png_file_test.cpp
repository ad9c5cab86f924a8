/*
 * Writes a small picture to a temporary PNG file and reads it back, encodes the same picture in
 * memory, and checks that bad paths and sizes come back as failed results, the path being named in
 * the error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/png/png_file.hpp"

namespace spectrel2::app {
namespace {

TEST(Png, WritesWhatReadsBack) {
    // Pure red, green and blue come first, so swapped channels would show; no two pixels match, so
    // neither would reordered ones pass.
    const std::vector<uint32_t> pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0x00FFFFFF, 0x00000000};
    const std::string path = (std::filesystem::temp_directory_path() / "spectrel2_png_test.png").string();
    ASSERT_TRUE(WritePng(path, 3, 2, pixels)) << WritePng(path, 3, 2, pixels).error;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> read;
    const PngResult result = ReadPng(path, width, height, read);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(read, pixels);
    std::filesystem::remove(path);

    std::vector<uint8_t> encoded;
    ASSERT_TRUE(EncodePng(3, 2, pixels, encoded));
    ASSERT_GT(encoded.size(), 8u);
    // A PNG signature holds the letters PNG from its second byte.
    EXPECT_EQ(encoded[1], 'P');
}

TEST(Png, ReportsClearErrors) {
    // Four pixels fit 2 x 2, leaving the directory as the only fault, but fall short of the six
    // that 3 x 2 needs.
    const std::vector<uint32_t> pixels(4);
    const PngResult noDirectory = WritePng("/nonexistent-directory/x.png", 2, 2, pixels);
    EXPECT_FALSE(noDirectory);
    EXPECT_NE(noDirectory.error.find("/nonexistent-directory/x.png"), std::string::npos) << noDirectory.error;
    EXPECT_FALSE(WritePng("/tmp/never.png", 3, 2, pixels));  // too few pixels
    EXPECT_FALSE(WritePng("/tmp/never.png", 0, 0, {}));
    std::vector<uint8_t> encoded;
    EXPECT_FALSE(EncodePng(-1, 4, pixels, encoded));
    int32_t width = 0, height = 0;
    std::vector<uint32_t> read;
    EXPECT_FALSE(ReadPng("/nonexistent-directory/x.png", width, height, read));
}

}  // namespace
}  // namespace spectrel2::app
