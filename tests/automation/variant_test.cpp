/*
 * Drives ChangeType through a table of conversions between variant types and then through a few
 * object cases. A row gives a source variant, a target type, the expected status and, on success,
 * the expected raw bits. Variants keep numbers as a bit pattern beside their type code, so signed,
 * real and currency results can all be compared as one integer. Refusals are told apart by status,
 * and a refused conversion must leave the output variant as it was.
 */
#include "automation/variant.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace spectrel2::automation {
namespace {

// One row of the table. For failing rows bits is a filler of 0 and is not compared.
struct Conversion {
    const char* name;
    Variant from;
    TypeCode to;
    Status status;
    uint64_t bits;  // when the status is kOk
};

// Sets the bits directly without a range check, so the caller must give them in the width of the
// type: an Int8 of -1 is 0xFF.
Variant Fixed(TypeCode type, uint64_t bits) { return Variant(type, bits); }
Variant Text(std::u16string text) { return Variant(TypeCode::Text, std::move(text)); }
Variant Real(double value) { return Variant::Double(value); }
// Stores the 32-bit pattern of the float. Passing the number itself as bits would turn 2.51 into
// the integer 2.
Variant Single(float value) { return Variant(TypeCode::Float, std::bit_cast<uint32_t>(value)); }

// Three failures are kept distinct. kOverflow means a number outside the target's range, NaN
// included; kTypeMismatch means the value has no form in that type, as with True to Int32;
// kBadType means the target code is not one that ChangeType supports, such as 15 or an array.
TEST(ChangeType, ConvertsAsAutomationArgumentsAre) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Range is judged after rounding,
    // so 2147483647.4 fits Int32, 2147483647.5 becomes 2147483648 and overflows, and -0.4 becomes
    // 0 and fits UInt32. Currency counts ten-thousandths: 15001 is 1.5001, just past the tie, and
    // gives 2. Any nonzero number becomes a Bool of 0xFFFF, but a Bool converted to Bool keeps its
    // bits, so 1 stays 1.
    const Conversion cases[] = {
        // Integers copy or overflow.
        {"int8 -1 to int32", Fixed(TypeCode::Int8, 0xFF), TypeCode::Int32, platform::kOk, 0xFFFFFFFF},
        {"uint8 255 to int32", Fixed(TypeCode::UInt8, 0xFF), TypeCode::Int32, platform::kOk, 255},
        {"int32 -1 to uint32", Variant::Int32(-1), TypeCode::UInt32, kOverflow, 0},
        {"uint32 max to int32", Variant::UInt32(0xFFFFFFFF), TypeCode::Int32, kOverflow, 0},
        {"uint32 colour to uint32", Variant::UInt32(0x8000000F), TypeCode::UInt32, platform::kOk, 0x8000000F},
        {"int64 min to int32", Fixed(TypeCode::Int64, 0x8000000000000000), TypeCode::Int32, kOverflow, 0},
        {"int64 int32 min to int32", Fixed(TypeCode::Int64, 0xFFFFFFFF80000000), TypeCode::Int32, platform::kOk, 0x80000000},
        {"uint64 max to int64", Fixed(TypeCode::UInt64, ~0ull), TypeCode::Int64, kOverflow, 0},
        {"int to int32", Fixed(TypeCode::Int, 1024), TypeCode::Int32, platform::kOk, 1024},
        // Reals and currency round half to even.
        {"2.5 to int32", Real(2.5), TypeCode::Int32, platform::kOk, 2},
        {"3.5 to int32", Real(3.5), TypeCode::Int32, platform::kOk, 4},
        {"-2.5 to int32", Real(-2.5), TypeCode::Int32, platform::kOk, 0xFFFFFFFE},
        {"2.51 float to int16", Single(2.51f), TypeCode::Int16, platform::kOk, 3},
        {"2147483647.4 to int32", Real(2147483647.4), TypeCode::Int32, platform::kOk, 0x7FFFFFFF},
        {"2147483647.5 to int32", Real(2147483647.5), TypeCode::Int32, kOverflow, 0},
        {"-0.4 to uint32", Real(-0.4), TypeCode::UInt32, platform::kOk, 0},
        {"NaN to int32", Real(std::bit_cast<double>(0x7FF8000000000000ull)), TypeCode::Int32, kOverflow, 0},
        {"currency 2.5 to int32", Fixed(TypeCode::Currency, 25000), TypeCode::Int32, platform::kOk, 2},
        {"currency -1.5 to int32", Fixed(TypeCode::Currency, uint64_t(-15000)), TypeCode::Int32, platform::kOk, 0xFFFFFFFE},
        {"currency 1.5001 to int32", Fixed(TypeCode::Currency, 15001), TypeCode::Int32, platform::kOk, 2},
        {"int32 7 to currency", Variant::Int32(7), TypeCode::Currency, platform::kOk, 70000},
        {"int32 7 to double", Variant::Int32(7), TypeCode::Double, platform::kOk, std::bit_cast<uint64_t>(7.0)},
        {"1e300 to float", Real(1e300), TypeCode::Float, kOverflow, 0},
        // Booleans.
        {"int32 5 to bool", Variant::Int32(5), TypeCode::Bool, platform::kOk, 0xFFFF},
        {"int32 0 to bool", Variant::Int32(0), TypeCode::Bool, platform::kOk, 0},
        {"0.25 to bool", Real(0.25), TypeCode::Bool, platform::kOk, 0xFFFF},
        {"bool 1 stays 1", Variant::Bool(1), TypeCode::Bool, platform::kOk, 1},
        {"bool -1 to int32", Variant::Bool(-1), TypeCode::Int32, platform::kOk, 0xFFFFFFFF},
        {"bool -1 to uint32", Variant::Bool(-1), TypeCode::UInt32, kOverflow, 0},
        // Text.
        {"text 1000", Text(u"1000"), TypeCode::Int32, platform::kOk, 1000},
        {"text spaced -42", Text(u" -42\t"), TypeCode::Int32, platform::kOk, uint32_t(-42)},
        {"text +2.5e1", Text(u"+2.5e1"), TypeCode::Int32, platform::kOk, 25},
        {"text 4294967295", Text(u"4294967295"), TypeCode::UInt32, platform::kOk, 0xFFFFFFFF},
        {"text 4294967296", Text(u"4294967296"), TypeCode::UInt32, kOverflow, 0},
        {"text huge digits", Text(u"123456789012345678901234567890"), TypeCode::Int64, kOverflow, 0},
        {"text 1e999", Text(u"1e999"), TypeCode::Double, kOverflow, 0},
        {"text True", Text(u"True"), TypeCode::Bool, platform::kOk, 0xFFFF},
        {"text fALSE", Text(u"fALSE"), TypeCode::Bool, platform::kOk, 0},
        {"text 0 to bool", Text(u"0"), TypeCode::Bool, platform::kOk, 0},
        {"text True to int32", Text(u"True"), TypeCode::Int32, kTypeMismatch, 0},
        {"text empty", Text(u""), TypeCode::Int32, kTypeMismatch, 0},
        {"text 12abc", Text(u"12abc"), TypeCode::Int32, kTypeMismatch, 0},
        {"text 1e", Text(u"1e"), TypeCode::Int32, kTypeMismatch, 0},
        {"text full-width digit", Text(u"\uFF11"), TypeCode::Int32, kTypeMismatch, 0},
        {"text to decimal", Text(u"1.5"), TypeCode::Decimal, platform::kOk, std::bit_cast<uint64_t>(1.5)},
        {"text to date", Text(u"1.5"), TypeCode::Date, platform::kOk, std::bit_cast<uint64_t>(1.5)},
        // Empty, null, errors, objects, unknown types.
        {"empty to int32", Variant{}, TypeCode::Int32, platform::kOk, 0},
        {"empty to bool", Variant{}, TypeCode::Bool, platform::kOk, 0},
        {"null to int32", Variant(TypeCode::Null), TypeCode::Int32, kTypeMismatch, 0},
        {"error to int32", Fixed(TypeCode::Error, 0x80020004), TypeCode::Int32, kTypeMismatch, 0},
        {"int32 to error", Variant::Int32(1), TypeCode::Error, kTypeMismatch, 0},
        {"int32 to text", Variant::Int32(1), TypeCode::Text, kTypeMismatch, 0},
        {"empty object to int32", Variant::Object(nullptr), TypeCode::Int32, kTypeMismatch, 0},
        {"int32 to object", Variant::Int32(0), TypeCode::Dispatch, kTypeMismatch, 0},
        {"int32 to type 15", Variant::Int32(0), TypeCode{15}, kBadType, 0},
        {"int32 to array of int32", Variant::Int32(0), TypeCode{0x2003}, kBadType, 0},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a known value so that the failure branch can tell an untouched result from
        // one that was cleared.
        Variant out = Variant::Int32(12345);
        ASSERT_EQ(ChangeType(c.from, c.to, &out), c.status);
        if (c.status == platform::kOk) {
            EXPECT_EQ(out.type, c.to);
            // Narrow negative results are not extended to 64 bits: -2 as Int32 is expected as
            // 0xFFFFFFFE with the upper half zero.
            EXPECT_EQ(out.bits, c.bits);
        } else {
            EXPECT_EQ(out.AsInt32(), 12345) << "a failed conversion leaves the result alone";
        }
    }
}

TEST(ChangeType, ObjectsConvertOnlyToObjects) {
    const ObjectRef font = platform::CreateFontObject({"Arial", 80000});
    Variant out;
    ASSERT_EQ(ChangeType(Variant(TypeCode::Unknown, font), TypeCode::Dispatch, &out), platform::kOk);
    // The reference must be the same one, as moving from Unknown to Dispatch changes the type code
    // and not the object.
    EXPECT_EQ(out.object, font);
    // The output still holds the font from the previous call, so the null below shows that an
    // empty source replaces it.
    ASSERT_EQ(ChangeType(Variant{}, TypeCode::Dispatch, &out), platform::kOk);
    EXPECT_EQ(out.object, nullptr);
    EXPECT_EQ(ChangeType(Variant::Object(font), TypeCode::Int32, &out), kTypeMismatch);
}

}  // namespace
}  // namespace spectrel2::automation
