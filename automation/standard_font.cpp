/*
 * Converts a font description to its compact byte form and back, translating the face name between
 * UTF-8 in memory and one byte per character in the form. Sizing and writing share EncodedName, so
 * they accept the same names and agree on the length. Writing assembles the form in memory and
 * passes it on with one write. Reading takes the fields in the same order into a local
 * description, which replaces the caller's once everything has been read.
 */
#include "automation/standard_font.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace spectrel2::automation {

namespace {

constexpr uint8_t kFormVersion = 1;
constexpr uint8_t kItalic = 0x02;
constexpr uint8_t kUnderline = 0x04;
constexpr uint8_t kStrikethrough = 0x08;
// Version, character set, flags, weight, size and name length.
constexpr uint32_t kFixedBytes = 1 + 2 + 1 + 2 + 4 + 1;

// Code page 1252 from 0x80 to 0x9F; elsewhere a byte is its own code point.
// Its five unassigned bytes stand for the code points of the same value, as
// the Windows conversion treats them.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr uint8_t kFirstHighControl = 0x80;

// 0x80 gives 0x20AC from the table, while 0xE9 lies outside it and stays 0xE9.
char32_t FromCodePage(uint8_t byte) {
    if (byte >= kFirstHighControl && byte < kFirstHighControl + kHighControls.size())
        return kHighControls[byte - kFirstHighControl];
    return byte;
}

std::optional<uint8_t> ToCodePage(char32_t c) {
    // The table is searched first because an entry that stands for itself, such as 0x81, would be
    // refused by the range test below. U+20AC is found at index 0 and gives 0x80; U+0080 is in
    // neither the table nor the ranges and gives none.
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<uint8_t>(kFirstHighControl + i);
    if (c < kFirstHighControl || (c >= kFirstHighControl + kHighControls.size() && c <= 0xFF))
        return static_cast<uint8_t>(c);
    return std::nullopt;
}

// Three bytes are enough for what FromCodePage returns, whose largest value is 0x2122. 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The code points of UTF-8 text; none when it is not well formed.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The leading bits of the first byte give the sequence length. A continuation byte in this
        // place, such as 0x80, matches no pattern and gives 0.
        const int length = lead < 0x80 ? 1 : lead >> 5 == 0x06 ? 2 : lead >> 4 == 0x0E ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. A single byte is taken as it is, since the shifted mask would cut off its
        // bit 6.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if (next >> 6 != 0x02) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        out.push_back(c);
        i += size_t(length);
    }
    return out;
}

std::optional<std::vector<uint8_t>> EncodedName(const std::string& face) {
    const auto codePoints = DecodeUtf8(face);
    // Code points are counted, not UTF-8 bytes, because each one becomes a single byte of the
    // form: 31 times U+00E9 takes 62 bytes in UTF-8 and still fits.
    if (!codePoints || codePoints->size() > kMaxStandardFontName) return std::nullopt;
    std::vector<uint8_t> name;
    for (const char32_t c : *codePoints) {
        const auto byte = ToCodePage(c);
        // One character without a code page byte fails the whole name; no substitute is written
        // for it.
        if (!byte) return std::nullopt;
        name.push_back(*byte);
    }
    return name;
}

}  // namespace

std::optional<uint32_t> StandardFontSize(const platform::FontObjectDescription& font) {
    const auto name = EncodedName(font.face);
    if (!name) return std::nullopt;
    return kFixedBytes + static_cast<uint32_t>(name->size());
}

// The casts keep the low bits of each field, so a negative character set or weight is stored as
// its 16-bit pattern. The name length fits its single byte because EncodedName stops at 31.
Status WriteStandardFont(ByteSink& sink, const platform::FontObjectDescription& font) {
    const auto name = EncodedName(font.face);
    if (!name) return platform::kFailure;
    const uint8_t flags = (font.italic ? kItalic : 0) | (font.underline ? kUnderline : 0) |
                          (font.strikethrough ? kStrikethrough : 0);
    // Memory takes every write: the form goes to the sink in one piece.
    MemorySink form;
    (void)WriteLittleEndian(form, 1, kFormVersion);
    (void)WriteLittleEndian(form, 2, static_cast<uint16_t>(font.charset));
    (void)WriteLittleEndian(form, 1, flags);
    (void)WriteLittleEndian(form, 2, static_cast<uint16_t>(font.weight));
    (void)WriteLittleEndian(form, 4, static_cast<uint32_t>(font.size));
    (void)WriteLittleEndian(form, 1, name->size());
    (void)form.Write(std::as_bytes(std::span(*name)));
    return sink.Write(form.Bytes());
}

Status ReadStandardFont(ByteSource& source, platform::FontObjectDescription* font) {
    uint64_t version = 0, charset = 0, flags = 0, weight = 0, size = 0, nameLength = 0;
    // Each pair is a width in bytes and the variable it fills. The order is that of the stream and
    // must match WriteStandardFont.
    for (auto [bytes, field] : {std::pair{1, &version}, {2, &charset}, {1, &flags}, {2, &weight}, {4, &size},
                                {1, &nameLength}}) {
        const Status status = ReadLittleEndian(source, bytes, field);
        if (status != platform::kOk) return status;
        // The address tells which field has just been read, so another version is refused before
        // its remaining bytes are interpreted as fields.
        if (field == &version && version != kFormVersion) return platform::kFailure;
    }
    // Must come before the read below: the length byte can claim up to 255, and the array holds
    // 31.
    if (nameLength > kMaxStandardFontName) return platform::kFailure;
    std::array<std::byte, kMaxStandardFontName> name{};
    // Takes the full stated length even if a zero byte ends the name sooner, which leaves the
    // source at the end of the form.
    const Status status = source.Read(std::span(name).first(nameLength));
    if (status != platform::kOk) return status;

    platform::FontObjectDescription read;
    for (size_t i = 0; i < nameLength && name[i] != std::byte{0}; ++i)
        AppendUtf8(read.face, FromCodePage(std::to_integer<uint8_t>(name[i])));
    // The cast through 16 bits restores the sign: 0xFFFF becomes -1.
    read.charset = static_cast<int16_t>(charset);
    read.weight = static_cast<int16_t>(weight);
    // The upper half of the size comes back as zero; 12 points, stored as 120000, return
    // unchanged.
    read.size = static_cast<int64_t>(size);
    read.italic = (flags & kItalic) != 0;
    read.underline = (flags & kUnderline) != 0;
    read.strikethrough = (flags & kStrikethrough) != 0;
    *font = std::move(read);
    return platform::kOk;
}

}  // namespace spectrel2::automation
