/*
 * Drives the element and a bare control with the same audio and brings both results into one form.
 * MakeHarness builds the pipeline, PushAudio feeds it and PullFrames collects packed RGB;
 * ControlFrames does the same work directly on a control, one block per tick. FrameDifference then
 * compares two frames and names the first place where they part.
 */
#include "gst/tests/harness.hpp"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gst/visualiser.hpp"

namespace spectrel2::gst::test {

void StartGstreamer() {
    // A static initialiser runs once however often the tests call this, and gst_init has to come
    // before the registration.
    static const bool started = [] {
        gst_init(nullptr, nullptr);
        return RegisterVisualiser(nullptr);
    }();
    (void)started;
}

Harness MakeHarness(const std::string& launch, int rate, int channels, int width, int height, const std::string& layout,
                    const std::string& framerate) {
    StartGstreamer();
    // The layout is the element's; videoconvert turns every one into packed
    // RGB, so that frames compare alike.
    const std::string line = launch + " ! video/x-raw,format=" + layout + ",width=" + std::to_string(width) +
                             ",height=" + std::to_string(height) + ",framerate=" + framerate + " ! videoconvert";
    // A launch line with several elements gives a bin, so h->element is then not the visualiser
    // itself; Visualiser finds it.
    Harness h(gst_harness_new_parse(line.c_str()));
    const std::string audio = "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) +
                              ",channels=" + std::to_string(channels);
    gst_harness_set_src_caps_str(h.get(), audio.c_str());
    gst_harness_set_sink_caps_str(h.get(), "video/x-raw,format=RGB");
    return h;
}

// The pointer returned is borrowed, so callers must not release it. It is null for a bin that has
// no element named "vis".
GstElement* Visualiser(GstHarness* h) {
    if (!GST_IS_BIN(h->element)) return h->element;
    GstElement* element = gst_bin_get_by_name(GST_BIN(h->element), "vis");
    // The bin holds it for the harness's life.
    if (element) gst_object_unref(element);
    return element;
}

std::vector<int16_t> TestSignal(int rate, int channels, int64_t frames, uint32_t seed) {
    std::vector<int16_t> samples(static_cast<std::size_t>(frames * channels));
    // The noise depends on the seed alone, so equal arguments give equal samples in every run. The
    // unsigned arithmetic wraps by definition.
    uint32_t noise = seed;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // Channel 0 carries 440 Hz and channel 1 carries 880 Hz, so mixed-up channels would be
            // noticed.
            const double tone = 0.3 * std::sin(2 * std::numbers::pi * (440.0 * (c + 1)) * t);
            const double sweep = 0.2 * std::sin(2 * std::numbers::pi * (200.0 + 3000.0 * t) * t);
            const double hiss = 0.05 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
            // The three parts add up to at most 0.525, which scales to about 28636 and stays
            // within 16 bits.
            samples[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(30000 * (tone + sweep + hiss) / 0.55));
        }
    }
    return samples;
}

GstFlowReturn PushAudio(GstHarness* h, const std::vector<int16_t>& samples, int rate, int channels, int64_t chunkFrames,
                        GstClockTime start) {
    const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    // chunkFrames must be positive, or the loop would not advance. The last buffer holds whatever
    // remains.
    for (int64_t at = 0; at < frames; at += chunkFrames) {
        const int64_t n = std::min(chunkFrames, frames - at);
        const std::size_t bytes = static_cast<std::size_t>(n * channels) * sizeof(int16_t);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, samples.data() + at * channels, bytes);
        // Each timestamp is worked out from the position, not added up from durations, so rounding
        // errors do not build up into a gap.
        GST_BUFFER_PTS(buffer) = start + gst_util_uint64_scale(static_cast<guint64>(at), GST_SECOND, static_cast<guint64>(rate));
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(static_cast<guint64>(n), GST_SECOND, static_cast<guint64>(rate));
        const GstFlowReturn pushed = gst_harness_push(h, buffer);
        // The first refusal ends the push and is handed to the caller; the rest of the signal is
        // not sent.
        if (pushed != GST_FLOW_OK) return pushed;
    }
    return GST_FLOW_OK;
}

std::vector<OutputFrame> PullFrames(GstHarness* h) {
    std::vector<OutputFrame> frames;
    // The caps of this moment are applied to every queued buffer, so frames should be pulled
    // before the output format changes.
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    GstVideoInfo info;
    const bool known = caps && gst_video_info_from_caps(&info, caps);
    if (caps) gst_caps_unref(caps);
    while (GstBuffer* buffer = gst_harness_try_pull(h)) {
        OutputFrame out;
        out.pts = GST_BUFFER_PTS(buffer);
        GstVideoFrame video;
        // A buffer that cannot be mapped still yields an entry with its timestamp, so the frame
        // count stays right.
        if (known && gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
            out.frame.width = GST_VIDEO_FRAME_WIDTH(&video);
            out.frame.height = GST_VIDEO_FRAME_HEIGHT(&video);
            const auto rowBytes = static_cast<std::size_t>(out.frame.width) * 3;
            for (int y = 0; y < out.frame.height; ++y) {
                // Rows may be padded, so they are found by stride and copied without the padding:
                // at width 97 the pixels take 291 bytes and GStreamer's usual stride is 292.
                const auto* row = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0)) +
                                  static_cast<std::ptrdiff_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
                out.frame.rgb.insert(out.frame.rgb.end(), row, row + rowBytes);
            }
            gst_video_frame_unmap(&video);
        }
        gst_buffer_unref(buffer);
        frames.push_back(std::move(out));
    }
    return frames;
}

std::vector<Frame> ControlFrames(const std::function<void(Control&)>& configure, const std::vector<int16_t>& samples,
                                 int rate, int channels, int width, int height) {
    Control control;
    if (configure) configure(control);
    // The format follows the configuration, so a settings file loaded by configure comes before
    // it.
    control.SetFormat(rate, channels);
    const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    std::vector<Frame> out;
    std::vector<int16_t> block;
    for (int64_t tick = 0;; ++tick) {
        // Computed from the tick number and rounded down, so the error never exceeds one sample
        // frame: at 11025 Hz tick 1 starts at 330 and tick 3 at 992.
        const int64_t start = tick * rate * 30 / 1000;
        if (start >= frames) break;
        // The block is filled with zeros first, so one that runs past the end of the signal
        // finishes in silence.
        block.assign(static_cast<std::size_t>(control.WindowArraySize() * channels), 0);
        const int64_t end = std::min<int64_t>(start + control.WindowArraySize(), frames);
        std::copy(samples.begin() + start * channels, samples.begin() + end * channels, block.begin());
        control.Send(block);
        control.Tick();
        out.push_back(control.CaptureFrame(width, height));
    }
    return out;
}

// Returns an empty string for equal frames. The sizes are compared first, since the position below
// depends on a common width.
std::string FrameDifference(const Frame& expected, const Frame& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    const auto [e, a] = std::mismatch(expected.rgb.begin(), expected.rgb.end(), actual.rgb.begin(), actual.rgb.end());
    if (e == expected.rgb.end() && a == actual.rgb.end()) return {};
    // Three bytes make a pixel: at width 160, byte 485 belongs to pixel 161, reported as (1, 1).
    const auto pixel = (e - expected.rgb.begin()) / 3;
    return "pixel (" + std::to_string(pixel % expected.width) + ", " + std::to_string(pixel / expected.width) + ") differs";
}

}  // namespace spectrel2::gst::test
