#pragma once

// What the element's tests share: GStreamer started in the test process with
// the element registered, a harness around a launch line, a test signal, the
// frames the element sends (as packed RGB rows), and the frames a control of
// its own draws for the same blocks and ticks.

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spectrel2/control.hpp"

namespace spectrel2::gst::test {

// Starts GStreamer and registers spectrel2vis, once per process.
void StartGstreamer();

struct HarnessDeleter {
    void operator()(GstHarness* h) const { gst_harness_teardown(h); }
};
using Harness = std::unique_ptr<GstHarness, HarnessDeleter>;

// A harness around `launch` (e.g. "spectrel2vis vis-type=fire"), its
// output converted to packed RGB at `width` × `height` and one frame per tick
// unless `outputCaps` says otherwise, fed `rate` Hz of S16LE in `channels`.
Harness MakeHarness(const std::string& launch, int rate, int channels, int width, int height,
                    const std::string& layout = "RGB", const std::string& framerate = "100/3");
// The element named "vis" in the harness's launch line, or the element itself.
GstElement* Visualiser(GstHarness* h);

// Tones, a sweep and noise, the same for the same arguments.
std::vector<int16_t> TestSignal(int rate, int channels, int64_t frames, uint32_t seed = 1);
// Pushes `samples` (interleaved) in buffers of `chunkFrames` frames,
// timestamped from `start`; the flow return of the first push that fails.
GstFlowReturn PushAudio(GstHarness* h, const std::vector<int16_t>& samples, int rate, int channels, int64_t chunkFrames,
                        GstClockTime start = 0);
// Every frame the harness holds, as packed RGB rows with their times.
struct OutputFrame {
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    Frame frame;
};
std::vector<OutputFrame> PullFrames(GstHarness* h);

// The frames a control draws when it gets the block at every 30 ms of the
// signal (silence past its end) and a tick after each, one frame per tick,
// for every tick whose block starts inside the signal. `configure` sets the
// control up first.
std::vector<Frame> ControlFrames(const std::function<void(Control&)>& configure, const std::vector<int16_t>& samples,
                                 int rate, int channels, int width, int height);

// Whether two frames have the same size and pixels; the first differing
// pixel otherwise, for the failure message.
std::string FrameDifference(const Frame& expected, const Frame& actual);

}  // namespace spectrel2::gst::test
