/*
 * Converts a Variant from one type to another with range checks. ChangeType first settles the
 * cases that need no arithmetic: equal types, Empty, objects, text as a target, and the words true
 * and false. What remains passes through a Number: NumberOf widens the source into an integer,
 * real or currency value, and ToNumberType narrows that to the target, leaving integer ranges to
 * ToInteger. Numeric values sit in a Variant's bits as raw patterns, so each side has to interpret
 * them by type. On failure the output stays as it was.
 */
#include "automation/variant.hpp"

#include "platform/ascii.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace spectrel2::automation {

namespace {

// Currency bits count ten-thousandths of a unit: 1.5 is held as 15000.
constexpr int64_t kCurrencyScale = 10000;
// Decimals hold 96-bit magnitudes.
constexpr double kDecimalLimit = 79228162514264337593543950335.0;

// A numeric value on its way between two types.
struct Number {
    // The kind tells which fields count. ToInteger uses the magnitude for Integer and Currency,
    // while AsDouble uses `real` for Real and Currency.
    enum class Kind : uint8_t { Integer, Real, Currency } kind = Kind::Integer;
    bool negative = false;   // Integer and Currency: the sign
    uint64_t magnitude = 0;  // Integer: |value|; Currency: |value| rounded to whole units
    double real = 0;         // Real: the value; Currency: the value in whole units

    static Number Signed(int64_t value) {
        const bool negative = value < 0;
        // Two's complement negation in unsigned arithmetic also covers the minimum.
        const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return {Kind::Integer, negative, magnitude, 0};
    }
    static Number Unsigned(uint64_t value) { return {Kind::Integer, false, value, 0}; }
    static Number Real(double value) { return {Kind::Real, false, 0, value}; }

    // Currency is tested by its exact value, not its rounded magnitude: 0.0001 has magnitude 0 and
    // still converts to true.
    bool IsZero() const { return kind == Kind::Integer ? magnitude == 0 : real == 0; }
    double AsDouble() const {
        if (kind != Kind::Integer) return real;
        const double m = static_cast<double>(magnitude);
        return negative ? -m : m;
    }
};

// Ties go to the even neighbour, whatever the floating-point rounding mode.
double RoundHalfEven(double x) {
    // 2.5 has the even floor 2 and stays there, 3.5 goes up to 4, and -2.5 has the odd floor -3
    // and goes up to -2. NaN and the infinities come out unchanged, for the caller to catch.
    double whole = std::floor(x);
    const double fraction = x - whole;  // exact: below 2^52 a fraction remains, above none
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    return whole;
}

// Moves the type's sign bit to bit 63 and shifts back arithmetically, which also discards bits
// above the width. One byte 0xFF is shifted by 56 and gives -1.
int64_t SignExtend(uint64_t bits, int bytes) {
    const int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(bits << shift) >> shift;
}

// Byte width and signedness of the integer types.
struct IntegerType {
    int bytes;
    bool isSigned;
};

// Bool and Currency are left out although their bits are integers: their range and scale differ,
// and callers handle them by name.
std::optional<IntegerType> IntegerTypeOf(TypeCode type) {
    switch (type) {
        case TypeCode::Int8: return IntegerType{1, true};
        case TypeCode::UInt8: return IntegerType{1, false};
        case TypeCode::Int16: return IntegerType{2, true};
        case TypeCode::UInt16: return IntegerType{2, false};
        case TypeCode::Int32:
        case TypeCode::Int: return IntegerType{4, true};
        case TypeCode::UInt32:
        case TypeCode::UInt: return IntegerType{4, false};
        case TypeCode::Int64: return IntegerType{8, true};
        case TypeCode::UInt64: return IntegerType{8, false};
        default: return std::nullopt;
    }
}

bool IsAsciiSpace(char16_t c) { return c == u' ' || c == u'\t'; }

bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view word) {
    return platform::EqualIgnoringAsciiCase<char16_t>(text, word);
}

// Returns a view into the caller's text. Spaces between digits stay, so ParseNumber refuses "1 2".
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal number: [sign] digits [. digits] [e [sign] digits], at least one
// digit before the exponent; whole numbers are kept exactly where they fit.
std::optional<Number> ParseNumber(std::u16string_view text) {
    text = Trimmed(text);
    // Holds the number without its sign, because from_chars does not accept a leading plus; the
    // sign is applied to the result.
    std::string ascii;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    size_t digits = 0;
    bool whole = true;
    uint64_t magnitude = 0;
    bool fits = true;
    // Copies a run of digits and returns its length. Digits before the point also build the exact
    // magnitude; those of the fraction and the exponent do not.
    auto takeDigits = [&](bool intoMagnitude) {
        size_t count = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            const unsigned digit = text[i] - u'0';
            if (intoMagnitude) {
                // Tests before multiplying, as the product could wrap unnoticed.
                // 18446744073709551615 still fits, and one more does not. After an overflow the
                // magnitude is meaningless, and `fits` sends the text to the floating-point path.
                if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) fits = false;
                magnitude = magnitude * 10 + digit;
            }
            ascii.push_back(static_cast<char>(text[i++]));
            ++count;
        }
        return count;
    };
    digits += takeDigits(true);
    if (i < text.size() && text[i] == u'.') {
        whole = false;
        ascii.push_back('.');
        ++i;
        digits += takeDigits(false);
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, while "." and "e5" fail
    // here.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        whole = false;
        ascii.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ascii.push_back(static_cast<char>(text[i++]));
        if (takeDigits(false) == 0) return std::nullopt;
    }
    // Anything left over, such as a unit or a second point, makes the text no number at all.
    if (i != text.size()) return std::nullopt;
    // Integers skip the double, which would lose digits above 2^53. "-0" becomes plain zero, so a
    // negative Integer has a nonzero magnitude.
    if (whole && fits) return Number{Number::Kind::Integer, negative && magnitude != 0, magnitude, 0};
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal separator on every system.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (end != ascii.data() + ascii.size()) return std::nullopt;
    // Out of range: a value no target can hold.
    if (error == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
    return Number::Real(negative ? -value : value);
}

// The number a value holds, or the status of its failure.
Status NumberOf(const Variant& value, Number* out) {
    // Signed types are extended from their width, but unsigned ones are taken as they stand, so
    // their bits above the width must be zero. The mask at the end of ToInteger keeps that rule.
    if (const auto integer = IntegerTypeOf(value.type)) {
        *out = integer->isSigned ? Number::Signed(SignExtend(value.bits, integer->bytes))
                                 : Number::Unsigned(value.bits);
        return platform::kOk;
    }
    switch (value.type) {
        case TypeCode::Empty: *out = Number::Unsigned(0); return platform::kOk;
        // True is held as 0xFFFF and so counts as -1: converted to Int32 it gives 0xFFFFFFFF.
        case TypeCode::Bool: *out = Number::Signed(SignExtend(value.bits, 2)); return platform::kOk;
        case TypeCode::Float:
            *out = Number::Real(std::bit_cast<float>(static_cast<uint32_t>(value.bits)));
            return platform::kOk;
        case TypeCode::Double:
        case TypeCode::Date:
        case TypeCode::Decimal: *out = Number::Real(std::bit_cast<double>(value.bits)); return platform::kOk;
        case TypeCode::Currency: {
            const auto units = static_cast<int64_t>(value.bits);
            const int64_t quotient = units / kCurrencyScale;
            const int64_t remainder = units % kCurrencyScale;  // same sign as units
            int64_t rounded = quotient;
            const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
            // Rounds to whole units in integers, ties to even. 25000 has quotient 2 and an exact
            // half, so it stays 2; 35000 becomes 4 and -35000 becomes -4.
            if (twice > kCurrencyScale || (twice == kCurrencyScale && quotient % 2 != 0))
                rounded += units < 0 ? -1 : 1;
            Number number = Number::Signed(rounded);
            number.kind = Number::Kind::Currency;
            // Keeps the fraction that the rounded magnitude has lost, for targets that can hold
            // one.
            number.real = static_cast<double>(quotient) + static_cast<double>(remainder) / kCurrencyScale;
            *out = number;
            return platform::kOk;
        }
        case TypeCode::Text: {
            const auto parsed = ParseNumber(value.text);
            if (!parsed) return kTypeMismatch;
            // An Integer result leaves `real` at 0 and passes; the test catches the infinity that
            // ParseNumber sets.
            if (!std::isfinite(parsed->real)) return kOverflow;
            *out = *parsed;
            return platform::kOk;
        }
        default: return kTypeMismatch;
    }
}

Status ToInteger(const Number& number, IntegerType type, uint64_t* bits) {
    // A signed type gives one bit to the sign: 15 value bits for Int16, 16 for UInt16.
    const int valueBits = 8 * type.bytes - (type.isSigned ? 1 : 0);
    // 2^valueBits: one past the largest value, and the magnitude of the smallest.
    const double limit = std::ldexp(1.0, valueBits);
    bool negative = number.negative;
    uint64_t magnitude = number.magnitude;
    if (number.kind == Number::Kind::Real) {
        const double rounded = RoundHalfEven(number.real);
        // Must precede the cast to an integer, which is undefined for NaN and values out of range.
        // The test follows the rounding: for Int16, 32767.4 passes as 32767, while 32767.5 rounds
        // to 32768 and overflows.
        if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit) return kOverflow;
        negative = rounded < 0;
        magnitude = static_cast<uint64_t>(std::fabs(rounded));
    }
    // 64 value bits need their own case, since shifting a 64-bit one by 64 is undefined.
    const uint64_t largest = valueBits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << valueBits) - 1;
    if (negative && magnitude != 0) {
        // The negative side reaches one further: Int16 takes magnitude 32768 but not 32769.
        // Unsigned types refuse here what the real-number test let through, such as -1; -0.4 has
        // already rounded to zero and is accepted.
        if (!type.isSigned || magnitude > largest + 1) return kOverflow;
        magnitude = 0 - magnitude;
    } else if (magnitude > largest) {
        return kOverflow;
    }
    // Cuts the negated value to the type's width: -1 as Int16 is stored as 0xFFFF, with zeros
    // above.
    const uint64_t mask = type.bytes == 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << 8 * type.bytes) - 1;
    *bits = magnitude & mask;
    return platform::kOk;
}

Status ToNumberType(const Number& number, TypeCode target, Variant* out) {
    Variant converted;
    converted.type = target;
    if (const auto integer = IntegerTypeOf(target)) {
        const Status status = ToInteger(number, *integer, &converted.bits);
        if (status != platform::kOk) return status;
        *out = std::move(converted);
        return platform::kOk;
    }
    const double value = number.AsDouble();
    switch (target) {
        case TypeCode::Bool: converted.bits = number.IsZero() ? 0 : 0xFFFF; break;
        case TypeCode::Float:
            // A finite value too large for a float is an overflow, while infinities and NaN pass
            // through as themselves.
            if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return kOverflow;
            converted.bits = std::bit_cast<uint32_t>(static_cast<float>(value));
            break;
        case TypeCode::Double:
        case TypeCode::Date: converted.bits = std::bit_cast<uint64_t>(value); break;
        case TypeCode::Decimal:
            if (!std::isfinite(value) || std::fabs(value) > kDecimalLimit) return kOverflow;
            // A Decimal is held as the bits of a double, which is how NumberOf reads it back.
            converted.bits = std::bit_cast<uint64_t>(value);
            break;
        case TypeCode::Currency: {
            uint64_t units = 0;
            // Integers are scaled without a double, so large amounts stay exact. Magnitudes up to
            // 922337203685477 fit after the multiplication by 10000.
            if (number.kind == Number::Kind::Integer) {
                constexpr uint64_t kLargest = uint64_t(std::numeric_limits<int64_t>::max()) / kCurrencyScale;
                if (number.magnitude > kLargest) return kOverflow;
                const uint64_t scaled = number.magnitude * kCurrencyScale;
                units = number.negative ? 0 - scaled : scaled;
            } else {
                // Scales first and rounds afterwards, so four decimal places survive: 1.5 becomes
                // 15000. ToInteger supplies the rounding and the 64-bit range check.
                const Status status = ToInteger(Number::Real(value * kCurrencyScale), {8, true}, &units);
                if (status != platform::kOk) return status;
            }
            converted.bits = units;
            break;
        }
        default: return kBadType;
    }
    *out = std::move(converted);
    return platform::kOk;
}

bool IsObjectType(TypeCode type) { return type == TypeCode::Dispatch || type == TypeCode::Unknown; }

// Lists the targets ChangeType knows at all, so an unlisted code gives kBadType and not
// kTypeMismatch. Null and Error are listed because a value of the same type can still be copied to
// them.
bool IsConvertibleTarget(TypeCode type) {
    return IntegerTypeOf(type) || IsObjectType(type) || type == TypeCode::Empty || type == TypeCode::Null ||
           type == TypeCode::Bool || type == TypeCode::Float || type == TypeCode::Double ||
           type == TypeCode::Date || type == TypeCode::Decimal || type == TypeCode::Currency ||
           type == TypeCode::Text || type == TypeCode::Error;
}

}  // namespace

Variant Variant::Double(double value) { return Variant(TypeCode::Double, std::bit_cast<uint64_t>(value)); }

Status ChangeType(const Variant& value, TypeCode target, Variant* out) {
    if (!IsConvertibleTarget(target)) return kBadType;
    // Comes before the numeric path, so a same-type copy loses no precision and is not
    // range-checked. It is also how Null and Error values get through.
    if (value.type == target) {
        *out = value;
        return platform::kOk;
    }
    if (target == TypeCode::Empty) {
        *out = Variant{};
        return platform::kOk;
    }
    if (IsObjectType(target)) {
        // An object moves between Dispatch and Unknown with its reference kept. Empty is the one
        // other source accepted.
        if (!IsObjectType(value.type) && value.type != TypeCode::Empty) return kTypeMismatch;
        *out = Variant(target, value.object);
        return platform::kOk;
    }
    if (target == TypeCode::Text) {
        // Numbers are not formatted as text: apart from Text itself, Empty is the one source
        // accepted, and it gives empty text.
        if (value.type != TypeCode::Empty) return kTypeMismatch;
        *out = Variant(TypeCode::Text);
        return platform::kOk;
    }
    if (target == TypeCode::Null || target == TypeCode::Error) return kTypeMismatch;
    // The words are tried before the number parser, which would refuse them. Other text falls
    // through, so "0" becomes false and "2" becomes true.
    if (target == TypeCode::Bool && value.type == TypeCode::Text) {
        const std::u16string_view word = Trimmed(value.text);
        if (EqualsIgnoringCase(word, u"true") || EqualsIgnoringCase(word, u"false")) {
            *out = Variant::Bool(EqualsIgnoringCase(word, u"true") ? -1 : 0);
            return platform::kOk;
        }
    }
    Number number;
    const Status status = NumberOf(value, &number);
    if (status != platform::kOk) return status;
    return ToNumberType(number, target, out);
}

}  // namespace spectrel2::automation
