#pragma once

// Which font file a description is drawn with (Linux). Bitmap faces come from
// the X11 misc-fixed fonts of xfonts-base, opened by path, because the
// system's fontconfig setup rejects bitmap fonts; every other face is found
// with fontconfig.
//   System font: misc-fixed 7x14 bold (7x14B.pcf.gz), cell 7 x 14, ascent 12,
//     descent 2; "-00" measures 21 x 14.
//   "Small Fonts": the misc-fixed strike whose pixel size is nearest to the
//     height asked for (ties to the smaller), from 5x7 up to 12x24: 6x9 at
//     9 pixels (-9 or 9), cell 6 x 9; "-00" measures 18 x 9. Above 24 pixels
//     it turns to the scalable default face.
//   Any other face: fontconfig's best match for family, pixel size, weight and
//     slant ("sans-serif" when the face is empty).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/drawing.hpp"

namespace spectrel2::platform::fonts {

struct FaceChoice {
    std::string path;
    int32_t index = 0;       // face index within the file
    std::string family;      // the name Describe reports
    bool bitmap = false;     // a fixed strike: monochrome, no scaling
    bool emboldened = false; // bold asked for but the file is not bold
    bool slanted = false;    // italic asked for but the file is upright
};

// The height in pixels a description asks for: |height|, or the default size
// (10 points at pixelsPerInch) for 0.
int32_t RequestedPixels(const FontDescription& description, int32_t pixelsPerInch);

// The system font's file; empty when it is not installed.
std::optional<FaceChoice> SystemFace();

// The file for a description; empty when nothing matches (no fonts at all).
[[nodiscard]] std::optional<FaceChoice> ChooseFace(const FontDescription& description, int32_t pixelsPerInch);

}  // namespace spectrel2::platform::fonts
