#pragma once

// The property values every frame reads, with the defaults of a new control:
// the control keeps one set, the host changes it through the control's
// property accessors (control/property_table.hpp lists them).

#include <cstdint>

#include "platform/colour.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2 {

using platform::HostColour;

struct PropertySet {
    HostColour BackColor = 0x00000000;       // black
    HostColour BorderColor = 0x00000000;     // black, bSingle only
    HostColour GridColor = 0x00707070;       // grey 112
    HostColour ScaleColor = 0x8000000F;      // system colour 15, button face
    HostColour TextColor = 0x80000012;       // system colour 18, button text
    HostColour LineColorLeft = 0x0040FF40;   // red 64, green 255, blue 64
    HostColour LineColorRight = 0x0040FFFF;  // red 255, green 255, blue 64
    int32_t WindowArraySize = 1024;          // N: 64, 256, 1024, 4096 or 16384
    int32_t VisType = vtFFTNormal;           // any value is stored
    int32_t WindowFFTType = fftWindowNone;
    int32_t GridYMin = 0;                    // percent of the full range
    int32_t GridYMax = 100;
    int32_t BorderStyle = bNone;
    int32_t ArrayChannels = STEREO;
    int32_t ArrayFrequency = 44100;          // Hz
    // Automation booleans stored sign-extended: 0 off, any other value on.
    int32_t GridVisible = 1;
    int32_t ScaleXVisible = 1;
    int32_t ScaleYVisible = 1;
};

}  // namespace spectrel2
