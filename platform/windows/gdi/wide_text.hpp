/*
 * Converts between UTF-8 and UTF-16 in two passes: the first asks the system for the length, the
 * second fills a string of exactly that size.
 */
#pragma once

// Text is UTF-8 inside, UTF-16 at the system's interfaces.

#include "platform/windows/gdi/windows_api.hpp"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace spectrel2::platform::gdi {

// The system takes lengths as int, where a larger value could wrap to -1 and mean null-terminated;
// text beyond INT_MAX units is left out.
inline int ClampedLength(std::size_t length) { return static_cast<int>(std::min<std::size_t>(length, INT_MAX)); }

inline std::wstring Widened(std::string_view text) {
    // Empty text makes this return 0 and so gives an empty string; a two-byte "é" gives length 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), ClampedLength(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), ClampedLength(text.size()), wide.data(), length);
    return wide;
}

inline std::string Narrowed(std::wstring_view text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), ClampedLength(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), ClampedLength(text.size()), narrow.data(), length, nullptr,
                            nullptr);
    }
    return narrow;
}

}  // namespace spectrel2::platform::gdi
