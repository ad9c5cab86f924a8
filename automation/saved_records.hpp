#pragma once

// The records of a saved property set. A value record is its 2-byte type code
// followed by the value; how many bytes the value takes follows from the type
// code alone:
//   16, 17               1 byte
//   2, 11, 18            2 bytes
//   3, 4, 10, 19, 22, 23 4 bytes
//   5, 6, 7, 20, 21      8 bytes
//   9, 13                object data: a 16-byte class identifier, then the
//                        object's own saved data; 16 zero bytes for no object
//   any other code       text: a 4-byte byte count, then that many bytes of
//                        UTF-16 text with its 2-byte terminator (0: no text),
//                        converted back to the recorded type on reading
// A saved set is outside input: an object record may create only the standard
// font; any other class fails the record before anything is created or read.

#include <cstdint>

#include "automation/byte_stream.hpp"
#include "automation/standard_font.hpp"
#include "automation/variant.hpp"

namespace spectrel2::automation {

// An object record naming a class that a saved set may not create.
constexpr Status kClassRefused = static_cast<Status>(0x80040111u);

enum class ValueLayout : uint8_t { Fixed, Object, Text };
struct RecordShape {
    ValueLayout layout;
    int bytes;  // Fixed only
};
[[nodiscard]] RecordShape ShapeOf(TypeCode type);

// How a platform's font objects save and load themselves inside a record.
class ObjectPersistence {
public:
    virtual ~ObjectPersistence() = default;
    // Writes the class identifier of `font`, then its saved data.
    [[nodiscard]] virtual Status Save(ByteSink& sink, const platform::FontObject& font) = 0;
    // The bytes Save would write, class identifier included.
    [[nodiscard]] virtual Status SavedSize(const platform::FontObject& font, uint64_t* bytes) = 0;
    // A new standard font object, loaded from its saved data.
    [[nodiscard]] virtual Status LoadStandardFont(ByteSource& source, ObjectRef* font) = 0;
};

// Our own font objects: the standard font's class identifier and saved form.
class FontFormPersistence final : public ObjectPersistence {
public:
    Status Save(ByteSink& sink, const platform::FontObject& font) override;
    Status SavedSize(const platform::FontObject& font, uint64_t* bytes) override;
    Status LoadStandardFont(ByteSource& source, ObjectRef* font) override;
};

// One record. A failed read returns the stream's or the conversion's status,
// kClassRefused for a foreign class, kFailure for malformed text (an odd byte
// count); `value` is then untouched. Text is read as it arrives, so a byte
// count beyond the stream's end allocates no more than the stream holds.
[[nodiscard]] Status ReadRecord(ByteSource& source, ObjectPersistence& objects, Variant* value);
// kBadType for a value this system cannot write (text-layout types but Text
// and Empty); otherwise the first failing write's status.
[[nodiscard]] Status WriteRecord(ByteSink& sink, ObjectPersistence& objects, const Variant& value);
// The bytes WriteRecord would write.
[[nodiscard]] Status RecordSize(ObjectPersistence& objects, const Variant& value, uint64_t* bytes);

}  // namespace spectrel2::automation
