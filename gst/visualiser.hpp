#pragma once

// spectrel2vis: the control as a GStreamer visualisation element. Audio in
// (S16LE, mono or stereo), the control's picture out (RGBx, BGRx, xRGB or
// RGB), one tick per 30 ms of stream time whatever the output frame rate,
// every property of the control as an object property, and a bus message
// with the signal under the pointer when the video sink reports a move.

#include <gst/gst.h>

namespace spectrel2::gst {

inline constexpr const char* kElementName = "spectrel2vis";
// The element message posted for a pointer move over the picture.
inline constexpr const char* kPointerMessage = "spectrel2vis-pointer";

GType VisualiserType();
// Registers the element with `plugin` (null: with the running process only).
bool RegisterVisualiser(GstPlugin* plugin);

}  // namespace spectrel2::gst
