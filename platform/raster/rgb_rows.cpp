// The column-major image to RGB rows: a transpose and a repack in one pass.

#include "platform/raster/rgb_rows.hpp"

#include <cstring>

namespace spectrel2::platform::raster {

namespace {

using Lanes = uint32_t __attribute__((vector_size(16)));
constexpr int32_t kLanes = 4;

// 0x00RRGGBB as the bytes R, G, B, 0 in memory.
Lanes InByteOrder(Lanes pixel) {
    return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
}

void PutRgb(uint8_t* to, uint32_t pixel) {
    to[0] = uint8_t(pixel >> 16);
    to[1] = uint8_t(pixel >> 8);
    to[2] = uint8_t(pixel);
}

// Rows first to last - 1 of the image, as RGB rows into `to`. Four columns
// of four rows at a time: each column's four pixels (one per row) are one
// load, shifts pack four pixels of a row into three words lane by lane, and a
// 4 x 4 transpose turns the lanes back into rows. Four whole columns at a
// time, top to bottom: the reads run through memory in order.
void ConvertRows(const RasterImage& image, int32_t first, int32_t last, uint8_t* to) {
    const int32_t width = image.Width();
    const size_t rowBytes = size_t(width) * kRgbBytes;
    const int32_t blockedColumns = width - width % kLanes;
    const int32_t blockedLast = first + (last - first) / kLanes * kLanes;
    for (int32_t x = 0; x < blockedColumns; x += kLanes) {
        // 12 bytes per row; a whole 16-byte store where its last four bytes
        // fall on the next two pixels of the same row, written later.
        const bool wholeStores = x + kLanes + 2 <= width;
        const bool nextColumns = x + 2 * kLanes <= blockedColumns;
        for (int32_t y = first; y < blockedLast; y += kLanes) {
            // As in the wide conversion below: the next columns' runs are fetched ahead.
            if (nextColumns && (y - first) % (4 * kLanes) == 0) {
                for (int32_t k = 0; k < kLanes; ++k) __builtin_prefetch(image.Column(x + kLanes + k) + y);
            }
            Lanes q[kLanes];
            for (int32_t k = 0; k < kLanes; ++k) {
                std::memcpy(&q[k], image.Column(x + k) + y, sizeof(Lanes));
                q[k] = InByteOrder(q[k]);
            }
            const Lanes w0 = q[0] | (q[1] << 24);
            const Lanes w1 = (q[1] >> 8) | (q[2] << 16);
            const Lanes w2 = (q[2] >> 16) | (q[3] << 8);
            const Lanes t0 = __builtin_shufflevector(w0, w1, 0, 4, 1, 5);
            const Lanes t1 = __builtin_shufflevector(w0, w1, 2, 6, 3, 7);
            const Lanes t2 = __builtin_shufflevector(w2, w2, 0, 0, 1, 1);
            const Lanes t3 = __builtin_shufflevector(w2, w2, 2, 2, 3, 3);
            const Lanes row[kLanes] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5),
                                       __builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                                       __builtin_shufflevector(t1, t3, 0, 1, 4, 5),
                                       __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
            uint8_t* const at = to + size_t(y - first) * rowBytes + size_t(x) * kRgbBytes;
            for (int32_t r = 0; r < kLanes; ++r) {
                if (wholeStores) {
                    std::memcpy(at + size_t(r) * rowBytes, &row[r], sizeof(Lanes));
                } else {
                    std::memcpy(at + size_t(r) * rowBytes, &row[r], kLanes * kRgbBytes);
                }
            }
        }
    }
    for (int32_t y = first; y < last; ++y) {
        uint8_t* const row = to + size_t(y - first) * rowBytes;
        for (int32_t x = y < blockedLast ? blockedColumns : 0; x < width; ++x) {
            PutRgb(row + size_t(x) * kRgbBytes, image.Column(x)[y]);
        }
    }
}

// The same conversion eight rows per step on AVX2 machines (x86-64 GCC, not on
// Windows, whose stack alignment does not cover spilled AVX registers): a
// byte shuffle puts each pixel's bytes in order, and the 4 x 4 transposes run
// in both halves of the registers at once, rows y to y + 3 in the low half
// and y + 4 to y + 7 in the high one. The rows after the last whole eight are
// left to the plain conversion.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(_WIN32)
#define SPECTREL2_WIDE_RGB_ROWS 1
using Lanes8 = uint32_t __attribute__((vector_size(32)));
using Bytes32 = uint8_t __attribute__((vector_size(32)));
constexpr int32_t kWideRows = 8;

// Eight pixels of a column from p on, each as the bytes R, G, B, 0.
[[gnu::target("avx2"), gnu::always_inline]] inline Lanes8 InByteOrder8(const uint32_t* p) {
    Bytes32 b;
    std::memcpy(&b, p, sizeof b);
    b = __builtin_shufflevector(b, b, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17, 16, 19, 22, 21, 20,
                                23, 26, 25, 24, 27, 30, 29, 28, 31);
    Lanes8 q;
    std::memcpy(&q, &b, sizeof q);
    return q & 0x00FFFFFFu;
}

// The low half of `rows` to the row at `at`, the high half four rows further
// down: 12 bytes each, or 16 where the extra four are the caller's to overwrite.
[[gnu::target("avx2"), gnu::always_inline]] inline void PutRows(uint8_t* at, size_t rowBytes, Lanes8 rows,
                                                                bool wholeStores) {
    const Lanes low = __builtin_shufflevector(rows, rows, 0, 1, 2, 3);
    const Lanes high = __builtin_shufflevector(rows, rows, 4, 5, 6, 7);
    uint8_t* const below = at + kLanes * rowBytes;
    if (wholeStores) {
        std::memcpy(at, &low, sizeof low);
        std::memcpy(below, &high, sizeof high);
    } else {
        std::memcpy(at, &low, kLanes * kRgbBytes);
        std::memcpy(below, &high, kLanes * kRgbBytes);
    }
}

// Rows first to last - 1, `to` at row first; returns the row after the last
// whole eight, where the plain conversion takes over.
[[gnu::target("avx2")]] int32_t ConvertRowsWide(const RasterImage& image, int32_t first, int32_t last, uint8_t* to) {
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const size_t rowBytes = size_t(width) * kRgbBytes;
    const int32_t blockedColumns = width - width % kLanes;
    const int32_t blockedLast = first + (last - first) / kWideRows * kWideRows;
    const uint32_t* const pixels = image.Pixels().data();
    // Four columns by eight rows, written out without arrays or loops: the
    // compiler keeps every value in a register.
    const auto step = [&](int32_t x, int32_t y) __attribute__((always_inline, target("avx2"))) {
        const uint32_t* const top = pixels + size_t(x) * size_t(height) + y;
        const Lanes8 q0 = InByteOrder8(top), q1 = InByteOrder8(top + height);
        const Lanes8 q2 = InByteOrder8(top + 2 * size_t(height)), q3 = InByteOrder8(top + 3 * size_t(height));
        const Lanes8 w0 = q0 | (q1 << 24);
        const Lanes8 w1 = (q1 >> 8) | (q2 << 16);
        const Lanes8 w2 = (q2 >> 16) | (q3 << 8);
        const Lanes8 t0 = __builtin_shufflevector(w0, w1, 0, 8, 1, 9, 4, 12, 5, 13);
        const Lanes8 t1 = __builtin_shufflevector(w0, w1, 2, 10, 3, 11, 6, 14, 7, 15);
        const Lanes8 t2 = __builtin_shufflevector(w2, w2, 0, 0, 1, 1, 4, 4, 5, 5);
        const Lanes8 t3 = __builtin_shufflevector(w2, w2, 2, 2, 3, 3, 6, 6, 7, 7);
        const Lanes8 rows04 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        const Lanes8 rows15 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        const Lanes8 rows26 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        const Lanes8 rows37 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        uint8_t* const at = to + size_t(y - first) * rowBytes + size_t(x) * kRgbBytes;
        const bool wholeStores = x + kLanes + 2 <= width;
        PutRows(at, rowBytes, rows04, wholeStores);
        PutRows(at + rowBytes, rowBytes, rows15, wholeStores);
        PutRows(at + 2 * rowBytes, rowBytes, rows26, wholeStores);
        PutRows(at + 3 * rowBytes, rowBytes, rows37, wholeStores);
    };
    // Sixteen columns side by side, so that each row's 48 bytes are written
    // one after the other, then down the rows; the last few blocks of four alone.
    constexpr int32_t kBlockColumns = 4 * kLanes;
    int32_t x = 0;
    for (; x + kBlockColumns <= blockedColumns; x += kBlockColumns) {
        // The next block's columns are short runs far apart, too short for the
        // hardware to see them coming: they are fetched while this block converts.
        const bool nextBlock = x + 2 * kBlockColumns <= blockedColumns;
        for (int32_t y = first; y < blockedLast; y += kWideRows) {
            if (nextBlock && (y - first) % (2 * kWideRows) == 0) {
                const uint32_t* const ahead = pixels + size_t(x + kBlockColumns) * size_t(height) + y;
                for (int32_t k = 0; k < kBlockColumns; ++k) __builtin_prefetch(ahead + size_t(k) * size_t(height));
            }
            for (int32_t k = 0; k < kBlockColumns; k += kLanes) step(x + k, y);
        }
    }
    for (; x < blockedColumns; x += kLanes) {
        for (int32_t y = first; y < blockedLast; y += kWideRows) step(x, y);
    }
    for (int32_t y = first; y < blockedLast; ++y) {
        uint8_t* const row = to + size_t(y - first) * rowBytes;
        for (int32_t x = blockedColumns; x < width; ++x) PutRgb(row + size_t(x) * kRgbBytes, image.Column(x)[y]);
    }
    return blockedLast;
}
#else
#define SPECTREL2_WIDE_RGB_ROWS 0
#endif

}  // namespace

void ColumnsToRgbRows(const RasterImage& image, int32_t first, int32_t last, uint8_t* to) {
    if (image.Width() == 0 || first >= last) return;
    int32_t plainFirst = first;
#if SPECTREL2_WIDE_RGB_ROWS
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) plainFirst = ConvertRowsWide(image, first, last, to);
#elif defined(__wasm_simd128__)
    plainFirst = ColumnsToRgbRowsInWasmLanes(image, first, last, to);
#endif
    ConvertRows(image, plainFirst, last, to + size_t(plainFirst - first) * size_t(image.Width()) * kRgbBytes);
}

}  // namespace spectrel2::platform::raster
