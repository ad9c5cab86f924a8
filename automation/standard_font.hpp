#pragma once

// The standard font object's saved form, the object data of a font record in
// a saved property set, little-endian:
//   version 1 byte (1), character set 2, flags 1 (0x02 italic, 0x04 underline,
//   0x08 strikethrough), weight 2, size 4 (1/10000 point, the low half of the
//   64-bit size), name length 1 (at most 31), the name without terminator.
// The name is in code page 1252, the one the Windows build's fonts save with,
// so that a set moves between the platforms byte for byte.

#include <array>
#include <cstdint>
#include <optional>

#include "automation/byte_stream.hpp"
#include "platform/font_object.hpp"

namespace spectrel2::automation {

// A class identifier as a stream holds it.
using ClassId = std::array<uint8_t, 16>;

// {0BE35203-8F91-11CE-9DE3-00AA004BB851}
constexpr ClassId kStandardFontClass = {0x03, 0x52, 0xE3, 0x0B, 0x91, 0x8F, 0xCE, 0x11,
                                        0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51};
constexpr ClassId kNoClass = {};

// The longest name the form holds, in bytes.
constexpr size_t kMaxStandardFontName = 31;

// The bytes the form of `font` takes; none when its name does not fit the
// form (longer than 31 bytes in code page 1252, or with a character that code
// page lacks).
[[nodiscard]] std::optional<uint32_t> StandardFontSize(const platform::FontObjectDescription& font);
// kFailure, and nothing written, when the name does not fit the form.
[[nodiscard]] Status WriteStandardFont(ByteSink& sink, const platform::FontObjectDescription& font);
// Fails (kFailure) on another version or a name length beyond 31; a read
// failure returns its status. The name ends at its first zero byte, if any.
[[nodiscard]] Status ReadStandardFont(ByteSource& source, platform::FontObjectDescription* font);

}  // namespace spectrel2::automation
