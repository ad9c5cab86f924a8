// A flushing seek in a playing pipeline: the element starts again from a
// fresh state at the new position, and its frames are the control's own for
// the audio from there.

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gst/tests/harness.hpp"

namespace spectrel2::gst::test {
namespace {

// The state goes to NULL before the last reference does, because GStreamer requires an element to
// be stopped when it is freed. It also ends the streaming threads while the elements they use
// still exist.
struct PipelineDeleter {
    void operator()(GstElement* pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

// Returns a borrowed pointer: the lookup adds a reference which is given back at once, so the
// result is good only while the pipeline lives. The name must belong to an appsink in it.
GstAppSink* Sink(GstElement* pipeline, const char* name) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    gst_object_unref(sink);  // the pipeline holds it
    return GST_APP_SINK(sink);
}

// Plays `description` from 1 s to 1.5 s, after a flushing seek made once it
// has prerolled; the samples its appsink "out" took (it holds them past its
// EOS), or none on failure.
std::vector<GstSample*> PlaySeeked(const std::string& description) {
    // Each sample pulled carries a reference that passes to the caller, who must unref it.
    std::vector<GstSample*> samples;
    std::unique_ptr<GstElement, PipelineDeleter> pipeline(gst_parse_launch(description.c_str(), nullptr));
    if (!pipeline) return samples;
    // Going to PAUSED is asynchronous, so the state is awaited for up to 5 s. The seek then
    // reaches a pipeline whose sink already holds a first buffer from time 0, which the flush
    // throws away.
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline.get(), nullptr, nullptr, 5 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) return samples;
    // The stop position is what ends the stream, as audiotestsrc would otherwise run on without an
    // EOS. ACCURATE asks for exactly 1 s, which the start time checked in the test depends on.
    if (!gst_element_seek(pipeline.get(), 1.0, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, GST_SECOND,
                          GST_SEEK_TYPE_SET, GST_SECOND + GST_SECOND / 2))
        return samples;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline.get());
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    // A timeout leaves the message null and counts as a failure, just as an error message does.
    const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end) gst_message_unref(end);
    if (!ended) return samples;
    while (GstSample* sample = gst_app_sink_try_pull_sample(Sink(pipeline.get(), "out"), 0)) samples.push_back(sample);
    return samples;
}

TEST(Seek, AFlushingSeekDrawsTheAudioFromThereAsAFreshControl) {
    StartGstreamer();
    constexpr int kRate = 44100;
    constexpr int kWidth = 160, kHeight = 80;
    const std::string source = "audiotestsrc wave=saw freq=300 volume=0.5 ! audio/x-raw,format=S16LE,rate=44100,channels=2";
    // The same source is played twice, once bare to learn what audio follows the seek and once
    // through the element. With wait-on-eos=false the EOS reaches the bus while samples are still
    // queued; PlaySeeked pulls only after that EOS, so waiting for an empty queue would run into
    // its timeout.
    const auto audio = PlaySeeked(source + " ! appsink name=out sync=false wait-on-eos=false");
    const auto video = PlaySeeked(source + " ! spectrel2vis vis-type=fire ! video/x-raw,format=RGB,width=160,height=80,"
                                           "framerate=100/3 ! appsink name=out sync=false wait-on-eos=false");
    ASSERT_FALSE(audio.empty());
    ASSERT_FALSE(video.empty());

    std::vector<int16_t> samples;
    GstClockTime audioStart = GST_CLOCK_TIME_NONE;
    for (GstSample* sample : audio) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (audioStart == GST_CLOCK_TIME_NONE) audioStart = GST_BUFFER_PTS(buffer);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        const auto* data = reinterpret_cast<const int16_t*>(map.data);
        // The map's size is in bytes, so it is halved to count 16-bit samples; both channels stay
        // interleaved, as ControlFrames takes them.
        samples.insert(samples.end(), data, data + map.size / sizeof(int16_t));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    EXPECT_EQ(audioStart, GST_SECOND);

    std::vector<OutputFrame> frames;
    for (GstSample* sample : video) {
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
        GstVideoFrame video;
        ASSERT_TRUE(gst_video_frame_map(&video, &info, gst_sample_get_buffer(sample), GST_MAP_READ));
        OutputFrame out;
        out.pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        out.frame.width = kWidth;
        out.frame.height = kHeight;
        // Rows are found by the plane's stride but only 160 × 3 = 480 bytes of each are kept, so
        // row padding cannot enter the packed picture.
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0)) +
                              static_cast<std::ptrdiff_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
            out.frame.rgb.insert(out.frame.rgb.end(), row, row + kWidth * 3);
        }
        gst_video_frame_unmap(&video);
        gst_sample_unref(sample);
        frames.push_back(std::move(out));
    }

    // The control gets the audio from 1 s on as if it were the start of a stream. State left in
    // the element from before the seek would show up as a difference in the pixels.
    const auto expected =
        ControlFrames([](Control& control) { control.SetVisType(vtFFTFire); }, samples, kRate, 2, kWidth, kHeight);
    // For exactly half a second, 22050 frames, blocks start every 1323 frames, so ticks 0 to 16
    // start inside it and 17 frames are due.
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Frame i is due i × 30 ms after the seek position, so frame 16 is stamped 1.48 s.
        EXPECT_EQ(frames[i].pts, GST_SECOND + gst_util_uint64_scale(i, 3 * GST_SECOND, 100)) << "frame " << i;
        EXPECT_EQ(FrameDifference(expected[i], frames[i].frame), "") << "frame " << i;
    }
}

}  // namespace
}  // namespace spectrel2::gst::test
