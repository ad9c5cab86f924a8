// spectrel2vis in GStreamer's test harness: its frames against a control's
// own for the same blocks and ticks, caps it takes and refuses, flushes, EOS,
// its properties, the pointer readout and bad input.

#include <gst/video/navigation.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gst/tests/harness.hpp"
#include "gst/property_names.hpp"
#include "gst/visualiser.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::gst::test {
namespace {

// The counts must agree before the loop indexes both lists. Frame i is expected at i times 30 ms,
// so frame 7 has the timestamp 210 ms. The fatal assertion leaves only this helper, not the test
// that called it.
void ExpectFrames(const std::vector<Frame>& expected, const std::vector<OutputFrame>& actual) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(FrameDifference(expected[i], actual[i].frame), "") << "frame " << i;
        EXPECT_EQ(actual[i].pts, gst_util_uint64_scale(i, 3 * GST_SECOND, 100)) << "frame " << i;
    }
}

// One stream to compare. visType goes into the launch line and visTypeValue into the reference
// control, so the two must stand for the same type.
struct StreamCase {
    int rate;
    int channels;
    int width;
    int height;
    const char* layout;
    const char* visType;  // the element's name for it
    int32_t visTypeValue;
    int64_t chunkFrames;
    double seconds;
};

class Streams : public ::testing::TestWithParam<StreamCase> {};

// Every frame equals the control's own, whatever the rate, the channels, the
// size, the layout and the buffers' sizes; the last ones come at EOS.
TEST_P(Streams, FramesAreTheControlsOwnAtEveryTick) {
    const StreamCase& c = GetParam();
    // The name "vis" is what Visualiser looks up once the launch line has become a bin.
    Harness h = MakeHarness(std::string("spectrel2vis name=vis vis-type=") + c.visType, c.rate, c.channels, c.width,
                            c.height, c.layout);
    // The cast drops a fraction of a sample frame, and the element and the reference both get this
    // one signal.
    const auto samples = TestSignal(c.rate, c.channels, static_cast<int64_t>(c.seconds * c.rate));
    ASSERT_EQ(PushAudio(h.get(), samples, c.rate, c.channels, c.chunkFrames), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
    const auto expected = ControlFrames([&](Control& control) { control.SetVisType(c.visTypeValue); }, samples, c.rate,
                                        c.channels, c.width, c.height);
    ExpectFrames(expected, PullFrames(h.get()));
}

// The chunks lie on both sides of a 30 ms tick: 100 frames at 8000 Hz last 12.5 ms, 9000 at 96000
// Hz last 93.75 ms, and 192000 is more than the whole last stream, which arrives as one buffer of
// 19200 frames. At 11025 Hz a tick is 330.75 frames, so its start has to be rounded. A width of 97
// makes RGB rows of 291 bytes, not a multiple of four.
INSTANTIATE_TEST_SUITE_P(
    Caps, Streams,
    ::testing::Values(StreamCase{8000, 1, 160, 80, "RGB", "fire", vtFFTFire, 100, 0.3},
                      StreamCase{11025, 2, 160, 80, "RGBx", "normal", vtFFTNormal, 441, 0.3},
                      StreamCase{22050, 1, 97, 61, "BGRx", "analog", vtAnalog, 1000, 0.3},
                      StreamCase{44100, 2, 320, 160, "xRGB", "linear", vtFFTLinear, 4096, 0.3},
                      StreamCase{48000, 2, 1, 1, "RGB", "glass", vtFFTGlass, 480, 0.2},
                      StreamCase{96000, 1, 200, 100, "RGBx", "kryptonite", vtFFTKryptonite, 9000, 0.2},
                      StreamCase{192000, 2, 3840, 2160, "BGRx", "fire", vtFFTFire, 192000, 0.1}));

TEST(Negotiation, RefusedAudioFormatsFailWithoutFrames) {
    // Each string departs in one respect from what the other tests push, which is S16LE,
    // interleaved, with one or two channels.
    for (const char* caps : {"audio/x-raw,format=S32LE,layout=interleaved,rate=44100,channels=2",
                             "audio/x-raw,format=F32LE,layout=interleaved,rate=44100,channels=1",
                             "audio/x-raw,format=U8,layout=interleaved,rate=8000,channels=1",
                             "audio/x-raw,format=S16BE,layout=interleaved,rate=44100,channels=2",
                             "audio/x-raw,format=S16LE,layout=non-interleaved,rate=44100,channels=2",
                             "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=6"}) {
        SCOPED_TRACE(caps);
        StartGstreamer();
        // A new harness per format, so that no caps or frames carry over from the one before.
        Harness h(gst_harness_new("spectrel2vis"));
        gst_harness_set_src_caps_str(h.get(), caps);
        // The push takes over the buffer, so it is not released here. Its contents are zeroed,
        // though no format in the list should get as far as having them read.
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 4096, nullptr);
        gst_buffer_memset(buffer, 0, 0, 4096);
        EXPECT_EQ(gst_harness_push(h.get(), buffer), GST_FLOW_NOT_NEGOTIATED);
        EXPECT_EQ(gst_harness_buffers_received(h.get()), 0u);
    }
}

// A picture larger than the control draws fails negotiation with a message
// that says so.
TEST(Negotiation, ASizeTheControlCannotDrawIsRefusedClearly) {
    StartGstreamer();
    Harness h(gst_harness_new("spectrel2vis"));
    // A lone element has no bus, so the test lends it one; it must be attached before the push
    // that raises the error, or the message would be lost.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h.get(), "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
    // The frame rate is the usual 100/3, which leaves the size as the only reason to refuse.
    gst_harness_set_sink_caps_str(h.get(), "video/x-raw,format=RGBx,width=9000,height=9000,framerate=100/3");
    const auto samples = TestSignal(44100, 2, 4096);
    // Only success is ruled out here; the exact flow value is left open, because the message is
    // what this test is about.
    EXPECT_NE(PushAudio(h.get(), samples, 44100, 2, 4096), GST_FLOW_OK);
    // Popping does not wait: the error has to be on the bus by the time the push returns.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(message, nullptr);
    GError* error = nullptr;
    // Parsing hands out a copy of the error, which is freed separately from the message.
    gst_message_parse_error(message, &error, nullptr);
    EXPECT_NE(std::string(error->message).find("9000x9000"), std::string::npos) << error->message;
    g_error_free(error);
    gst_message_unref(message);
    // The element lets go of its reference to the bus first, then the test gives up its own.
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
}

// Frames faster than a thousand a second would repeat one picture without
// bound between two ticks: such a rate is refused.
TEST(Negotiation, AFrameRateBeyondAThousandIsRefused) {
    StartGstreamer();
    Harness h(gst_harness_new("spectrel2vis"));
    gst_harness_set_src_caps_str(h.get(), "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
    // At this rate 60000 frames would fall within one 30 ms tick.
    gst_harness_set_sink_caps_str(h.get(), "video/x-raw,format=RGB,width=64,height=32,framerate=2000000/1");
    EXPECT_NE(PushAudio(h.get(), TestSignal(44100, 2, 4096), 44100, 2, 4096), GST_FLOW_OK);
    EXPECT_EQ(gst_harness_buffers_received(h.get()), 0u);
}

// Without a size or a rate from downstream, a player's picture at one frame a tick.
TEST(Negotiation, DefaultsAreAPlayersPictureAtTheTickRate) {
    StartGstreamer();
    Harness h(gst_harness_new("spectrel2vis"));
    gst_harness_set_src_caps_str(h.get(), "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2");
    // 2048 frames at 44100 Hz last about 46 ms, so the ticks at 0 and 30 ms both lie within the
    // audio. No sink caps are set, which leaves the choice to the element.
    ASSERT_EQ(PushAudio(h.get(), TestSignal(44100, 2, 2048), 44100, 2, 2048), GST_FLOW_OK);
    // The pad returns its own reference to the caps, or null while nothing is negotiated.
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    ASSERT_NE(caps, nullptr);
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
    gst_caps_unref(caps);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), 800);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), 400);
    // 100/3 frames a second is exactly one frame per 30 ms.
    EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&info), 100);
    EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&info), 3);
}

// At another frame rate the ticks stay one per 30 ms: each frame shows the
// first tick at or after its time, repeated when frames come faster.
TEST(Timing, OtherFrameRatesShowTheTicksAtTheirTimes) {
    constexpr int kRate = 44100;
    const auto samples = TestSignal(kRate, 2, kRate / 2);
    // Half a second holds 22050 sample frames and a tick 1323, so there are 17 ticks, numbered 0
    // to 16, which is the highest index the lists below use.
    const auto ticks = ControlFrames(nullptr, samples, kRate, 2, 120, 60);
    // Each entry is the frame's time divided by 30 ms, rounded up. At 25/1 frame 1 is at 40 ms and
    // shows tick 2, while frame 3 at 120 ms falls on tick 4 exactly. At 60/1 frames 2 and 3, at
    // 33.3 and 50 ms, both show tick 2.
    for (const auto& [framerate, ticksOfFrames] :
         std::vector<std::pair<std::string, std::vector<std::size_t>>>{{"25/1", {0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16}},
                                                                       {"60/1", {0, 1, 2, 2, 3, 3, 4, 4, 5}}}) {
        SCOPED_TRACE(framerate);
        Harness h = MakeHarness("spectrel2vis", kRate, 2, 120, 60, "RGB", framerate);
        ASSERT_EQ(PushAudio(h.get(), samples, kRate, 2, 1000), GST_FLOW_OK);
        ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
        const auto frames = PullFrames(h.get());
        // At 60/1 the list covers only the start of the stream, so more frames than entries are
        // fine.
        ASSERT_GE(frames.size(), ticksOfFrames.size());
        for (std::size_t i = 0; i < ticksOfFrames.size(); ++i)
            EXPECT_EQ(FrameDifference(ticks[ticksOfFrames[i]], frames[i].frame), "") << "frame " << i;
    }
}

// A flush (a seek's) forgets the signal before it: what follows is drawn as by
// a new control with the same properties.
TEST(Timing, AFlushStartsFromAFreshState) {
    constexpr int kRate = 22050;
    Harness h = MakeHarness("spectrel2vis name=vis vis-type=fire border-style=raised", kRate, 2, 160, 80);
    // The seed differs from that of the audio after the flush, so anything left of the first
    // signal would show up in the frames.
    ASSERT_EQ(PushAudio(h.get(), TestSignal(kRate, 2, kRate / 4, 7), kRate, 2, 700), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_flush_start()));
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_flush_stop(TRUE)));
    // Frames from before the flush are taken out and dropped, or they would be counted with those
    // compared at the end.
    PullFrames(h.get());
    GstSegment segment;
    // The flush discards the old segment, so a new one in time format must come before the next
    // buffer. It starts at zero, as do the timestamps pushed after it, which ExpectFrames relies
    // on.
    gst_segment_init(&segment, GST_FORMAT_TIME);
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_segment(&segment)));
    const auto after = TestSignal(kRate, 2, kRate / 4, 9);
    ASSERT_EQ(PushAudio(h.get(), after, kRate, 2, 700), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
    // The reference gets the launch line's two properties in the same order and never sees the
    // first signal.
    const auto expected = ControlFrames(
        [](Control& control) {
            control.SetVisType(vtFFTFire);
            control.SetBorderStyle(bRaised);
        },
        after, kRate, 2, 160, 80);
    ExpectFrames(expected, PullFrames(h.get()));
}

// Empty buffers change nothing; a gap in the timestamps is silence.
TEST(BadInput, EmptyBuffersAndGapsKeepTheTicksInStep) {
    constexpr int kRate = 16000;
    Harness h = MakeHarness("spectrel2vis", kRate, 1, 100, 50);
    auto samples = TestSignal(kRate, 1, kRate / 2);
    // In sample frames the gap runs from 2000 to 3600, that is from 125 to 225 ms, so the ticks at
    // 150, 180 and 210 ms start inside it.
    const int64_t gapStart = kRate / 8, gapEnd = kRate / 8 + kRate / 10;  // 100 ms without buffers
    const std::vector<int16_t> first(samples.begin(), samples.begin() + gapStart);
    const std::vector<int16_t> second(samples.begin() + gapEnd, samples.end());
    ASSERT_EQ(PushAudio(h.get(), first, kRate, 1, 333), GST_FLOW_OK);
    // This buffer has neither data nor a timestamp, and it arrives just where the gap begins.
    ASSERT_EQ(gst_harness_push(h.get(), gst_buffer_new()), GST_FLOW_OK);
    // The start time puts the second part at 225 ms; without it the timestamps would begin at zero
    // again.
    ASSERT_EQ(PushAudio(h.get(), second, kRate, 1, 333, gst_util_uint64_scale(gapEnd, GST_SECOND, kRate)), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
    // The reference has no notion of a gap, so the missing 1600 samples are zeroed in its copy of
    // the signal.
    std::fill(samples.begin() + gapStart, samples.begin() + gapEnd, 0);
    ExpectFrames(ControlFrames(nullptr, samples, kRate, 1, 100, 50), PullFrames(h.get()));
}

// New caps midway (another rate, then mono): frames go on at the new format,
// each at a time after the last.
TEST(BadInput, CapsChangesMidStreamKeepTheFramesComing) {
    Harness h = MakeHarness("spectrel2vis name=vis", 44100, 2, 80, 40);
    // 8820 frames at 44100 Hz last 200 ms, which is where the audio in the new format starts
    // below.
    ASSERT_EQ(PushAudio(h.get(), TestSignal(44100, 2, 8820), 44100, 2, 1024), GST_FLOW_OK);
    // Pulling also empties the queue, so the later count holds none of these frames.
    const auto before = PullFrames(h.get()).size();
    EXPECT_GT(before, 0u);
    gst_harness_set_src_caps_str(h.get(), "audio/x-raw,format=S16LE,layout=interleaved,rate=22050,channels=1");
    ASSERT_EQ(PushAudio(h.get(), TestSignal(22050, 1, 4410), 22050, 1, 512, 200 * GST_MSECOND), GST_FLOW_OK);
    // The end of the stream brings out the ticks whose block is not yet full, which the exact
    // count below includes.
    ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
    const auto after = PullFrames(h.get());
    ASSERT_FALSE(after.empty());
    EXPECT_GE(after.front().pts, 200 * GST_MSECOND);
    EXPECT_EQ(after.size(), 7u);  // 200 ms of the new format: ticks at 0, 30, ..., 180 ms
    gint channels = 0;
    // The property is read from the element itself, and has to follow the one channel of the new
    // caps.
    g_object_get(Visualiser(h.get()), "array-channels", &channels, nullptr);
    EXPECT_EQ(channels, 1);
}

// The value each kind of property is set to in the round trip.
int64_t OtherValue(const PropertyInfo& property) {
    switch (property.type) {
        case PropertyType::Colour: return 0x00123456;
        case PropertyType::Boolean: return property.defaultValue != 0 ? 0 : -1;
        case PropertyType::Enumeration: return property.enumeration->members.back().value;
        default: return property.defaultValue + 3;  // off the rounding of the transform size
    }
}

// The type held by the value picks the setter, and whatever is not unsigned, boolean or an
// enumeration is taken as an integer. For a boolean, 0 gives FALSE and -1 gives TRUE.
void SetFrom(GValue& value, int64_t v) {
    if (G_VALUE_HOLDS_UINT(&value)) g_value_set_uint(&value, static_cast<guint>(v));
    else if (G_VALUE_HOLDS_BOOLEAN(&value)) g_value_set_boolean(&value, v != 0);
    else if (G_VALUE_HOLDS_ENUM(&value)) g_value_set_enum(&value, static_cast<gint>(v));
    else g_value_set_int(&value, static_cast<gint>(v));
}

// The counterpart of SetFrom. Booleans come back as 1 or 0, not as the control's -1, so callers
// compare them with a test against zero.
int64_t ValueOf(const GValue& value) {
    if (G_VALUE_HOLDS_UINT(&value)) return g_value_get_uint(&value);
    if (G_VALUE_HOLDS_BOOLEAN(&value)) return g_value_get_boolean(&value) ? 1 : 0;
    if (G_VALUE_HOLDS_ENUM(&value)) return g_value_get_enum(&value);
    return g_value_get_int(&value);
}

// Every catalogue property is an object property under its attribute name,
// with the catalogue's default, and reads back what the control makes of a
// value set.
TEST(Properties, EveryPropertyOfTheCatalogueIsThereAndRoundTrips) {
    StartGstreamer();
    GstElement* element = gst_element_factory_make(kElementName, nullptr);
    ASSERT_NE(element, nullptr);
    // The reference goes through the same setters in the same order as the element. If one
    // property changes another, both sides change alike, which is why neither is made anew inside
    // the loop.
    Control reference;
    for (const PropertyInfo& property : Properties()) {
        // The font is read and written as text, which these integer helpers cannot carry.
        if (property.type == PropertyType::Font) continue;
        SCOPED_TRACE(std::string(property.name));
        // The lookup uses the name AttributeName makes, so a wrong conversion shows up here as a
        // missing property.
        GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), AttributeName(property.name).c_str());
        ASSERT_NE(param, nullptr);
        EXPECT_EQ((param->flags & G_PARAM_WRITABLE) != 0, property.writable);
        GValue value = G_VALUE_INIT;
        // The value takes the type of the parameter, which is what lets the helpers pick the right
        // accessor.
        g_value_init(&value, param->value_type);
        g_object_get_property(G_OBJECT(element), param->name, &value);
        // A catalogue default of -1 for a boolean is compared as 1.
        const int64_t asDefault = property.type == PropertyType::Boolean ? (property.defaultValue != 0) : property.defaultValue;
        EXPECT_EQ(ValueOf(value), asDefault);
        if (property.writable) {
            const int64_t other = OtherValue(property);
            SetFrom(value, other);
            g_object_set_property(G_OBJECT(element), param->name, &value);
            ASSERT_TRUE(reference.SetProperty(property.name, other));
            // The reset wipes the value that was just written, so a read that did nothing cannot
            // pass as a successful one.
            g_value_reset(&value);
            g_object_get_property(G_OBJECT(element), param->name, &value);
            // The control may adjust a value it is given, so the expectation is read back from the
            // reference rather than taken from what was set.
            const int64_t expected = *reference.Property(property.name);
            EXPECT_EQ(ValueOf(value), property.type == PropertyType::Boolean ? (expected != 0) : expected);
        }
        g_value_unset(&value);
    }
    gst_object_unref(element);
}

TEST(Properties, TheScaleFontIsADescription) {
    StartGstreamer();
    GstElement* element = gst_element_factory_make(kElementName, nullptr);
    // The face has two words of its own, so the parser must tell it from the style words and the
    // size that follow. The null ends the variable argument list.
    g_object_set(element, "scale-font", "DejaVu Sans Bold Italic 12", nullptr);
    gchar* font = nullptr;
    g_object_get(element, "scale-font", &font, nullptr);
    EXPECT_STREQ(font, "DejaVu Sans Bold Italic 12");
    // The getter returned a newly allocated string that belongs to the caller.
    g_free(font);
    gst_object_unref(element);
}

// A settings file replaces the look when the stream starts; one that cannot
// be read stops the start with a message naming it.
TEST(Properties, SettingsApplyAtTheStart) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("spectrel2-gst-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Control look;
    look.SetVisType(vtFFTGlass);
    look.SetBackColor(0x00402010);
    // As a compound file and as a bare set.
    const std::string compound = (folder / "look.s2").string();
    ASSERT_EQ(look.SaveSettingsFile(compound), SettingsStatus::Ok);
    const std::string bare = (folder / "look.set").string();
    {
        std::ofstream out(bare, std::ios::binary);
        ASSERT_EQ(look.SaveSettings(out), SettingsStatus::Ok);
    }
    constexpr int kRate = 8000;
    for (const std::string& saved : {compound, bare}) {
        SCOPED_TRACE(saved);
        // The launch line asks for analog while the file holds glass, so the comparison fails if
        // the file is not loaded or is overridden by the property.
        Harness h = MakeHarness("spectrel2vis name=vis vis-type=analog settings=" + saved, kRate, 1, 90, 45);
        const auto samples = TestSignal(kRate, 1, kRate / 5);
        ASSERT_EQ(PushAudio(h.get(), samples, kRate, 1, 250), GST_FLOW_OK);
        ASSERT_TRUE(gst_harness_push_event(h.get(), gst_event_new_eos()));
        const auto expected = ControlFrames(
            [&](Control& control) {
                // The same order as in the element: first the property, then the file over it.
                control.SetVisType(vtAnalog);
                control.LoadSettingsFile(saved);
            },
            samples, kRate, 1, 90, 45);
        ExpectFrames(expected, PullFrames(h.get()));
    }

    const std::string missing = (folder / "missing.s2").string();
    GstElement* element = gst_element_factory_make(kElementName, nullptr);
    g_object_set(element, "settings", missing.c_str(), nullptr);
    // The bus is in place before the state change, since the error is posted during it.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    EXPECT_EQ(gst_element_set_state(element, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    // The state change has already failed when this runs, so the message is there without waiting.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(message, nullptr);
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    EXPECT_NE(std::string(error->message).find(missing), std::string::npos) << error->message;
    g_error_free(error);
    gst_message_unref(message);
    // An element has to be back in the NULL state before its last reference goes, even after a
    // failed start.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_element_set_bus(element, nullptr);
    gst_object_unref(bus);
    gst_object_unref(element);
    std::filesystem::remove_all(folder);
}

// A pointer move from the video sink posts the signal under it, as the
// control maps that pixel.
TEST(Pointer, AMoveOverThePicturePostsTheSignalUnderIt) {
    constexpr int kRate = 44100;
    Harness h = MakeHarness("spectrel2vis name=vis", kRate, 2, 400, 200);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(Visualiser(h.get()), bus);
    // Audio comes first because a pixel can be mapped only once the picture's size is negotiated.
    ASSERT_EQ(PushAudio(h.get(), TestSignal(kRate, 2, kRate / 10), kRate, 2, 1024), GST_FLOW_OK);
    Control reference;
    // The reference knows the format but gets no samples, so the expected readout comes from the
    // position alone and not from the signal.
    reference.SetFormat(kRate, 2);
    // The centre, a point near the lower left and one near the upper right, so that swapped or
    // flipped axes would give other numbers.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{200, 100}, {30, 170}, {390, 10}}) {
        ASSERT_TRUE(gst_harness_push_upstream_event(h.get(), gst_navigation_event_new_mouse_move(x, y, GST_NAVIGATION_MODIFIER_NONE)));
        // Each move must have posted its message by now, and popping it keeps the next round from
        // reading an old one.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT);
        ASSERT_NE(message, nullptr);
        // The structure belongs to the message, which is therefore released only after the fields
        // are read.
        const GstStructure* s = gst_message_get_structure(message);
        EXPECT_TRUE(gst_structure_has_name(s, kPointerMessage));
        const auto mapped = reference.MapPointer(400, 200, x, y);
        ASSERT_TRUE(mapped);
        gint frequency = 0, level = 0;
        EXPECT_TRUE(gst_structure_get_int(s, "frequency", &frequency));
        EXPECT_TRUE(gst_structure_get_int(s, "level", &level));
        EXPECT_EQ(frequency, mapped->xValue);
        EXPECT_EQ(level, mapped->yValue);
        gst_message_unref(message);
    }
    gst_element_set_bus(Visualiser(h.get()), nullptr);
    gst_object_unref(bus);
}

}  // namespace
}  // namespace spectrel2::gst::test
