// The column-major image to RGB rows in WebAssembly's 128-bit vectors, for
// builds that have them: the engines run the plain conversion's shifts and
// masks and its two-source shuffles slowly, while a transpose of whole
// words and one table shuffle a row order and pack the bytes.

#include "platform/raster/rgb_rows.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstring>

namespace spectrel2::platform::raster {

namespace {

constexpr int32_t kLanes = 4;

void PutRgb(uint8_t* to, uint32_t pixel) {
    to[0] = uint8_t(pixel >> 16);
    to[1] = uint8_t(pixel >> 8);
    to[2] = uint8_t(pixel);
}

// Twelve bytes of a row, or sixteen where the last four fall on the next two
// pixels of the same row, written later.
inline void PutRow(uint8_t* at, v128_t row, bool wholeStore) {
    if (wholeStore) {
        wasm_v128_store(at, row);
    } else {
        std::memcpy(at, &row, kLanes * kRgbBytes);
    }
}

}  // namespace

int32_t ColumnsToRgbRowsInWasmLanes(const RasterImage& image, int32_t first, int32_t last, uint8_t* to) {
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    const size_t rowBytes = size_t(width) * kRgbBytes;
    const int32_t blockedColumns = width - width % kLanes;
    const int32_t blockedLast = first + (last - first) / kLanes * kLanes;
    const uint32_t* const pixels = image.Pixels().data();
    for (int32_t x = 0; x < blockedColumns; x += kLanes) {
        const bool wholeStores = x + kLanes + 2 <= width;
        const uint32_t* const left = pixels + size_t(x) * size_t(height);
        uint8_t* at = to + size_t(x) * kRgbBytes;
        for (int32_t y = first; y < blockedLast; y += kLanes, at += kLanes * rowBytes) {
            // Column k's four pixels, each the bytes B, G, R, 0 in memory.
            const uint32_t* const top = left + y;
            const v128_t q0 = wasm_v128_load(top);
            const v128_t q1 = wasm_v128_load(top + height);
            const v128_t q2 = wasm_v128_load(top + 2 * size_t(height));
            const v128_t q3 = wasm_v128_load(top + 3 * size_t(height));
            // A 4 x 4 transpose turns the columns into rows, then one byte
            // shuffle a row puts each pixel's bytes as R, G, B and packs
            // them into the first twelve bytes (the last four are filler).
            const v128_t upper01 = wasm_i32x4_shuffle(q0, q1, 0, 4, 1, 5);
            const v128_t lower01 = wasm_i32x4_shuffle(q0, q1, 2, 6, 3, 7);
            const v128_t upper23 = wasm_i32x4_shuffle(q2, q3, 0, 4, 1, 5);
            const v128_t lower23 = wasm_i32x4_shuffle(q2, q3, 2, 6, 3, 7);
            const v128_t kPack = wasm_i8x16_const(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
            const auto packed = [kPack](v128_t row) { return wasm_i8x16_swizzle(row, kPack); };
            PutRow(at, packed(wasm_i64x2_shuffle(upper01, upper23, 0, 2)), wholeStores);
            PutRow(at + rowBytes, packed(wasm_i64x2_shuffle(upper01, upper23, 1, 3)), wholeStores);
            PutRow(at + 2 * rowBytes, packed(wasm_i64x2_shuffle(lower01, lower23, 0, 2)), wholeStores);
            PutRow(at + 3 * rowBytes, packed(wasm_i64x2_shuffle(lower01, lower23, 1, 3)), wholeStores);
        }
    }
    for (int32_t y = first; y < blockedLast; ++y) {
        uint8_t* const row = to + size_t(y - first) * rowBytes;
        for (int32_t x = blockedColumns; x < width; ++x) PutRgb(row + size_t(x) * kRgbBytes, image.Column(x)[y]);
    }
    return blockedLast;
}

}  // namespace spectrel2::platform::raster
#endif
