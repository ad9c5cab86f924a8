#include "apps/view/sound.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace spectrel2::view {

namespace {

using Clock = std::chrono::steady_clock;

// Recorded in chunks of about 10 ms: the picture shows sound that recent.
constexpr int32_t kChunksPerSecond = 100;
// Played in chunks of about 50 ms: a stop is noticed that soon, the latency
// reports come often enough to keep the picture on the sound (the clock
// carries it between them), and a file that plays wakes the thread and the
// server 20 times a second.
constexpr int32_t kPlaybackChunksPerSecond = 20;
// One second at 44100 Hz is 44100 frames, more than the viewer's largest transform of 16384, so
// Latest can fill such a block from the ring alone.
constexpr int32_t kKeptSeconds = 1;
constexpr const char* kApplication = "spectrel2";
// What the server may hold ahead of the speaker while playing: enough to
// survive a busy machine, and the picture is corrected for it anyway.
constexpr uint32_t kPlaybackBufferMs = 200;

pa_sample_spec SampleFormat(SoundFormat format) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(format.rate);
    sampleFormat.channels = uint8_t(format.channels);
    return sampleFormat;
}

// Counts whole frames first and multiplies afterwards, so the result never splits a frame: 200 ms
// of 44100 Hz stereo is 8820 frames, or 35280 bytes. The 64-bit product keeps rate times ms from
// overflowing.
uint32_t BytesFor(SoundFormat format, uint32_t ms) {
    return uint32_t(int64_t{format.rate} * ms / 1000) * uint32_t(format.channels) * sizeof(int16_t);
}

std::string ServerError(const char* what, int error) { return std::string(what) + ": " + pa_strerror(error); }


}  // namespace

std::variant<std::unique_ptr<Playback>, std::string> Playback::Start(std::unique_ptr<app::AudioSource> source,
                                                                      const std::string& streamName) {
    const SoundFormat format{source->Rate(), source->Channels()};
    const pa_sample_spec sampleFormat = SampleFormat(format);
    pa_buffer_attr buffer{};
    // uint32_t(-1) leaves a field to the server; only tlength, the fill the server aims for, is
    // chosen here.
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = BytesFor(format, kPlaybackBufferMs);
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, kApplication, PA_STREAM_PLAYBACK, nullptr, streamName.c_str(), &sampleFormat,
                                      nullptr, &buffer, &error);
    if (!stream) return ServerError("the sound server does not play", error);
    auto playback = std::make_unique<Playback>(Key{}, std::move(source), stream);
    // The thread holds a raw pointer to the heap object, which stays put when the unique_ptr is
    // moved; the destructor joins before that memory goes.
    playback->thread_ = std::thread([p = playback.get()] { p->Run(); });
    return playback;
}

Playback::Playback(Key, std::unique_ptr<app::AudioSource> source, pa_simple* stream)
    : source_(std::move(source)), format_{source_->Rate(), source_->Channels()}, stream_(stream) {}

Playback::~Playback() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pa_simple_free(stream_);
}

void Playback::Run() {
    const int64_t chunkFrames = std::max(format_.rate / kPlaybackChunksPerSecond, 1);
    std::vector<int16_t> chunk(std::size_t(chunkFrames) * std::size_t(format_.channels));
    int error = 0;
    for (int64_t at = 0; !stop_; at += chunkFrames) {
        // Until the file's end, however long: a stream tells it only there.
        const int64_t frames = source_->Read(at, chunk);
        if (frames <= 0) break;
        if (pa_simple_write(stream_, chunk.data(), std::size_t(frames) * std::size_t(format_.channels) * 2, &error) < 0) {
            lost_ = true;
            break;
        }
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        if (latency == pa_usec_t(-1)) {
            lost_ = true;
            break;
        }
        std::scoped_lock lock(mutex_);
        written_ = at + frames;
        heardAtReport_ = std::max<int64_t>(written_ - int64_t(latency * uint64_t(format_.rate) / 1000000), 0);
        reportTime_ = Clock::now();
    }
    if (!stop_ && !lost_ && pa_simple_drain(stream_, &error) < 0) lost_ = true;
    {
        std::scoped_lock lock(mutex_);
        heardAtReport_ = written_;
        reportTime_ = Clock::now();
    }
    finished_ = true;
}

int64_t Playback::HeardFrame() const {
    std::scoped_lock lock(mutex_);
    if (written_ == 0) return 0;
    // Between reports the speaker moves on at the rate, but never past what
    // has been written.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - reportTime_).count();
    return std::min(heardAtReport_ + since * format_.rate / 1000000, written_);
}

std::variant<std::unique_ptr<Capture>, std::string> Capture::Start(const std::string& sourceName, SoundFormat format,
                                                                    const std::string& streamName) {
    const pa_sample_spec sampleFormat = SampleFormat(format);
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    // One chunk per fragment, 1764 bytes for 10 ms of 44100 Hz stereo, so that data arrives in
    // step with the reads in Run.
    buffer.fragsize = BytesFor(format, 1000 / kChunksPerSecond);
    int error = 0;
    // The server's own name for the monitor of whatever the default output is.
    const std::string device = sourceName.empty() ? "@DEFAULT_MONITOR@" : sourceName;
    pa_simple* stream = pa_simple_new(nullptr, kApplication, PA_STREAM_RECORD, device.c_str(), streamName.c_str(),
                                      &sampleFormat, nullptr, &buffer, &error);
    if (!stream) return ServerError(("the sound server does not record from '" + device + "'").c_str(), error);
    auto capture = std::make_unique<Capture>(Key{}, format, stream);
    capture->thread_ = std::thread([c = capture.get()] { c->Run(); });
    return capture;
}

Capture::Capture(Key, SoundFormat format, pa_simple* stream)
    : format_(format),
      stream_(stream),
      ring_(std::size_t(format.rate) * std::size_t(format.channels) * kKeptSeconds, int16_t{0}) {}

Capture::~Capture() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pa_simple_free(stream_);
}

void Capture::Run() {
    const std::size_t chunkSamples =
        std::size_t(std::max(format_.rate / kChunksPerSecond, 1)) * std::size_t(format_.channels);
    std::vector<int16_t> chunk(chunkSamples);
    int error = 0;
    while (!stop_) {
        // Blocks until a whole chunk is there, without holding mutex_, so Latest can answer
        // meanwhile. After a failure the ring keeps its last samples and Latest returns false.
        if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) {
            failed_ = true;
            return;
        }
        std::scoped_lock lock(mutex_);
        for (const int16_t sample : chunk) {
            ring_[next_] = sample;
            next_ = (next_ + 1) % ring_.size();
        }
    }
}

bool Capture::Latest(std::span<int16_t> out) const {
    std::scoped_lock lock(mutex_);
    // Whole frames, at most the ring's length: anything older reads as silence.
    const std::size_t wanted = std::min(out.size(), ring_.size());
    const std::size_t silent = out.size() - wanted;
    std::fill_n(out.begin(), silent, int16_t{0});
    // next_ marks the oldest sample, so the newest ones end just before it. Adding the ring's size
    // first keeps the unsigned difference from wrapping below zero: size 8, next_ 3 and wanted 4
    // give 7, followed by 0, 1 and 2.
    std::size_t from = (next_ + ring_.size() - wanted) % ring_.size();
    for (std::size_t i = silent; i < out.size(); ++i) {
        out[i] = ring_[from];
        from = (from + 1) % ring_.size();
    }
    return !failed_;
}

}  // namespace spectrel2::view
