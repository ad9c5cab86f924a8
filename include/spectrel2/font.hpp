#pragma once

// A font as hosts describe it: the scale font's description, and the one font
// description the control uses inside too.

#include <cstdint>
#include <string>

namespace spectrel2 {

struct ScaleFontInfo {
    std::string face;       // UTF-8
    int64_t size = 0;       // 1/10000 point
    int16_t weight = 400;
    int16_t charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const ScaleFontInfo&, const ScaleFontInfo&) = default;
};

}  // namespace spectrel2
