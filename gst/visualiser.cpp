#include "gst/visualiser.hpp"

#include <gst/pbutils/gstaudiovisualizer.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "gst/object_properties.hpp"
#include "gst/pixel_layouts.hpp"
#include "gst/setter_journal.hpp"
#include "gst/tick_feed.hpp"
#include "spectrel2/control.hpp"
#include "spectrel2/limits.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::gst {
namespace {

// What a player gets when nothing downstream asks for a size or a rate: the
// control at a common size, one frame per tick.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 400;
constexpr int kTicksPerThreeSeconds = 100;
constexpr int kThreeSeconds = 3;

// A gap in the timestamps up to this long is silence; a longer one, or going
// back in time, starts the ticks again from the buffer's time.
constexpr GstClockTime kTimestampTolerance = 20 * GST_MSECOND;
constexpr GstClockTime kLongestSilentGap = 10 * GST_SECOND;
// However high the rate, a gap never fills more than this much memory.
constexpr int64_t kMostSilentFrames = int64_t{1} << 22;

enum : guint { kSettingsProperty = 1, kFirstControlProperty };

#define SPECTREL2_SINK_CAPS "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, " \
                            "rate = (int) [ 1, MAX ], channels = (int) [ 1, 2 ]"
// From a frame a minute to a thousand a second: faster, the frames between
// two ticks would only repeat one picture, without bound.
#define SPECTREL2_SRC_CAPS "video/x-raw, format = (string) { RGBx, BGRx, xRGB, RGB }, " \
                           "width = (int) [ 1, 32767 ], height = (int) [ 1, 32767 ], " \
                           "framerate = (fraction) [ 1/60, 1000/1 ]"

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS(SPECTREL2_SINK_CAPS));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                           GST_STATIC_CAPS(SPECTREL2_SRC_CAPS));

PixelLayout LayoutOf(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_BGRx: return PixelLayout::Bgrx;
        case GST_VIDEO_FORMAT_xRGB: return PixelLayout::Xrgb;
        case GST_VIDEO_FORMAT_RGB: return PixelLayout::Rgb;
        default: return PixelLayout::Rgbx;
    }
}

void CopyPixels(const Frame& frame, GstVideoFrame& video) {
    WritePixels(frame.rgb, frame.width, frame.height, LayoutOf(GST_VIDEO_FRAME_FORMAT(&video)),
                static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0)), GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
}

// The element's state. The control, its journal and the settings file are
// shared with the application's threads under `lock`; the rest belongs to the
// streaming thread.
struct Visualiser {
    std::mutex lock;
    Control control;
    SetterJournal journal;
    bool used = false;  // the control has had a block since it was made
    std::string settingsFile;
    // The size of the frames drawn, for pointer positions from the video sink's thread.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    GstPad* sinkPad = nullptr;
    GstPad* srcPad = nullptr;
    GstPadChainFunction baseChain = nullptr;
    GstPadEventFunction baseSinkEvent = nullptr;
    GstPadEventFunction baseSrcEvent = nullptr;
    GstBufferPool* pool = nullptr;

    TickFeed feed;
    bool started = false;  // the feed has the format of the current caps
    int64_t ticksDone = 0;
    int64_t nextFrame = 0;
    GstClockTime origin = GST_CLOCK_TIME_NONE;  // the time of the feed's first frame
    std::vector<int16_t> block;
};

}  // namespace
}  // namespace spectrel2::gst

struct Spectrel2Vis {
    GstAudioVisualizer parent;
    spectrel2::gst::Visualiser state;
};
struct Spectrel2VisClass {
    GstAudioVisualizerClass parent_class;
};

G_DEFINE_TYPE(Spectrel2Vis, spectrel2_vis, GST_TYPE_AUDIO_VISUALIZER)

namespace spectrel2::gst {
namespace {

Spectrel2Vis* ElementOf(gpointer object) { return reinterpret_cast<Spectrel2Vis*>(object); }
GstAudioVisualizer* Base(Spectrel2Vis* self) { return &self->parent; }

// The feed starts again from the next buffer; the control keeps its picture.
void RestartFeed(Visualiser& state, int32_t rate, int32_t channels) {
    state.feed.Reset(rate, channels);
    state.started = true;
    state.ticksDone = 0;
    state.nextFrame = 0;
    state.origin = GST_CLOCK_TIME_NONE;
}

// A new stream: the control as if just made and set up as the application
// did, the feed empty. Called with the lock held.
void StartFresh(Visualiser& state) {
    if (state.used) {
        state.control = Control();
        state.journal.Replay(state.control);
        state.used = false;
    }
    state.started = false;
}

GstClockTime FrameTime(const GstVideoInfo& video, int64_t frame) {
    return gst_util_uint64_scale(static_cast<guint64>(frame), static_cast<guint64>(GST_VIDEO_INFO_FPS_D(&video)) * GST_SECOND,
                                 static_cast<guint64>(GST_VIDEO_INFO_FPS_N(&video)));
}

GstBuffer* NewOutputBuffer(Visualiser& state, const GstVideoInfo& video) {
    GstBuffer* buffer = nullptr;
    if (state.pool && gst_buffer_pool_is_active(state.pool) &&
        gst_buffer_pool_acquire_buffer(state.pool, &buffer, nullptr) == GST_FLOW_OK)
        return buffer;
    return gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&video), nullptr);
}

// Every frame whose tick's block is there (once the stream has ended: whose
// tick's block starts inside the audio), in order, each after the ticks up to
// its own.
GstFlowReturn PushFrames(Spectrel2Vis* self, bool ended) {
    Visualiser& state = self->state;
    const GstVideoInfo& video = Base(self)->vinfo;
    if (!state.started || GST_VIDEO_INFO_FPS_N(&video) <= 0) return GST_FLOW_OK;
    for (;;) {
        const GstClockTime at = FrameTime(video, state.nextFrame);
        const int64_t tick = TickForFrameTime(static_cast<int64_t>(at));
        Frame frame;
        {
            const std::lock_guard guard(state.lock);
            const int32_t blockFrames = state.control.WindowArraySize();
            if (!state.feed.BlockReady(tick, blockFrames, ended)) break;
            for (; state.ticksDone <= tick; ++state.ticksDone) {
                state.feed.CopyBlock(state.ticksDone, blockFrames, state.block);
                state.control.Send(state.block);
                state.control.Tick();
                state.used = true;
            }
            state.frameWidth = GST_VIDEO_INFO_WIDTH(&video);
            state.frameHeight = GST_VIDEO_INFO_HEIGHT(&video);
            frame = state.control.CaptureFrame(state.frameWidth, state.frameHeight);
        }
        state.feed.DiscardBefore(state.ticksDone);
        if (frame.rgb.empty()) {
            GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT,
                              ("Out of memory for a %dx%d frame", GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video)),
                              (nullptr));
            return GST_FLOW_ERROR;
        }
        GstBuffer* buffer = NewOutputBuffer(state, video);
        if (!buffer) return GST_FLOW_ERROR;
        GstVideoFrame mapped;
        if (!gst_video_frame_map(&mapped, &video, buffer, GST_MAP_WRITE)) {
            gst_buffer_unref(buffer);
            return GST_FLOW_ERROR;
        }
        CopyPixels(frame, mapped);
        gst_video_frame_unmap(&mapped);
        GST_BUFFER_PTS(buffer) = state.origin + at;
        GST_BUFFER_DURATION(buffer) = FrameTime(video, state.nextFrame + 1) - at;
        GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(state.nextFrame);
        ++state.nextFrame;
        const GstFlowReturn pushed = gst_pad_push(state.srcPad, buffer);
        if (pushed != GST_FLOW_OK) return pushed;
    }
    return GST_FLOW_OK;
}

// Places a buffer's samples in the feed by its timestamp: a short gap is
// silence, a long one or a step back starts the ticks again from it.
void Place(Visualiser& state, GstBuffer* buffer) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (state.origin == GST_CLOCK_TIME_NONE) {
        state.origin = GST_CLOCK_TIME_IS_VALID(pts) ? pts : 0;
        return;
    }
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return;
    const int32_t rate = state.feed.Rate();
    const GstClockTime expected = state.origin + gst_util_uint64_scale(static_cast<guint64>(state.feed.Received()), GST_SECOND,
                                                                       static_cast<guint64>(rate));
    const auto gapFrames =
        pts > expected ? static_cast<int64_t>(gst_util_uint64_scale(pts - expected, static_cast<guint64>(rate), GST_SECOND)) : 0;
    const bool gap = pts > expected + kTimestampTolerance;
    if (gap && pts - expected <= kLongestSilentGap && gapFrames <= kMostSilentFrames) {
        state.feed.AppendSilence(gapFrames);
    } else if (gap || pts + kTimestampTolerance < expected) {
        RestartFeed(state, rate, state.feed.Channels());
        state.origin = pts;
    }
}

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using OwnedBuffer = std::unique_ptr<GstBuffer, BufferUnref>;

// A buffer's memory, readable while this lives.
class ReadMapping {
public:
    explicit ReadMapping(GstBuffer* buffer) : buffer_(buffer), mapped_(gst_buffer_map(buffer, &map_, GST_MAP_READ)) {}
    ~ReadMapping() {
        if (mapped_) gst_buffer_unmap(buffer_, &map_);
    }
    ReadMapping(const ReadMapping&) = delete;
    ReadMapping& operator=(const ReadMapping&) = delete;
    std::span<const int16_t> Samples() const {
        if (!mapped_) return {};
        return {reinterpret_cast<const int16_t*>(map_.data), map_.size / sizeof(int16_t)};
    }

private:
    GstBuffer* buffer_;
    GstMapInfo map_{};
    bool mapped_;
};

GstFlowReturn Take(GstPad* pad, GstObject* parent, OwnedBuffer buffer) {
    Spectrel2Vis* self = ElementOf(parent);
    Visualiser& state = self->state;
    // The base class negotiates the output (and its buffer pool) on the way in;
    // an empty buffer leaves it nothing to draw.
    const GstFlowReturn negotiated = state.baseChain(pad, parent, gst_buffer_new());
    if (negotiated != GST_FLOW_OK) return negotiated;
    const GstAudioInfo& audio = Base(self)->ainfo;
    const int32_t rate = GST_AUDIO_INFO_RATE(&audio);
    const int32_t channels = GST_AUDIO_INFO_CHANNELS(&audio);
    if (rate <= 0 || channels <= 0) return GST_FLOW_NOT_NEGOTIATED;
    if (!state.started || state.feed.Rate() != rate || state.feed.Channels() != channels) {
        RestartFeed(state, rate, channels);
        const std::lock_guard guard(state.lock);
        state.control.SetFormat(rate, channels);
    }
    Place(state, buffer.get());
    {
        const ReadMapping mapping(buffer.get());
        state.feed.Append(mapping.Samples());
    }
    buffer.reset();
    return PushFrames(self, false);
}

// The samples kept and the blocks grow with the stream's rate and the
// transform size: running out of memory ends the stream with an error.
template <typename Work>
GstFlowReturn ReportingOutOfMemory(GstObject* element, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        GST_ELEMENT_ERROR(element, RESOURCE, NO_SPACE_LEFT, ("Out of memory for the audio of the stream"), (nullptr));
        return GST_FLOW_ERROR;
    }
}

GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    OwnedBuffer owned(buffer);
    return ReportingOutOfMemory(parent, [&] { return Take(pad, parent, std::move(owned)); });
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    Spectrel2Vis* self = ElementOf(parent);
    Visualiser& state = self->state;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
            // The last frames, their blocks ending in silence.
            ReportingOutOfMemory(parent, [&] { return PushFrames(self, true); });
            break;
        case GST_EVENT_FLUSH_STOP: {
            const std::lock_guard guard(state.lock);
            StartFresh(state);
            break;
        }
        default: break;
    }
    return state.baseSinkEvent(pad, parent, event);
}

// The signal under the pointer, as the control's MouseMove would carry it.
void PostPointer(Spectrel2Vis* self, double x, double y) {
    Visualiser& state = self->state;
    std::optional<PointerValue> value;
    bool oscilloscope = false;
    {
        const std::lock_guard guard(state.lock);
        value = state.control.MapPointer(state.frameWidth, state.frameHeight, static_cast<int32_t>(x), static_cast<int32_t>(y));
        oscilloscope = state.control.VisType() == vtAnalog;
    }
    if (!value) return;
    GstStructure* s = gst_structure_new(kPointerMessage, "x", G_TYPE_INT, static_cast<gint>(x), "y", G_TYPE_INT, static_cast<gint>(y),
                                        "x-value", G_TYPE_INT, value->xValue, "y-value", G_TYPE_INT, value->yValue, nullptr);
    gst_structure_set(s, oscilloscope ? "sample" : "frequency", G_TYPE_INT, value->xValue, oscilloscope ? "amplitude" : "level",
                      G_TYPE_INT, value->yValue, nullptr);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), s));
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    Spectrel2Vis* self = ElementOf(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_NAVIGATION) {
        gdouble x = 0, y = 0;
        if (gst_navigation_event_get_type(event) == GST_NAVIGATION_EVENT_MOUSE_MOVE &&
            gst_navigation_event_parse_mouse_move_event(event, &x, &y))
            PostPointer(self, x, y);
    }
    return self->state.baseSrcEvent(pad, parent, event);
}

// Puts the element's defaults first among the sizes and rates downstream
// takes, so that a sink that takes any gets those instead of the base class's.
GstPadProbeReturn PreferDefaults(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* result = nullptr;
    gst_query_parse_caps_result(query, &result);
    if (!result || gst_caps_is_empty(result)) return GST_PAD_PROBE_OK;
    // What the element makes of what downstream takes: every field there to
    // fixate.
    GstCaps* made = gst_pad_get_pad_template_caps(pad);
    GstCaps* answer = gst_caps_intersect(result, made);
    gst_caps_unref(made);
    if (gst_caps_is_empty(answer)) {
        gst_caps_unref(answer);
        return GST_PAD_PROBE_OK;
    }
    GstCaps* preferred = gst_caps_copy(answer);
    for (guint i = 0; i < gst_caps_get_size(preferred); ++i) {
        GstStructure* s = gst_caps_get_structure(preferred, i);
        if (gst_structure_has_field(s, "width")) gst_structure_fixate_field_nearest_int(s, "width", kDefaultWidth);
        if (gst_structure_has_field(s, "height")) gst_structure_fixate_field_nearest_int(s, "height", kDefaultHeight);
        if (gst_structure_has_field(s, "framerate"))
            gst_structure_fixate_field_nearest_fraction(s, "framerate", kTicksPerThreeSeconds, kThreeSeconds);
    }
    preferred = gst_caps_merge(preferred, answer);
    gst_query_set_caps_result(query, preferred);
    gst_caps_unref(preferred);
    return GST_PAD_PROBE_OK;
}

gboolean Setup(GstAudioVisualizer* base) {
    const GstVideoInfo& video = base->vinfo;
    if (!IsFrameSize(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video))) {
        GST_ELEMENT_ERROR(base, CORE, NEGOTIATION,
                          ("A %dx%d picture is larger than the control draws (at most %lld pixels, either side up to %d)",
                           GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video), static_cast<long long>(kMaxFramePixels),
                           kMaxFrameSide),
                          (nullptr));
        return FALSE;
    }
    // A frame waits for its tick's whole block: the latency the base class
    // reports counts those samples on top of a frame's.
    Visualiser& state = ElementOf(base)->state;
    const std::lock_guard guard(state.lock);
    base->req_spf += static_cast<guint>(state.control.WindowArraySize());
    return TRUE;
}

// The base class draws nothing: the frames come from PushFrames.
gboolean Render(GstAudioVisualizer*, GstBuffer*, GstVideoFrame*) { return TRUE; }

gboolean DecideAllocation(GstAudioVisualizer* base, GstQuery* query) {
    if (!GST_AUDIO_VISUALIZER_CLASS(spectrel2_vis_parent_class)->decide_allocation(base, query)) return FALSE;
    Visualiser& state = ElementOf(base)->state;
    if (state.pool) gst_object_unref(state.pool);
    state.pool = nullptr;
    if (gst_query_get_n_allocation_pools(query) > 0) gst_query_parse_nth_allocation_pool(query, 0, &state.pool, nullptr, nullptr, nullptr);
    return TRUE;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    Spectrel2Vis* self = ElementOf(element);
    Visualiser& state = self->state;
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        const std::lock_guard guard(state.lock);
        StartFresh(state);
        if (!state.settingsFile.empty()) {
            const SettingsStatus loaded = state.control.LoadSettingsFile(state.settingsFile);
            if (loaded != SettingsStatus::Ok) {
                GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Cannot apply the settings in \"%s\"", state.settingsFile.c_str()),
                                  ("%s", loaded == SettingsStatus::Unreadable ? "the file cannot be read, or ends within the settings"
                                                                              : "the file holds no settings this control takes"));
                return GST_STATE_CHANGE_FAILURE;
            }
            state.journal.LoadedSettings(state.settingsFile);
        }
    }
    const GstStateChangeReturn result = GST_ELEMENT_CLASS(spectrel2_vis_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        if (state.pool) gst_object_unref(state.pool);
        state.pool = nullptr;
        state.started = false;
    }
    return result;
}

const PropertyInfo* ControlProperty(guint id) {
    const auto properties = Properties();
    if (id < kFirstControlProperty || id - kFirstControlProperty >= properties.size()) return nullptr;
    return &properties[id - kFirstControlProperty];
}

void SetObjectProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    Visualiser& state = ElementOf(object)->state;
    const std::lock_guard guard(state.lock);
    if (id == kSettingsProperty) {
        const char* path = g_value_get_string(value);
        state.settingsFile = path ? path : "";
    } else if (const PropertyInfo* property = ControlProperty(id)) {
        if (!WriteProperty(state.control, *property, value))
            g_warning("%s: the control does not take this value of %s", kElementName, param->name);
        else if (property->type == PropertyType::Font)
            state.journal.SetScaleFont(state.control.ScaleFont());
        else
            state.journal.SetProperty(*property, state.control.Property(property->name).value_or(0));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

void GetObjectProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    Visualiser& state = ElementOf(object)->state;
    const std::lock_guard guard(state.lock);
    if (id == kSettingsProperty) g_value_set_string(value, state.settingsFile.c_str());
    else if (const PropertyInfo* property = ControlProperty(id)) ReadProperty(state.control, *property, value);
    else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
}

void Finalize(GObject* object) {
    Visualiser& state = ElementOf(object)->state;
    if (state.pool) gst_object_unref(state.pool);
    std::destroy_at(&state);
    G_OBJECT_CLASS(spectrel2_vis_parent_class)->finalize(object);
}

}  // namespace
}  // namespace spectrel2::gst

static void spectrel2_vis_class_init(Spectrel2VisClass* klass) {
    using namespace spectrel2::gst;
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetObjectProperty;
    objectClass->get_property = GetObjectProperty;
    objectClass->finalize = Finalize;
    g_object_class_install_property(
        objectClass, kSettingsProperty,
        g_param_spec_string("settings", "Settings",
                            "A file of saved settings (a compound file or a bare set) applied when the stream starts", nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    InstallProperties(objectClass, kFirstControlProperty);

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Spectrel2 visualisation", "Visualization",
                                          "Oscilloscope, dB spectrum curves and gradient bars with grid, scales and border",
                                          "Spectrel2");
    elementClass->change_state = ChangeState;

    GstAudioVisualizerClass* visualizerClass = GST_AUDIO_VISUALIZER_CLASS(klass);
    visualizerClass->setup = Setup;
    visualizerClass->render = Render;
    visualizerClass->decide_allocation = DecideAllocation;
}

static void spectrel2_vis_init(Spectrel2Vis* self) {
    using namespace spectrel2::gst;
    std::construct_at(&self->state);
    Visualiser& state = self->state;
    GstElement* element = GST_ELEMENT(self);
    state.sinkPad = gst_element_get_static_pad(element, "sink");
    state.srcPad = gst_element_get_static_pad(element, "src");
    // The element holds its pads; these are borrowed.
    gst_object_unref(state.sinkPad);
    gst_object_unref(state.srcPad);
    state.baseChain = GST_PAD_CHAINFUNC(state.sinkPad);
    state.baseSinkEvent = GST_PAD_EVENTFUNC(state.sinkPad);
    state.baseSrcEvent = GST_PAD_EVENTFUNC(state.srcPad);
    gst_pad_set_chain_function(state.sinkPad, Chain);
    gst_pad_set_event_function(state.sinkPad, SinkEvent);
    gst_pad_set_event_function(state.srcPad, SrcEvent);
    gst_pad_add_probe(state.srcPad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      PreferDefaults, nullptr, nullptr);
}

namespace spectrel2::gst {

GType VisualiserType() { return spectrel2_vis_get_type(); }

bool RegisterVisualiser(GstPlugin* plugin) {
    return gst_element_register(plugin, kElementName, GST_RANK_NONE, VisualiserType()) != FALSE;
}

}  // namespace spectrel2::gst
