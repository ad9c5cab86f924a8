#pragma once

// An automation value: a type code with its value, as properties are read and
// applied by dispatch identifier and as the saved property set records them,
// and the conversion between types that applying a value to a property's
// declared type goes through.

#include <cstdint>
#include <string>

#include "platform/control_framework.hpp"
#include "platform/font_object.hpp"

namespace spectrel2::automation {

using platform::Status;

// Status codes of value conversion.
using platform::kTypeMismatch;
constexpr Status kBadType = static_cast<Status>(0x80020008u);
constexpr Status kOverflow = static_cast<Status>(0x8002000Au);

// The OLE Automation type codes. Any other 16-bit code may arrive from a
// saved set; it names no type this system converts to or from.
enum class TypeCode : uint16_t {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Float = 4,
    Double = 5,
    Currency = 6,  // 64-bit signed, 1/10000 units
    Date = 7,      // a double, days
    Text = 8,
    Dispatch = 9,
    Error = 10,
    Bool = 11,  // automation boolean: 0 false, -1 true
    Variant = 12,
    Unknown = 13,
    Decimal = 14,
    Int8 = 16,
    UInt8 = 17,
    UInt16 = 18,
    UInt32 = 19,
    Int64 = 20,
    UInt64 = 21,
    Int = 22,
    UInt = 23,
};

// The only objects a value holds are font objects.
using ObjectRef = platform::RefPtr<platform::FontObject>;

struct Variant {
    Variant() = default;
    explicit Variant(TypeCode type, uint64_t bits = 0) : type(type), bits(bits) {}
    Variant(TypeCode type, std::u16string text) : type(type), text(std::move(text)) {}
    Variant(TypeCode type, ObjectRef object) : type(type), object(std::move(object)) {}

    TypeCode type = TypeCode::Empty;
    // Fixed-size values: their little-endian bytes, zero-extended; a Decimal
    // keeps the bits of a double, which is as much precision as conversion uses.
    uint64_t bits = 0;
    std::u16string text;  // Text
    ObjectRef object;     // Dispatch, Unknown; null for the empty object

    static Variant Int32(int32_t value) { return Variant(TypeCode::Int32, static_cast<uint32_t>(value)); }
    static Variant UInt32(uint32_t value) { return Variant(TypeCode::UInt32, value); }
    static Variant Bool(int16_t value) { return Variant(TypeCode::Bool, static_cast<uint16_t>(value)); }
    static Variant Double(double value);
    static Variant Object(ObjectRef object) { return Variant(TypeCode::Dispatch, std::move(object)); }

    int32_t AsInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    uint32_t AsUInt32() const { return static_cast<uint32_t>(bits); }
    int16_t AsBool() const { return static_cast<int16_t>(static_cast<uint16_t>(bits)); }
};

// `value` converted to `target` as automation converts arguments: integers
// copy or overflow; reals and currency round half to even or overflow; numbers
// give booleans 0 false, else -1; booleans give numbers as their signed value;
// text parses as a number (and as "True"/"False" for a boolean); an empty value
// is 0; objects convert only to objects. kTypeMismatch, kOverflow or kBadType
// (a target this system has no conversion to) on failure, `out` then untouched.
[[nodiscard]] Status ChangeType(const Variant& value, TypeCode target, Variant* out);

}  // namespace spectrel2::automation
