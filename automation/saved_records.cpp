/*
 * Turns a Variant into a byte record and back, and computes a record's length without writing it.
 * ShapeOf decides from the type code how the value is laid out, and reading, writing and sizing
 * all branch on its answer, so the width of a type is set in one place. Object values go through
 * the ObjectPersistence that the caller passes; FontFormPersistence implements it by putting a
 * class identifier in front of the standard font form. A step that fails hands its status straight
 * to the caller.
 */
#include "automation/saved_records.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace spectrel2::automation {

namespace {

constexpr int kTypeCodeBytes = 2;
constexpr int kTextCountBytes = 4;
constexpr size_t kCodeUnitBytes = 2;
// Text arrives in pieces of this size, so what a record's byte count claims
// is never allocated ahead of the bytes themselves.
constexpr size_t kTextPiece = 4096;

// The count covers bytes, terminator included: "Hi" arrives with a count of 6 and yields two
// units. `text` is replaced at the very end, so a failed read leaves it alone.
Status ReadText(ByteSource& source, std::u16string* text) {
    uint64_t count = 0;
    Status status = ReadLittleEndian(source, kTextCountBytes, &count);
    if (status != platform::kOk) return status;
    if (count % kCodeUnitBytes != 0) return platform::kFailure;
    std::vector<std::byte> bytes;
    // A count of 10000 is read as 4096, 4096 and 1808 bytes. A failed read returns before the next
    // piece is allocated.
    while (bytes.size() < count) {
        const size_t piece = std::min<uint64_t>(kTextPiece, count - bytes.size());
        const size_t start = bytes.size();
        bytes.resize(start + piece);
        status = source.Read(std::span(bytes).subspan(start));
        if (status != platform::kOk) return status;
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += kCodeUnitBytes) {
        // Puts the low byte first whatever the host's byte order: 0xAC 0x20 becomes 0x20AC.
        const auto unit = static_cast<char16_t>(std::to_integer<uint16_t>(bytes[i]) |
                                                std::to_integer<uint16_t>(bytes[i + 1]) << 8);
        // The terminator ends the text; a text without one is taken whole.
        if (unit == 0) break;
        units.push_back(unit);
    }
    *text = std::move(units);
    return platform::kOk;
}

Status WriteText(ByteSink& sink, const std::u16string& text) {
    // Empty text is a bare zero count without a terminator; RecordSize counts it the same way.
    if (text.empty()) return WriteLittleEndian(sink, kTextCountBytes, 0);
    std::vector<std::byte> bytes;
    bytes.reserve((text.size() + 1) * kCodeUnitBytes);
    for (const char16_t unit : text) {
        bytes.push_back(std::byte(unit & 0xFF));
        bytes.push_back(std::byte(unit >> 8));
    }
    // Added before the count is taken from bytes.size(), so that the count includes the
    // terminator.
    bytes.insert(bytes.end(), kCodeUnitBytes, std::byte{0});
    const Status status = WriteLittleEndian(sink, kTextCountBytes, bytes.size());
    if (status != platform::kOk) return status;
    return sink.Write(bytes);
}

Status ReadObject(ByteSource& source, ObjectPersistence& objects, TypeCode type, Variant* value) {
    ClassId classId{};
    const Status status = source.Read(std::as_writable_bytes(std::span(classId)));
    if (status != platform::kOk) return status;
    // The recorded type is kept even when no object follows: a null Dispatch reads back as
    // Dispatch, not as Empty.
    Variant object(type);
    if (classId == kNoClass) {
        *value = std::move(object);
        return platform::kOk;
    }
    // Checked before anything is created: the data of a foreign class cannot
    // be skipped, and is never read as further records.
    if (classId != kStandardFontClass) return kClassRefused;
    const Status loaded = objects.LoadStandardFont(source, &object.object);
    if (loaded != platform::kOk) return loaded;
    *value = std::move(object);
    return platform::kOk;
}

}  // namespace

RecordShape ShapeOf(TypeCode type) {
    switch (type) {
        case TypeCode::Int8:
        case TypeCode::UInt8: return {ValueLayout::Fixed, 1};
        case TypeCode::Int16:
        case TypeCode::Bool:
        case TypeCode::UInt16: return {ValueLayout::Fixed, 2};
        case TypeCode::Int32:
        case TypeCode::Float:
        case TypeCode::Error:
        case TypeCode::UInt32:
        case TypeCode::Int:
        case TypeCode::UInt: return {ValueLayout::Fixed, 4};
        case TypeCode::Double:
        case TypeCode::Currency:
        case TypeCode::Date:
        case TypeCode::Int64:
        case TypeCode::UInt64: return {ValueLayout::Fixed, 8};
        case TypeCode::Dispatch:
        case TypeCode::Unknown: return {ValueLayout::Object, 0};
        // Codes without a case above land here, even ones that TypeCode does not name. ReadRecord
        // then consumes their text and leaves it to ChangeType to accept or refuse the type.
        default: return {ValueLayout::Text, 0};
    }
}

Status FontFormPersistence::Save(ByteSink& sink, const platform::FontObject& font) {
    // Settled before the class identifier goes out, so a font whose name does not fit the form
    // fails without a byte written.
    if (!StandardFontSize(font.Description())) return platform::kFailure;
    const Status status = sink.Write(std::as_bytes(std::span(kStandardFontClass)));
    if (status != platform::kOk) return status;
    return WriteStandardFont(sink, font.Description());
}

// "Arial" gives 16 + 11 + 5 = 32 bytes: the class identifier, the fixed fields and the name.
Status FontFormPersistence::SavedSize(const platform::FontObject& font, uint64_t* bytes) {
    const auto size = StandardFontSize(font.Description());
    if (!size) return platform::kFailure;
    *bytes = kStandardFontClass.size() + *size;
    return platform::kOk;
}

// Expects the source just past the class identifier, which ReadObject has already consumed.
Status FontFormPersistence::LoadStandardFont(ByteSource& source, ObjectRef* font) {
    platform::FontObjectDescription description;
    const Status status = ReadStandardFont(source, &description);
    if (status != platform::kOk) return status;
    *font = platform::CreateFontObject(std::move(description));
    return platform::kOk;
}

Status ReadRecord(ByteSource& source, ObjectPersistence& objects, Variant* value) {
    uint64_t code = 0;
    Status status = ReadLittleEndian(source, kTypeCodeBytes, &code);
    if (status != platform::kOk) return status;
    const auto type = static_cast<TypeCode>(code);
    const RecordShape shape = ShapeOf(type);
    switch (shape.layout) {
        case ValueLayout::Fixed: {
            Variant fixed(type);
            // No sign is applied here; NumberOf extends it from the type's width when the value is
            // converted.
            status = ReadLittleEndian(source, shape.bytes, &fixed.bits);
            if (status == platform::kOk) *value = std::move(fixed);
            return status;
        }
        case ValueLayout::Object: return ReadObject(source, objects, type, value);
        case ValueLayout::Text: {
            Variant text(TypeCode::Text);
            status = ReadText(source, &text.text);
            if (status != platform::kOk) return status;
            // Text is copied, Empty drops the text and a Decimal is parsed from its digits, while
            // Null fails with kTypeMismatch. The record's bytes are consumed by then, whatever the
            // outcome.
            return ChangeType(text, type, value);
        }
    }
    return platform::kFailure;
}

Status WriteRecord(ByteSink& sink, ObjectPersistence& objects, const Variant& value) {
    const RecordShape shape = ShapeOf(value.type);
    // Tested before the type code goes out, so nothing of a refused value reaches the sink. A
    // Decimal is refused here although ReadRecord can read one.
    if (shape.layout == ValueLayout::Text && value.type != TypeCode::Text && value.type != TypeCode::Empty)
        return kBadType;
    Status status = WriteLittleEndian(sink, kTypeCodeBytes, static_cast<uint16_t>(value.type));
    if (status != platform::kOk) return status;
    switch (shape.layout) {
        case ValueLayout::Fixed: return WriteLittleEndian(sink, shape.bytes, value.bits);
        case ValueLayout::Text: return WriteText(sink, value.text);
        case ValueLayout::Object:
            // The zero identifier is the whole value of a null object, and `objects` is not asked.
            if (!value.object) return sink.Write(std::as_bytes(std::span(kNoClass)));
            return objects.Save(sink, *value.object);
    }
    return platform::kFailure;
}

// Mirrors WriteRecord branch by branch, so a change to one layout belongs in both. The text "AB"
// gives 2 + 4 + 6 = 12 bytes, an Int32 2 + 4 = 6 and a null object 2 + 16 = 18.
Status RecordSize(ObjectPersistence& objects, const Variant& value, uint64_t* bytes) {
    const RecordShape shape = ShapeOf(value.type);
    uint64_t size = kTypeCodeBytes;
    switch (shape.layout) {
        case ValueLayout::Fixed: size += uint64_t(shape.bytes); break;
        case ValueLayout::Text:
            if (value.type != TypeCode::Text && value.type != TypeCode::Empty) return kBadType;
            size += kTextCountBytes + (value.text.empty() ? 0 : (value.text.size() + 1) * kCodeUnitBytes);
            break;
        case ValueLayout::Object: {
            uint64_t objectSize = kNoClass.size();
            if (value.object) {
                const Status status = objects.SavedSize(*value.object, &objectSize);
                if (status != platform::kOk) return status;
            }
            size += objectSize;
            break;
        }
    }
    *bytes = size;
    return platform::kOk;
}

}  // namespace spectrel2::automation
