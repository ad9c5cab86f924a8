/*
 * Expands three short lists of colour points into full pixel columns at compile time and hands
 * them out as read-only views. CoversStrip proves that each list spans the whole column in rising
 * order; Interpolate relies on this and fills the rows segment by segment, one colour channel at a
 * time. GradientStripPixels then only picks a finished array, so a call interpolates nothing.
 */
#include "resources/gradient_strips.hpp"

#include <array>

namespace spectrel2::resources {
namespace {

// A row of a strip with its colour, 0xRRGGBB. The rows between two control
// points are interpolated, so these points are the strips' whole definition.
struct ControlPoint {
    int32_t row;
    uint32_t colour;
};

constexpr ControlPoint kFire[] = {
    {0, 0xE3554E},   {1, 0xDB2A1F},   {16, 0xE15937},  {44, 0xEE9B6A},  {91, 0xF6C151},  {109, 0xFACF36},
    {118, 0xFBD91C}, {121, 0xFCDC0A}, {122, 0xFCDD00}, {149, 0xFFF600}, {152, 0xFFF600}, {153, 0xFFF70C},
    {155, 0xFFF72C}, {159, 0xFFF74F}, {162, 0xFFF864}, {183, 0xFFFCBB}, {184, 0xFFFED5},
};

constexpr ControlPoint kGlass[] = {
    {0, 0xA7A0C7},   {1, 0x8D85B8},   {24, 0x6B8AC0},  {44, 0x438FC9},  {49, 0x3590CB},  {56, 0x1591CE},
    {58, 0x0291CF},  {96, 0x0095DE},  {123, 0x00ACE8}, {124, 0x05ADE8}, {125, 0x13AEE9}, {129, 0x2CB1EA},
    {138, 0x53BAED}, {144, 0x65C0EF}, {153, 0x84CAF2}, {158, 0x92D0F4}, {167, 0xB5DEF8}, {170, 0xBDE2F9},
    {183, 0xF4FAFE}, {184, 0xFFFFFF},
};

constexpr ControlPoint kKryptonite[] = {
    {0, 0x38AA6A},   {1, 0x00933F},   {13, 0x00A63A},  {14, 0x07A739},  {15, 0x1DA839},  {17, 0x35AC36},
    {26, 0x6FBB2C},  {30, 0x84C326},  {49, 0x9FCE16},  {56, 0xAED402},  {75, 0xD1E300},  {95, 0xFCF400},
    {107, 0xFFF600}, {109, 0xFFF602}, {110, 0xFFF70C}, {111, 0xFFF720}, {115, 0xFFF73A}, {125, 0xFFF85E},
    {160, 0xFFFBAC}, {174, 0xFFFDD7}, {183, 0xFFFFF6}, {184, 0xFFFFFF},
};

using Strip = std::array<uint32_t, kGradientStripHeight>;

// One channel between two control points, linear and rounded to nearest with
// halves up; exact in integers (every interpolated value is non-negative).
constexpr uint32_t InterpolateChannel(uint32_t from, uint32_t to, int32_t offset, int32_t span) {
    // Signed 64-bit terms let a channel fall as well as rise; to - from in uint32_t would wrap.
    // From 42 to 89 over 15 rows, offset 4 gives 2 * (630 + 188) = 1636, then (1636 + 15) / 30 =
    // 55 for an exact 54.53.
    const int64_t twiceNumerator = 2 * (int64_t{from} * span + (int64_t{to} - int64_t{from}) * offset);
    return static_cast<uint32_t>((twiceNumerator + span) / (2 * int64_t{span}));
}

template <std::size_t Count>
constexpr Strip Interpolate(const ControlPoint (&points)[Count]) {
    static_assert(Count >= 2);
    Strip strip{};
    for (std::size_t p = 0; p + 1 < Count; ++p) {
        const ControlPoint& a = points[p];
        const ControlPoint& b = points[p + 1];
        const int32_t span = b.row - a.row;
        // Both ends are included, so an inner control point is written twice with the same colour,
        // first at offset span and then at offset 0. Without the included end the last row would
        // stay zero.
        for (int32_t row = a.row; row <= b.row; ++row) {
            uint32_t pixel = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t channel =
                    InterpolateChannel(a.colour >> shift & 0xFF, b.colour >> shift & 0xFF, row - a.row, span);
                pixel |= channel << shift;
            }
            strip[static_cast<std::size_t>(row)] = pixel;
        }
    }
    return strip;
}

// The strict rise keeps span above zero for the division and, with the two fixed ends, keeps each
// row index inside the array.
template <std::size_t Count>
constexpr bool CoversStrip(const ControlPoint (&points)[Count]) {
    if (points[0].row != 0 || points[Count - 1].row != kGradientStripHeight - 1) return false;
    for (std::size_t p = 0; p + 1 < Count; ++p) {
        if (points[p + 1].row <= points[p].row) return false;
    }
    return true;
}

static_assert(CoversStrip(kFire) && CoversStrip(kGlass) && CoversStrip(kKryptonite),
              "control points must rise strictly from the first row to the last");

constexpr Strip kFireStrip = Interpolate(kFire);
constexpr Strip kGlassStrip = Interpolate(kGlass);
constexpr Strip kKryptoniteStrip = Interpolate(kKryptonite);

}  // namespace

std::span<const uint32_t, kGradientStripHeight> GradientStripPixels(GradientStrip strip) {
    switch (strip) {
        case GradientStrip::Glass: return kGlassStrip;
        case GradientStrip::Kryptonite: return kKryptoniteStrip;
        // Fire shares the final return with values outside the enumeration, so a number cast to
        // the type still yields a strip.
        case GradientStrip::Fire: break;
    }
    return kFireStrip;
}

}  // namespace spectrel2::resources
