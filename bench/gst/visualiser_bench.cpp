// spectrel2vis beside spectrascope (gst-plugins-bad) in the same pipeline:
// 60 s of stereo at 44.1 kHz from audiotestsrc through the visualiser at
// 800 x 400 and 100/3 frames per second (one per tick) into fakesink, without
// a clock, all in one streaming thread. "realtime" is seconds of audio per
// second of wall time; "frame" the wall time per frame. Pin it to one core to
// measure one core: taskset -c 0 build/bench/gst/spectrel2_bench_gst

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst/visualiser.hpp"

namespace {

constexpr int kSeconds = 60;
constexpr int kRate = 44100;
constexpr int kSamplesPerBuffer = 1024;
constexpr int kFramesPerThreeSeconds = 100;

void StartGstreamer() {
    static const bool started = [] {
        gst_init(nullptr, nullptr);
        return spectrel2::gst::RegisterVisualiser(nullptr);
    }();
    (void)started;
}

// Plays the pipeline to its end; false when it fails.
bool Play(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        if (error) g_error_free(error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

void Visualise(benchmark::State& state, const char* element) {
    StartGstreamer();
    const int buffers = kSeconds * kRate / kSamplesPerBuffer;
    const std::string description =
        "audiotestsrc wave=sine freq=440 num-buffers=" + std::to_string(buffers) +
        " samplesperbuffer=" + std::to_string(kSamplesPerBuffer) + " ! audio/x-raw,format=S16LE,rate=" +
        std::to_string(kRate) + ",channels=2 ! " + element + " ! video/x-raw,width=800,height=400,framerate=" +
        std::to_string(kFramesPerThreeSeconds) + "/3 ! fakesink sync=false";
    for (auto _ : state) {
        if (!Play(description)) {
            state.SkipWithError(("the pipeline with " + std::string(element) + " failed").c_str());
            return;
        }
    }
    const double audioSeconds = static_cast<double>(buffers) * kSamplesPerBuffer / kRate;
    const double frames = audioSeconds * kFramesPerThreeSeconds / 3;
    state.counters["realtime"] = benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frame"] = benchmark::Counter(frames * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

}  // namespace

// With --benchmark_repetitions=N, "min" and "median" of the N runs.
BENCHMARK_CAPTURE(Visualise, spectrel2vis_normal, "spectrel2vis")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(Visualise, spectrel2vis_fire, "spectrel2vis vis-type=fire")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
BENCHMARK_CAPTURE(Visualise, spectrascope, "spectrascope")->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);
