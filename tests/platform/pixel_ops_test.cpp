/*
 * Checks the fill, copy, stretch and RGB export operations by working out each expected pixel
 * separately with a plain rule. Filled gives targets a known background, so a pixel that should
 * have stayed untouched shows up, and Numbered gives each source pixel its own value, so a wrong
 * source coordinate shows up as a wrong value. The last tests turn to the image itself: refused
 * sizes, resizing, and the zeros of a new image, which must hold whichever operation comes first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/raster/pixel_ops.hpp"

namespace spectrel2::platform::raster {
namespace {

// Neither colour is 0, so both differ from an untouched new image. kPaper is 1052688 in decimal,
// far above the values Numbered gives the small images here, so background and copied pixels
// cannot be confused.
constexpr uint32_t kPaper = 0x00101010u, kInk = 0x00ABCDEFu;

RasterImage Filled(int32_t width, int32_t height, uint32_t pixel) {
    RasterImage image(width, height);
    for (auto& p : image.Pixels()) p = pixel;
    return image;
}

// Every pixel a different value: (x, y) holds 1000 * (y + 1) + x + 1.
RasterImage Numbered(int32_t width, int32_t height) {
    // Values stay distinct while the width is below 1000: (2, 1) holds 2003, and the row and
    // column can be read back from a failing value.
    RasterImage image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image.Column(x)[y] = uint32_t(1000 * (y + 1) + x + 1);
    return image;
}

// Takes 64-bit coordinates so that callers can test sums that no longer fit 32 bits. The right and
// bottom edges are outside, so an empty or reversed rectangle holds no point.
bool Inside(int64_t x, int64_t y, const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(FillPixels, CoversExactlyTheClippedRectangle) {
    // Besides plain overlaps there are rectangles of zero width, ones that begin exactly at the
    // right or bottom edge of the image, one wholly outside, and one whose width of 2^32 - 1 does
    // not fit 32 bits.
    const Rect rects[] = {
        {2, 3, 6, 5},     {0, 0, 10, 8},        {-5, -5, 3, 2},    {7, 6, 20, 30}, {-100, 4, 100, 5},
        {4, 4, 4, 8},     {6, 2, 5, 7},         {3, 7, 9, 7},      {10, 0, 12, 8}, {0, 8, 10, 9},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-3, -3, -1, -1}, {2, 2, 3, 3},
    };
    // The second clip lies strictly inside the image, so a fill that respects only the image
    // bounds would fail.
    const Rect clips[] = {{0, 0, 10, 8}, {1, 2, 7, 6}};
    for (const Rect& clip : clips) {
        for (const Rect& r : rects) {
            // A new target for each pair keeps ink from an earlier fill from hiding a missing one.
            RasterImage image = Filled(10, 8, kPaper);
            FillPixels(image, clip, r, kInk);
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 10; ++x)
                    ASSERT_EQ(image.At(x, y), Inside(x, y, r) && Inside(x, y, clip) ? kInk : kPaper)
                        << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " at " << x
                        << "," << y;
        }
    }
}

TEST(CopyPixels, ClippedAtEveryEdgeOfSourceAndTarget) {
    const RasterImage source = Numbered(7, 5);
    struct Case {
        Point to;
        Size size;
        Point from;
    };
    // Cutting one side has to move the other. With target x = -2 and source x = 0, target column 0
    // must receive source column 2; with source start (-3, -2), the first copied pixel lands at
    // (3, 2). Zero and negative sizes copy nothing, and the INT32_MAX entries make start plus size
    // overflow in 32 bits.
    const Case cases[] = {
        {{1, 1}, {3, 2}, {2, 1}},   {{-2, 0}, {5, 3}, {0, 0}},    {{6, 4}, {5, 5}, {0, 0}},
        {{0, 0}, {9, 9}, {-3, -2}}, {{2, 2}, {4, 4}, {5, 3}},     {{0, 0}, {1, 5}, {6, 0}},
        {{3, -4}, {1, 9}, {0, -1}}, {{0, 0}, {0, 4}, {0, 0}},     {{0, 0}, {-3, 4}, {0, 0}},
        {{INT32_MAX, 0}, {5, 5}, {0, 0}}, {{0, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 0}},
        {{-1, -1}, {INT32_MAX, INT32_MAX}, {0, 0}},
    };
    const Rect clips[] = {{0, 0, 8, 6}, {1, 1, 6, 4}};
    for (const Rect& clip : clips) {
        for (const auto& c : cases) {
            RasterImage target = Filled(8, 6, kPaper);
            CopyPixels(target, clip, c.to, c.size, source, c.from);
            for (int32_t y = 0; y < 6; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    // The offset into the block is taken in 64 bits, because x - INT32_MIN, or a
                    // source start plus this offset, may not fit 32.
                    const int64_t dx = int64_t{x} - c.to.x, dy = int64_t{y} - c.to.y;
                    const int64_t sx = c.from.x + dx, sy = c.from.y + dy;
                    const bool copied = dx >= 0 && dy >= 0 && dx < c.size.width && dy < c.size.height &&
                                        Inside(sx, sy, source.Bounds()) && Inside(x, y, clip);
                    // source.At is evaluated only when copied is true, so the test itself never
                    // asks for a pixel outside the source.
                    ASSERT_EQ(target.At(x, y), copied ? source.At(int32_t(sx), int32_t(sy)) : kPaper)
                        << "to " << c.to.x << "," << c.to.y << " size " << c.size.width << "x" << c.size.height
                        << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(CopyPixels, OverlappingCopyWithinOneImage) {
    // The shifts run in different directions because each needs its own copying order. For {0, 1},
    // rows 2 to 4 move to rows 3 to 5: going from the top down would overwrite source row 3 before
    // it was read. Width 1 exercises a single column, width 3 also an overlap between columns.
    for (const Point shift : {Point{1, 2}, Point{-2, -1}, Point{0, 1}, Point{0, -1}, Point{2, 0}}) {
        for (const int32_t width : {1, 3}) {
            RasterImage image = Numbered(8, 8);
            // The copy changes its own source, so the expected values come from a second image
            // that stays as it was.
            const RasterImage original = Numbered(8, 8);
            CopyPixels(image, image.Bounds(), {2 + shift.x, 2 + shift.y}, {width, 3}, image, {2, 2});
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(image.At(2 + shift.x + x, 2 + shift.y + y), original.At(2 + x, 2 + y));
        }
    }
}

TEST(StretchSourceIndex, KeepsTheFirstIndexAndStaysInside) {
    for (int32_t dstLength = 1; dstLength <= 600; ++dstLength) {
        for (const int32_t srcLength : {1, 2, 7, 185, 500}) {
            // The first target index maps to the first source index for each pair of lengths, also
            // when shrinking.
            EXPECT_EQ(StretchSourceIndex(0, srcLength, dstLength), 0);
            int32_t previous = 0;
            for (int32_t dst = 0; dst < dstLength; ++dst) {
                const int32_t src = StretchSourceIndex(dst, srcLength, dstLength);
                ASSERT_GE(src, previous);
                ASSERT_LT(src, srcLength);
                // Growing repeats, never skips; shrinking never repeats.
                if (dstLength >= srcLength) {
                    ASSERT_LE(src - previous, 1);
                }
                // At dst = 0, previous is only its starting value and there is no earlier index to
                // compare with. Equal lengths pass through both checks, so each step must be
                // exactly 1 and the mapping is the identity.
                if (dstLength <= srcLength && dst > 0) {
                    ASSERT_GT(src, previous);
                }
                previous = src;
            }
            // Starting at 0, rising by at most 1 and ending at srcLength - 1 means that no source
            // index is missed when growing. When shrinking, the last source index may be skipped.
            if (dstLength >= srcLength) {
                EXPECT_EQ(previous, srcLength - 1);
            }
        }
    }
}

TEST(StretchPixels, StripOntoEveryColumnHeight) {
    constexpr int32_t kStripRows = 185, kColumns = 500;
    RasterImage strip(1, kStripRows);
    // Row y holds y + 1, so a pixel in the cache tells which strip row it came from.
    for (int32_t y = 0; y < kStripRows; ++y) strip.Column(0)[y] = uint32_t(y + 1);
    RasterImage cache = Filled(kColumns, kColumns, kPaper);
    // Column j receives the whole strip squeezed or stretched to j + 1 rows. Column 184 is 185
    // rows high and so takes the strip unchanged; columns before it drop rows and columns after it
    // repeat them.
    for (int32_t j = 0; j < kColumns; ++j) {
        StretchPixels(cache, cache.Bounds(), {j, 0, j + 1, j + 1}, strip, {0, 0, 1, kStripRows});
    }
    for (int32_t j = 0; j < kColumns; ++j) {
        for (int32_t y = 0; y < kColumns; ++y) {
            // The + 1 turns a strip row into the value stored there. Below row j the column must
            // still show the background.
            const uint32_t expected = y <= j ? uint32_t(StretchSourceIndex(y, kStripRows, j + 1) + 1) : kPaper;
            ASSERT_EQ(cache.At(j, y), expected) << "column " << j << " row " << y;
        }
    }
}

TEST(StretchPixels, GrowsAndShrinksBothAxesWithoutBlending) {
    const RasterImage source = Numbered(4, 3);
    RasterImage grown = Filled(8, 9, kPaper);
    StretchPixels(grown, grown.Bounds(), {0, 0, 8, 9}, source, {0, 0, 4, 3});
    // Four columns onto eight doubles each one and three rows onto nine triples each one, hence x
    // / 2 and y / 3.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(grown.At(x, y), source.At(x / 2, y / 3));

    const RasterImage big = Numbered(9, 7);
    RasterImage shrunk = Filled(5, 5, kPaper);
    StretchPixels(shrunk, shrunk.Bounds(), {1, 1, 4, 3}, big, {0, 1, 9, 7});
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = Inside(x, y, {1, 1, 4, 3});
            // Nine columns go onto three and rows 1 to 6 onto two, so the first pixel of each 3 x
            // 3 block is kept. Target (3, 2) takes source (6, 4), which holds 5007; an average of
            // the block would give another number.
            const uint32_t expected = inside ? big.At((x - 1) * 3, 1 + (y - 1) * 3) : kPaper;
            ASSERT_EQ(shrunk.At(x, y), expected) << x << "," << y;
        }
    }
}

// Stretches that keep the height (the bars' runs: one column repeated across
// many) against the nearest-neighbour rule pixel by pixel, with source rows
// above and below the source image, clips, and a target row range cut short.
TEST(StretchPixels, EqualHeightsFollowTheRule) {
    const RasterImage source = Numbered(5, 6);
    struct Case {
        Rect clip, to, from;
    };
    const Case cases[] = {
        {{0, 0, 9, 8}, {1, 2, 8, 7}, {3, 0, 4, 5}},    // one column across seven
        {{0, 0, 9, 8}, {0, 0, 9, 8}, {2, -3, 3, 5}},   // rows above the source
        {{0, 0, 9, 8}, {0, -2, 9, 8}, {0, 1, 5, 11}},  // rows below it, five columns onto nine
        {{2, 1, 6, 5}, {0, 0, 9, 8}, {4, 0, 5, 8}},    // clipped
        {{0, 0, 9, 8}, {3, 6, 6, 12}, {0, 0, 1, 6}},   // target rows past the image
        {{0, 0, 9, 8}, {0, 0, 9, 8}, {7, 0, 8, 8}},    // source column outside the image
    };
    for (const Case& c : cases) {
        RasterImage target = Filled(9, 8, kPaper);
        StretchPixels(target, c.clip, c.to, source, c.from);
        // Only the widths are needed, since source and target heights are equal in each case and a
        // row offset carries over unchanged.
        const int64_t dstW = c.to.right - c.to.left, srcW = c.from.right - c.from.left;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 9; ++x) {
                uint32_t expected = kPaper;
                if (Inside(x, y, c.to) && Inside(x, y, c.clip)) {
                    // The offset is measured from the target rectangle's own left edge, not from
                    // the clip or the image, so clipping does not shift the picture. In the third
                    // case target (8, 0) takes column 8 * 5 / 9 = 4 and row 1 + 2 = 3.
                    const int64_t sx = c.from.left + (x - c.to.left) * srcW / dstW;
                    const int64_t sy = c.from.top + (y - c.to.top);
                    // A target pixel whose source lies outside the image keeps its background. In
                    // the last case the source column is 7 of an image five wide, so the whole
                    // target stays as it was.
                    if (sx >= 0 && sx < 5 && sy >= 0 && sy < 6) expected = source.At(int32_t(sx), int32_t(sy));
                }
                ASSERT_EQ(target.At(x, y), expected) << c.to.left << "," << c.from.top << ": " << x << "," << y;
            }
        }
    }
}

TEST(StretchPixels, NeverReadsOutsideTheSource) {
    const RasterImage source = Numbered(3, 4);
    struct Case {
        Rect to, from;
    };
    // The INT32_MIN to INT32_MAX rectangles have a side of 2^32 - 1, which overflows a 32-bit
    // subtraction. An empty source and a reversed target leave nothing valid to scale.
    const Case cases[] = {
        {{0, 0, 6, 8}, {-3, -4, 6, 8}},  // source rectangle larger than the image on every side
        {{-10, -10, 20, 20}, {2, 3, 5, 9}},
        {{0, 0, 6, 8}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {{INT32_MIN, 0, INT32_MAX, 8}, {0, 0, 3, 4}},
        {{0, 0, 6, 8}, {0, 0, 0, 4}},  // empty source
        {{6, 0, 0, 8}, {0, 0, 3, 4}},  // reversed target
    };
    for (const auto& c : cases) {
        RasterImage target = Filled(6, 8, kPaper);
        StretchPixels(target, target.Bounds(), c.to, source, c.from);
        for (const uint32_t p : target.Pixels()) {
            // The 3 x 4 source holds 1001 to 4003 with remainders 1 to 3 modulo 1000. Any other
            // value, such as 1004 or 0, was not read from it. Only the origin of a pixel is
            // checked here, not its place.
            const bool fromSource = p >= 1001 && p <= 4003 && p % 1000 >= 1 && p % 1000 <= 3;
            ASSERT_TRUE(p == kPaper || fromSource) << p;
        }
    }
}

TEST(RasterImage, CreateRefusesBadSizesAndResizeKeepsWhatFits) {
    EXPECT_EQ(RasterImage::Create(-1, 5), nullptr);
    EXPECT_EQ(RasterImage::Create(5, -1), nullptr);
    EXPECT_EQ(RasterImage::Create(RasterImage::kMaxSide + 1, 1), nullptr);
    // Neither side exceeds kMaxSide, so this refusal must come from the two sides taken together.
    EXPECT_EQ(RasterImage::Create(RasterImage::kMaxSide, RasterImage::kMaxSide), nullptr);
    // An empty image is valid, unlike a negative size.
    ASSERT_NE(RasterImage::Create(0, 0), nullptr);
    const auto image = RasterImage::Create(3, 2);
    ASSERT_NE(image, nullptr);
    for (const uint32_t p : image->Pixels()) EXPECT_EQ(p, 0u);

    RasterImage numbered = Numbered(4, 3);
    // Narrower and taller at once: columns 2 and 3 are dropped, while rows 3 and 4 are new and
    // must read 0. A resize that kept the old memory layout would mix up rows and columns.
    ASSERT_TRUE(numbered.Resize({2, 5}));
    EXPECT_EQ(numbered.Dimensions(), (Size{2, 5}));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(numbered.At(x, y), y < 3 ? uint32_t(1000 * (y + 1) + x + 1) : 0u);
    // A refused resize must leave the old dimensions in place.
    EXPECT_FALSE(numbered.Resize({-1, 2}));
    EXPECT_EQ(numbered.Dimensions(), (Size{2, 5}));
    // Going down to nothing must not prevent the image from growing again.
    ASSERT_TRUE(numbered.Resize({0, 0}));
    ASSERT_TRUE(numbered.Resize({2, 2}));
}

// A new image is 0 everywhere, whichever operation touches it first (its
// clearing waits for that operation and is skipped by whole-image writes).
TEST(RasterImage, NewImagesAreZeroWhereverTheFirstOperationDoesNotWrite) {
    const RasterImage source = Numbered(9, 7);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; what they need
        // comes in as the target and the source.
        void (*draw)(RasterImage&, const RasterImage&);
    };
    const Case cases[] = {
        {"partial fill", [](RasterImage& t, const RasterImage&) { FillPixels(t, t.Bounds(), {2, 1, 5, 4}, kInk); }},
        {"whole fill", [](RasterImage& t, const RasterImage&) { FillPixels(t, t.Bounds(), {-3, -3, 30, 30}, kInk); }},
        {"line", [](RasterImage& t, const RasterImage&) { DrawLinePixels(t, t.Bounds(), {0, 6}, {8, 0}, kInk); }},
        {"partial copy", [](RasterImage& t, const RasterImage& s) { CopyPixels(t, t.Bounds(), {1, 2}, {4, 3}, s, {0, 0}); }},
        {"whole copy", [](RasterImage& t, const RasterImage& s) { CopyPixels(t, t.Bounds(), {0, 0}, {9, 7}, s, {0, 0}); }},
        {"shifted copy", [](RasterImage& t, const RasterImage& s) { CopyPixels(t, t.Bounds(), {0, 1}, {9, 7}, s, {0, 0}); }},
        {"stretch", [](RasterImage& t, const RasterImage& s) { StretchPixels(t, t.Bounds(), {1, 1, 4, 6}, s, {0, 0, 9, 7}); }},
        {"bands of whole columns",
         [](RasterImage& t, const RasterImage&) {
             // Whole columns 0 to 2 and then 3 to 4 are filled side by side, the second band
             // reaching past the image above and below. Column 5 is never written, and column 6
             // only in rows 2 and 3.
             FillPixels(t, t.Bounds(), {0, 0, 3, 7}, kInk);
             FillPixels(t, t.Bounds(), {3, -1, 5, 9}, kPaper);
             FillPixels(t, t.Bounds(), {6, 2, 7, 4}, kInk);
         }},
        {"whole columns past untouched ones",
         [](RasterImage& t, const RasterImage& s) {
             // Columns 0 to 3 are still unwritten when the whole columns 4 and 5 are filled. The
             // later partial writes to columns 0, 1 and 8 must leave zeros around them.
             FillPixels(t, t.Bounds(), {4, 0, 6, 7}, kInk);
             FillPixels(t, t.Bounds(), {0, 1, 2, 3}, kPaper);
             CopyPixels(t, t.Bounds(), {8, 2}, {1, 3}, s, {0, 0});
         }},
    };
    for (const Case& c : cases) {
        RasterImage fresh(9, 7);
        // This image has 0 written to each pixel before drawing, so it shows what the untouched
        // one should look like after the same operations.
        RasterImage zeroed = Filled(9, 7, 0);
        c.draw(fresh, source);
        c.draw(zeroed, source);
        // std::equal takes its length from the first range only; both images are 9 x 7, so the
        // second is long enough.
        EXPECT_TRUE(std::equal(fresh.Pixels().begin(), fresh.Pixels().end(), zeroed.Pixels().begin())) << c.name;
    }
}

// Fills of whole columns skip the clearing of the columns they cover; every
// other column of a new image still reads 0 when it is first read, here
// through a copy of the whole image.
TEST(RasterImage, ColumnsNoFillCoveredReadAsZero) {
    { const RasterImage used = Filled(9, 7, kPaper); }  // leaves its pixels in the free store
    RasterImage image(9, 7);
    // Two adjoining fills cover columns 4 to 6, so unwritten columns remain on both sides of the
    // filled band.
    FillPixels(image, image.Bounds(), {4, 0, 6, 7}, kInk);
    FillPixels(image, image.Bounds(), {6, 0, 7, 7}, kInk);
    RasterImage copy = Filled(9, 7, kPaper);
    CopyPixels(copy, copy.Bounds(), {0, 0}, {9, 7}, image, {0, 0});
    for (int32_t x = 0; x < 9; ++x) {
        for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(copy.Column(x)[y], x >= 4 && x < 7 ? kInk : 0u) << x << "," << y;
    }
}

// The RGB rows of every size class: whole blocks of four, partial ones in
// either direction, single rows and columns, and images taller than one band
// of the conversion (128 rows), their last band whole or partial.
TEST(RasterImage, RgbRowsHoldRedGreenBlueOfEachPixelRowByRow) {
    // Width 5 leaves one column after a block of four, and 300 rows make two bands of 128 and one
    // of 44. 256 ends exactly on a band, while 129 leaves a last band of a single row.
    const Size sizes[] = {{1, 1},   {3, 5},   {4, 4},   {5, 4},    {6, 7},   {7, 8},     {8, 3},   {17, 9},
                          {1, 13},  {64, 33}, {803, 41}, {5, 300}, {803, 263}, {21, 256}, {1, 129}};
    for (const Size size : sizes) {
        RasterImage image(size.width, size.height);
        // Pixel (0, 0) is 0x00010203 and must give the bytes 1, 2, 3. In the widest images the sum
        // runs into the top byte, which must not appear in the output.
        for (int32_t x = 0; x < size.width; ++x)
            for (int32_t y = 0; y < size.height; ++y) image.Column(x)[y] = uint32_t(0x00010203u * (x + 1) + 0x00130700u * y);
        std::vector<uint8_t> rgb = {42};  // appended after what is there
        image.AppendRgbRows(rgb);
        ASSERT_EQ(rgb.size(), 1 + 3 * size_t(size.width) * size_t(size.height)) << size.width << "x" << size.height;
        EXPECT_EQ(rgb[0], 42);
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                const uint32_t pixel = image.At(x, y);
                // The leading 1 skips the byte already in the vector. In an image 5 wide, pixel
                // (2, 1) starts at 1 + 3 * (5 + 2) = 22.
                const size_t at = 1 + 3 * (size_t(y) * size_t(size.width) + size_t(x));
                ASSERT_EQ(rgb[at], uint8_t(pixel >> 16)) << size.width << "x" << size.height << " " << x << "," << y;
                ASSERT_EQ(rgb[at + 1], uint8_t(pixel >> 8)) << x << "," << y;
                ASSERT_EQ(rgb[at + 2], uint8_t(pixel)) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace spectrel2::platform::raster
