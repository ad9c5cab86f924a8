/*
 * Reads, sizes and writes variants in their saved form: a two-byte type code, low byte first, then
 * a value whose layout ShapeOf derives from the code. A value is a fixed number of bytes, a text
 * with a byte count before it, or a class identifier followed by the object's data. RecordOf
 * builds a sample record for a code, and Read passes bytes through ReadRecord and reports status,
 * value and bytes consumed. Other tests go the opposite way with WriteRecord and RecordSize and
 * compare the results. Failed reads must leave the caller's variant as it was.
 */
#include "automation/saved_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

namespace spectrel2::automation {
namespace {

// Takes ints so that tables can mix numbers and characters without casts. Values are expected to
// be 0 to 255; a larger one would keep its low eight bits.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (const int v : values) bytes.push_back(std::byte(v));
    return bytes;
}

// Takes the first part by value and appends to that copy, so shared constants can be passed and
// calls can be nested.
std::vector<std::byte> Concat(std::vector<std::byte> a, const std::vector<std::byte>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds neither a length nor a terminator; the caller supplies whatever the format needs around the
// characters.
std::vector<std::byte> Ascii(std::string_view text) {
    std::vector<std::byte> bytes;
    for (const char c : text) bytes.push_back(std::byte(c));
    return bytes;
}

const std::vector<std::byte> kFontClass = {std::as_bytes(std::span(kStandardFontClass)).begin(),
                                           std::as_bytes(std::span(kStandardFontClass)).end()};

// DejaVu Sans, 9 pt, bold, as the platform's standard font object saves it
// under Wine.
const std::vector<std::byte> kDejaVuForm =
    Concat(Bytes({0x01, 0x00, 0x00, 0x00, 0xbc, 0x02, 0x90, 0x5f, 0x01, 0x00, 0x0b}), Ascii("DejaVu Sans"));

// The record of a type code in the reading table, with a value of that shape.
std::vector<std::byte> RecordOf(uint16_t code) {
    // Splits the code with its low byte first, so 0x2003 becomes 03 20.
    std::vector<std::byte> record = Bytes({code & 0xFF, code >> 8});
    const RecordShape shape = ShapeOf(TypeCode{code});
    switch (shape.layout) {
        // The size comes from ShapeOf, the function under test, so the records are as good as its
        // table, which ReadingTableSizesEveryTypeCode checks on its own.
        case ValueLayout::Fixed: record.insert(record.end(), size_t(shape.bytes), std::byte{0x01}); break;
        case ValueLayout::Object: record = Concat(record, Concat(kFontClass, kDejaVuForm)); break;
        // "7" and its terminator.
        case ValueLayout::Text: record = Concat(record, Bytes({4, 0, 0, 0, '7', 0, 0, 0})); break;
    }
    return record;
}

struct Outcome {
    Status status;
    Variant value;
    size_t consumed;
};

Outcome Read(const std::vector<std::byte>& bytes) {
    MemorySource source(bytes);
    FontFormPersistence fonts;
    // The -7 is a marker: if it is still there after a failure, ReadRecord did not touch the
    // result.
    Outcome outcome{platform::kOk, Variant::Int32(-7), 0};
    outcome.status = ReadRecord(source, fonts, &outcome.value);
    // What the source no longer holds has been consumed, which lets tests detect a record read too
    // short or too far.
    outcome.consumed = bytes.size() - source.Remaining();
    return outcome;
}

TEST(SavedRecords, ReadingTableSizesEveryTypeCode) {
    const struct {
        std::initializer_list<uint16_t> codes;
        ValueLayout layout;
        int bytes;
    } table[] = {
        {{16, 17}, ValueLayout::Fixed, 1},
        {{2, 11, 18}, ValueLayout::Fixed, 2},
        {{3, 4, 10, 19, 22, 23}, ValueLayout::Fixed, 4},
        {{5, 6, 7, 20, 21}, ValueLayout::Fixed, 8},
        {{9, 13}, ValueLayout::Object, 0},
    };
    // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would not end. Codes missing from the table are expected to be text, unknown ones
    // included.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        ValueLayout layout = ValueLayout::Text;
        int bytes = 0;
        for (const auto& row : table)
            for (const uint16_t c : row.codes)
                if (c == code) layout = row.layout, bytes = row.bytes;
        const RecordShape shape = ShapeOf(TypeCode(code));
        ASSERT_EQ(shape.layout, layout) << code;
        // Sizes are compared for fixed values alone, since the 0 in the object row is a filler.
        if (layout == ValueLayout::Fixed) {
            ASSERT_EQ(shape.bytes, bytes) << code;
        }
    }
}

TEST(SavedRecords, EveryTypeCodeReadsItsWholeRecordOrFailsCleanly) {
    // Text converts back to the recorded type: "7" makes a number of every
    // numeric type, text stays text, and the other codes fail the record.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const std::vector<std::byte> record = RecordOf(uint16_t(code));
        const Outcome outcome = Read(record);
        const RecordShape shape = ShapeOf(TypeCode(code));
        // The codes that are laid out as text and can still take the sample 7: the empty type,
        // text itself and decimal.
        const bool textConverts = code == 0 || code == 8 || code == 14;
        if (shape.layout == ValueLayout::Text && !textConverts) {
            ASSERT_NE(outcome.status, platform::kOk) << code;
            ASSERT_EQ(outcome.value.AsInt32(), -7) << code;
            continue;
        }
        ASSERT_EQ(outcome.status, platform::kOk) << code;
        // A successful read must end exactly at the end of its record, or the next record in a
        // stream would start at the wrong byte.
        ASSERT_EQ(outcome.consumed, record.size()) << code;
        ASSERT_EQ(outcome.value.type, TypeCode(code)) << code;
    }
}

TEST(SavedRecords, ValuesReadAsRecorded) {
    // Values are stored low byte first: 0f 00 00 80 reads as 0x8000000F, and with the top bit set
    // it must still come out as unsigned.
    EXPECT_EQ(Read(Bytes({0x13, 0, 0x0f, 0, 0, 0x80})).value.AsUInt32(), 0x8000000Fu);
    EXPECT_EQ(Read(Bytes({0x0b, 0, 0xff, 0xff})).value.AsBool(), -1);
    // A stored 1 stays 1 and is not turned into the usual -1 for true.
    EXPECT_EQ(Read(Bytes({0x0b, 0, 0x01, 0x00})).value.AsBool(), 1);
    EXPECT_EQ(Read(Bytes({0x03, 0, 0xe8, 0x03, 0, 0})).value.AsInt32(), 1000);
    // UTF-16 text up to its terminator, as text (8) and converted back to a decimal (14).
    const Outcome text = Read(Bytes({0x08, 0, 8, 0, 0, 0, 'A', 0, 0xE9, 0, 0x3A, 0xD8, 0, 0}));
    // The count of 8 bytes covers four units, the last being the terminator, which is dropped. The
    // lone surrogate 0xD83A is kept as it is, not rejected or replaced.
    EXPECT_EQ(text.value.text, u"A\u00E9\xD83A");
    const Outcome decimal = Read(Bytes({14, 0, 10, 0, 0, 0, '1', 0, '0', 0, '0', 0, '0', 0, 0, 0}));
    EXPECT_EQ(decimal.value.type, TypeCode::Decimal);
    // A decimal is held as the bits of a double. Its count of 10 covers the four digits and the
    // terminator, two bytes apiece.
    EXPECT_EQ(decimal.value.bits, std::bit_cast<uint64_t>(1000.0));
    // No text: a count of 0.
    const Outcome empty = Read(Bytes({0x08, 0, 0, 0, 0, 0}));
    EXPECT_EQ(empty.status, platform::kOk);
    EXPECT_EQ(empty.value.text, u"");
}

TEST(SavedRecords, ObjectRecords) {
    const Outcome font = Read(Concat(Bytes({9, 0}), Concat(kFontClass, kDejaVuForm)));
    ASSERT_EQ(font.status, platform::kOk);
    ASSERT_TRUE(font.value.object);
    // The size is in ten-thousandths of a point, so 9 pt is 90000.
    EXPECT_EQ(font.value.object->Description(),
              (platform::FontObjectDescription{"DejaVu Sans", 90000, 700, 0, false, false, false}));

    // Sixteen zero bytes: the empty object, and nothing more is read.
    const std::vector<std::byte> none = Concat(Bytes({9, 0}), std::vector<std::byte>(16));
    // The extra byte 0xAA would be consumed if the reader looked for object data after the empty
    // identifier. Only 2 + 16 = 18 bytes may go.
    const Outcome empty = Read(Concat(none, Bytes({0xAA})));
    EXPECT_EQ(empty.status, platform::kOk);
    EXPECT_EQ(empty.value.type, TypeCode::Dispatch);
    EXPECT_EQ(empty.value.object, nullptr);
    EXPECT_EQ(empty.consumed, none.size());

    // Any other class: refused at its identifier, its data never read.
    std::vector<std::byte> foreign = kFontClass;
    // Flips one bit in the last of the sixteen bytes, so the whole identifier has to be compared
    // for the record to be refused.
    foreign[15] ^= std::byte{1};
    const std::vector<std::byte> foreignRecord = Concat(Bytes({9, 0}), foreign);
    // Valid font data follow the identifier, so the consumed count shows that the reader stopped
    // by choice and not for lack of bytes.
    const Outcome refused = Read(Concat(foreignRecord, kDejaVuForm));
    EXPECT_EQ(refused.status, kClassRefused);
    EXPECT_EQ(refused.consumed, foreignRecord.size());
    EXPECT_EQ(refused.value.AsInt32(), -7);
}

TEST(SavedRecords, HostileRecordsFailWithoutOverReading) {
    // The odd count of 3 cannot hold whole two-byte units. The name of 32 comes with all its
    // bytes, so it must fail on the length limit of 31 and not on missing data, whereas the name
    // of 255 has no bytes behind it.
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
    } cases[] = {
        {"huge text count", Bytes({8, 0, 0xfe, 0xff, 0xff, 0xff, 'a', 0})},
        {"odd text count", Bytes({8, 0, 3, 0, 0, 0, 'a', 0, 0})},
        {"font name of 32", Concat(Bytes({9, 0}), Concat(kFontClass, Concat(Bytes({1, 0, 0, 0, 0x90, 1, 0, 0, 1, 0, 32}),
                                                                              std::vector<std::byte>(32, std::byte{'a'}))))},
        {"font name of 255", Concat(Bytes({9, 0}), Concat(kFontClass, Bytes({1, 0, 0, 0, 0x90, 1, 0, 0, 1, 0, 255})))},
        {"font version 2", Concat(Bytes({9, 0}), Concat(kFontClass, Bytes({2, 0, 0, 0, 0x90, 1, 0, 0, 1, 0, 0})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Read(c.bytes);
        EXPECT_NE(outcome.status, platform::kOk);
        EXPECT_EQ(outcome.value.AsInt32(), -7);
    }
}

// Serves a few bytes and notes the largest read asked of it.
class ShortStream final : public ByteSource {
public:
    explicit ShortStream(std::vector<std::byte> bytes) : bytes_(std::move(bytes)), source_(bytes_) {}
    Status Read(std::span<std::byte> into) override {
        // Notes the size before passing the request on, so a read that then fails is counted too.
        largestRead = std::max(largestRead, into.size());
        return source_.Read(into);
    }
    size_t largestRead = 0;

private:
    // Must stay declared before source_, which is constructed from it; members are initialised in
    // order of declaration.
    std::vector<std::byte> bytes_;
    MemorySource source_;
};

TEST(SavedRecords, AHugeTextCountAsksForTextPieceByPiece) {
    // Claims 4,294,967,294 bytes of text but supplies 10,000. At no more than 4096 bytes a read,
    // the reader needs at least three requests before it meets the end.
    ShortStream stream(Concat(Bytes({8, 0, 0xfe, 0xff, 0xff, 0xff}), std::vector<std::byte>(10000, std::byte{'a'})));
    FontFormPersistence fonts;
    Variant value;
    EXPECT_EQ(ReadRecord(stream, fonts, &value), kReadFault);
    EXPECT_LE(stream.largestRead, 4096u) << "a claimed 4 GiB is never asked for, nor allocated, at once";
}

TEST(SavedRecords, EveryTruncationFails) {
    // Covers the three layouts and the four fixed sizes: 16 has one byte, 11 two, 3 four and 20
    // eight, while 8 is text and 9 an object.
    for (const uint16_t code : {3, 8, 9, 11, 16, 20}) {
        const std::vector<std::byte> record = RecordOf(code);
        // Stops one byte short of the full record. For code 16, three bytes long, the cuts are 0,
        // 1 and 2, so empty input and half a type code are tried as well.
        for (size_t cut = 0; cut < record.size(); ++cut) {
            const Outcome outcome = Read({record.begin(), record.begin() + std::ptrdiff_t(cut)});
            ASSERT_NE(outcome.status, platform::kOk) << code << " cut at " << cut;
            ASSERT_EQ(outcome.value.AsInt32(), -7);
        }
    }
}

TEST(SavedRecords, WriteAndSizeRoundTrip) {
    FontFormPersistence fonts;
    const Variant values[] = {
        Variant::UInt32(0x0040FF40),
        Variant::Int32(-3),
        Variant::Bool(1),
        Variant(TypeCode::Text, u"\u00E9t\u00E9"),
        Variant(TypeCode::Text),
        Variant{},
        Variant::Object(platform::CreateFontObject({"Caf\u00e9 Sans", 67500, 400, 0, true, false, true})),
        Variant::Object(nullptr),
        Variant::Double(-0.5),
    };
    for (const Variant& value : values) {
        MemorySink sink;
        ASSERT_EQ(WriteRecord(sink, fonts, value), platform::kOk);
        uint64_t size = 0;
        ASSERT_EQ(RecordSize(fonts, value, &size), platform::kOk);
        // RecordSize has to count the type code along with the value, and has to agree with
        // WriteRecord for callers that reserve space beforehand.
        EXPECT_EQ(size, sink.Bytes().size());
        const Outcome back = Read(sink.Bytes());
        ASSERT_EQ(back.status, platform::kOk);
        EXPECT_EQ(back.consumed, sink.Bytes().size());
        EXPECT_EQ(back.value.type, value.type);
        // Compares raw bits, so a double must return exactly and not just nearly.
        EXPECT_EQ(back.value.bits, value.bits);
        EXPECT_EQ(back.value.text, value.text);
        // Reading builds a new font object, so presence and description are compared instead of
        // identity.
        EXPECT_EQ(bool(back.value.object), bool(value.object));
        if (value.object) {
            EXPECT_EQ(back.value.object->Description(), value.object->Description());
        }
    }
}

TEST(SavedRecords, WritesTheStandardFontForm) {
    FontFormPersistence fonts;
    MemorySink sink;
    const auto font = platform::CreateFontObject({"DejaVu Sans", 90000, 700, 0, false, false, false});
    ASSERT_EQ(WriteRecord(sink, fonts, Variant::Object(font)), platform::kOk);
    // Holds the writer to the same bytes that ObjectRecords reads. A round trip alone would miss a
    // mistake made equally in both directions.
    EXPECT_EQ(sink.Bytes(), Concat(Bytes({9, 0}), Concat(kFontClass, kDejaVuForm)));
}

TEST(SavedRecords, FontNamesOutsideTheFormAreNotWritten) {
    FontFormPersistence fonts;
    // The first name is one character over the limit, the second uses characters that the form
    // cannot hold, and the third is not valid UTF-8.
    for (const char* face : {"A name of thirty-two characters!", "\xe4\xb8\xad\xe6\x96\x87", "bad \xff utf-8"}) {
        SCOPED_TRACE(face);
        MemorySink sink;
        const Variant value = Variant::Object(platform::CreateFontObject({face, 90000}));
        EXPECT_EQ(WriteRecord(sink, fonts, value), platform::kFailure);
        // The type code goes out before the object is tried and is not taken back, so after a
        // failure the sink ends in a partial record.
        EXPECT_EQ(sink.Bytes().size(), 2u) << "only the type code";
        uint64_t size = 0;
        EXPECT_EQ(RecordSize(fonts, value, &size), platform::kFailure);
    }
    MemorySink sink;
    // Exactly 31 characters, the longest name that must survive writing and reading.
    const char* longest = "A name of thirty-one characters";
    ASSERT_EQ(WriteRecord(sink, fonts, Variant::Object(platform::CreateFontObject({longest, 90000}))), platform::kOk);
    EXPECT_EQ(Read(sink.Bytes()).value.object->Description().face, longest);
}

}  // namespace
}  // namespace spectrel2::automation
