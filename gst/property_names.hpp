#pragma once

// How the control's automation names read in GStreamer's idiom, made from the
// names themselves so that every property and member is named alike.

#include <string>
#include <string_view>
#include <vector>

#include "spectrel2/properties.hpp"

namespace spectrel2::gst {

// Words of a mixed-case name, lower-cased and joined by '-':
// "BackColor" → "back-color", "WindowFFTType" → "window-fft-type".
std::string AttributeName(std::string_view automationName);

// The short names of an enumeration's members, as a pipeline description
// writes them: each member's last word ("vtFFTFire" → "fire") where those are
// unique within the enumeration, otherwise the whole name without the prefix
// the members share, in the same form ("FQ_44_KHZ" → "44-khz").
std::vector<std::string> MemberNicks(const Enumeration& enumeration);

}  // namespace spectrel2::gst
