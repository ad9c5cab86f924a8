#pragma once

// Text at the component boundary: the portable code speaks UTF-8, the
// platform's interfaces UTF-16.

#include <string>
#include <string_view>

namespace spectrel2::windows {

std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

}  // namespace spectrel2::windows
