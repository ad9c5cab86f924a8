#include "apps/spectrel2/media_source.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <optional>

#include "apps/spectrel2/interrupt.hpp"

namespace spectrel2::app {
namespace {

// Only local files and pipes: a name never becomes a network address, and a
// playlist or concatenation format never opens further files.
constexpr const char* kProtocols = "file,pipe";
constexpr const char* kDemuxers = "wav,w64,flac,ogg,mp3,aac,mov,matroska,aiff,caf,au,avi";
// The largest single allocation the media libraries may make: far above any
// frame this command encodes (a 2^26-pixel picture in 24 bits is 192 MiB), far
// below what a few hostile header bytes can ask for (a chunk size near 2^31).
constexpr size_t kLargestMediaAllocation = size_t(256) << 20;
constexpr int64_t kMaxRate = std::numeric_limits<int32_t>::max() / 1000;
// What FFmpeg reads from the input at a time.
constexpr int kInputBufferBytes = 64 << 10;
// How far behind its latest start a reader may still look: a little room for
// a reader whose place steps back now and then (a player's latency report).
constexpr int64_t kHeldBehindSeconds = 1;

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct InputReaderFreer {
    // The buffer may have been replaced by FFmpeg since it was given.
    void operator()(AVIOContext* c) const {
        av_freep(&c->buffer);
        avio_context_free(&c);
    }
};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg reads the input through these: the one descriptor, a stream's
// reads waiting for their bytes until a stop is asked for.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
    auto& input = *static_cast<InputFile*>(opaque);
    const auto [status, bytes] = input.Read({buffer, static_cast<std::size_t>(size)});
    switch (status) {
    case InputFile::Status::Ok:
        return static_cast<int>(bytes);
    case InputFile::Status::End:
        return AVERROR_EOF;
    case InputFile::Status::Interrupted:
        return AVERROR_EXIT;
    case InputFile::Status::Failed:
        break;
    }
    return AVERROR(EIO);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto& input = *static_cast<InputFile*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(input.Size());
    const off_t at = lseek(input.Descriptor(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

int StopRequested(void*) { return InterruptSignal() != 0 ? 1 : 0; }

// One input through the demuxer, the decoder and the converter, a packet at
// a time.
class StreamDecoder {
public:
    StreamDecoder(InputFile input, const DecodeChoice& choice) : input_(std::move(input)), choice_(choice) {}
    // FFmpeg holds the input's address.
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    std::optional<std::string> Open() {
        av_max_alloc(kLargestMediaAllocation);
        auto* buffer = static_cast<uint8_t*>(av_malloc(kInputBufferBytes));
        if (!buffer) throw std::bad_alloc();
        io_.reset(avio_alloc_context(buffer, kInputBufferBytes, 0, &input_, ReadInput, nullptr,
                                     input_.Seekable() ? SeekInput : nullptr));
        if (!io_) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        io_->seekable = input_.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) throw std::bad_alloc();
        raw->pb = io_.get();
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->interrupt_callback = {StopRequested, nullptr};
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "protocol_whitelist", kProtocols, 0);
        av_dict_set(&settings, "format_whitelist", kDemuxers, 0);
        // The name only helps the format check (its extension); the bytes
        // come from the descriptor.
        const std::string name = input_.Path() == "-" ? std::string() : input_.Path();
        const int opened = avformat_open_input(&raw, name.c_str(), nullptr, &settings);
        av_dict_free(&settings);
        // A format outside the list is refused as invalid.
        const bool unknown = opened == AVERROR_INVALIDDATA || opened == AVERROR(EINVAL);
        if (opened < 0) return Fail(unknown ? "not an audio file this command reads" : AvError(opened));
        format_.reset(raw);
        if (const int found = avformat_find_stream_info(raw, nullptr); found < 0) return Fail(AvError(found));
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return Fail("no audio stream");
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) throw std::bad_alloc();
        if (avcodec_parameters_to_context(codec_.get(), raw->streams[stream_]->codecpar) < 0 ||
            avcodec_open2(codec_.get(), codec, nullptr) < 0) {
            return Fail("cannot decode its audio");
        }
        rate_ = codec_->sample_rate;
        if (rate_ <= 0 || rate_ > kMaxRate) return Fail("sample rate " + std::to_string(rate_) + " Hz");
        if (choice_.seconds) {
            // One frame beyond the limit, so the last block still reads audio.
            maxFrames_ = static_cast<int64_t>(std::min(std::ceil(*choice_.seconds * rate_), kFramesBeyondAnyFile)) + 1;
        }
        const int channels = codec_->ch_layout.nb_channels;
        if (channels < 1) return Fail("no channels");
        for (const int32_t c : choice_.picked) {
            if (c >= channels) {
                return Fail("has " + std::to_string(channels) + " channels, no channel " + std::to_string(c + 1));
            }
        }
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet_ || !frame_) throw std::bad_alloc();
        return SetUpConversion(channels);
    }

    int32_t Rate() const { return rate_; }
    int32_t Channels() const { return outChannels_; }

    // The length the container announces, within the limit asked for.
    int64_t ExpectedFrames() const {
        const AVStream* stream = format_->streams[stream_];
        double seconds = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
            seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        }
        return static_cast<int64_t>(std::min({seconds * rate_, kFramesBeyondAnyFile, static_cast<double>(maxFrames_)}));
    }

    // Appends the next frames to `out`: at least one, unless the audio ends.
    void DecodeMore(std::vector<int16_t>& out) {
        const std::size_t before = out.size();
        while (!ended_ && out.size() == before) Step(out);
    }
    bool Ended() const { return ended_; }
    // Why the audio ended early, or empty.
    const std::string& Failure() const { return failure_; }

private:
    // Far beyond what any input holds, and well inside 64-bit counts.
    static constexpr double kFramesBeyondAnyFile = 1e15;

    std::optional<std::string> Fail(const std::string& what) const {
        if (InterruptSignal() != 0) return "interrupted";
        return "cannot read " + input_.Name() + ": " + what;
    }

    // A stop or the end of the data ends the audio quietly; damage with a message.
    void End(const std::string& failure = {}) {
        ended_ = true;
        if (InterruptSignal() == 0 && !failure.empty()) failure_ = *Fail(failure);
    }

    // Interleaved 16 bits at the file's rate: all channels when some are
    // picked, else mono or stereo, mixed down by the standard matrix.
    std::optional<std::string> SetUpConversion(int channels) {
        AVChannelLayout in{};
        // An unspecified layout carries only a channel count; the default layout for that count
        // gives the converter speaker positions to mix by.
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, channels);
        } else {
            av_channel_layout_copy(&in, &codec_->ch_layout);
        }
        AVChannelLayout out{};
        if (!choice_.picked.empty()) {
            // With equal layouts on both sides nothing is mixed, and Append picks the channels
            // afterwards. Picking two of six gives fileChannels_ 6 and outChannels_ 2.
            av_channel_layout_copy(&out, &in);
            fileChannels_ = channels;
            outChannels_ = static_cast<int32_t>(choice_.picked.size());
        } else {
            outChannels_ = std::min(channels, 2);
            fileChannels_ = outChannels_;
            av_channel_layout_default(&out, outChannels_);
        }
        SwrContext* raw = nullptr;
        sampleFormat_ = codec_->sample_fmt;
        sampleChannels_ = channels;
        // The rate is the same on both sides, so only sample format and layout change, and Append
        // needs no more output room than it has input frames.
        const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, rate_, &in, sampleFormat_, rate_, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        // A sample format or layout the converter does not know is the file's fault.
        if (made < 0 || !raw) return Fail("cannot convert its samples");
        resampler_.reset(raw);
        if (swr_init(raw) < 0) return Fail("cannot convert its samples");
        return std::nullopt;
    }

    // One packet into the decoder (or, after the last, the flush), and what
    // comes out of it.
    void Step(std::vector<int16_t>& out) {
        if (!draining_) {
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read == AVERROR_EOF) {
                avcodec_send_packet(codec_.get(), nullptr);
                draining_ = true;
            } else if (read < 0) {
                return End(AvError(read));
            } else if (packet_->stream_index == stream_) {
                const int sent = avcodec_send_packet(codec_.get(), packet_.get());
                av_packet_unref(packet_.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) return End("damaged audio data: " + AvError(sent));
            } else {
                av_packet_unref(packet_.get());
                return;
            }
        }
        Receive(out);
    }

    void Receive(std::vector<int16_t>& out) {
        while (!ended_) {
            const int got = avcodec_receive_frame(codec_.get(), frame_.get());
            if (got == AVERROR_EOF) return End();
            if (got == AVERROR(EAGAIN)) return;
            if (got < 0) return End("damaged audio data: " + AvError(got));
            // The converter reads the planes of the format it was made for,
            // and the decoder's own context follows the stream: a frame of
            // other channels or another format would be read out of bounds.
            if (frame_->sample_rate != rate_ || frame_->ch_layout.nb_channels != sampleChannels_ ||
                frame_->format != sampleFormat_) {
                return End("its format changes midway");
            }
            const bool converted = Append(frame_->extended_data, frame_->nb_samples, out);
            av_frame_unref(frame_.get());
            if (!converted) return End("cannot convert its samples");
        }
    }

    bool Append(uint8_t** data, int count, std::vector<int16_t>& out) {
        if (count < 0) return false;
        converted_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(fileChannels_));
        uint8_t* into = reinterpret_cast<uint8_t*>(converted_.data());
        const int n = swr_convert(resampler_.get(), &into, count, const_cast<const uint8_t**>(data), count);
        if (n < 0) return false;
        const int64_t taken = std::min<int64_t>(n, maxFrames_ - produced_);
        for (int64_t i = 0; i < taken; ++i) {
            const int16_t* frame = converted_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(fileChannels_);
            if (choice_.picked.empty()) {
                out.insert(out.end(), frame, frame + fileChannels_);
            } else {
                for (const int32_t c : choice_.picked) out.push_back(frame[c]);
            }
        }
        produced_ += taken;
        if (produced_ >= maxFrames_) End();
        return true;
    }

    // Declared in the order they depend on each other: each is released
    // before what it uses.
    InputFile input_;
    DecodeChoice choice_;
    std::unique_ptr<AVIOContext, InputReaderFreer> io_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    std::unique_ptr<AVPacket, PacketFreer> packet_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    AVSampleFormat sampleFormat_ = AV_SAMPLE_FMT_NONE;  // what the converter takes
    int sampleChannels_ = 0;
    int stream_ = -1;
    int32_t rate_ = 0;
    int32_t fileChannels_ = 0;  // channels out of the converter
    int32_t outChannels_ = 0;   // channels the control sees
    int64_t maxFrames_ = std::numeric_limits<int64_t>::max();
    int64_t produced_ = 0;
    bool draining_ = false;  // the packets have run out; the decoder gives what it holds
    bool ended_ = false;
    std::string failure_;
    std::vector<int16_t> converted_;
};

// The frames of one stream that some reader may still ask for, shared by
// its readers. One reader at a time runs the decoder, without holding up
// the others' copying of frames already decoded.
class SharedStream {
public:
    using Place = std::list<int64_t>::iterator;

    explicit SharedStream(std::unique_ptr<StreamDecoder> decoder)
        : decoder_(std::move(decoder)),
          rate_(decoder_->Rate()),
          channels_(decoder_->Channels()),
          expected_(decoder_->ExpectedFrames()),
          heldBehind_(kHeldBehindSeconds * rate_) {}

    int32_t Rate() const { return rate_; }
    int32_t Channels() const { return channels_; }
    int64_t Frames() const { return length_.load(); }
    int64_t ExpectedFrames() const { return Frames() == AudioSource::kUnknownFrames ? expected_ : Frames(); }
    std::string Failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    // A new reader's place: the earliest frame held.
    Place Join() {
        std::lock_guard lock(mutex_);
        return places_.insert(places_.end(), first_);
    }
    void Leave(Place place) {
        std::lock_guard lock(mutex_);
        places_.erase(place);
        DropPassed();
    }

    int64_t Read(Place place, int64_t start, std::span<int16_t> out) {
        std::fill(out.begin(), out.end(), int16_t{0});
        const auto frames = static_cast<int64_t>(out.size() / static_cast<std::size_t>(channels_));
        const int64_t end = start > kLastFrame - frames ? kLastFrame : start + frames;
        {
            std::lock_guard lock(mutex_);
            *place = start;
        }
        DecodeUntil(end);
        std::lock_guard lock(mutex_);
        const int64_t from = std::max(start, first_), to = std::min(end, DecodedEnd());
        if (from < to) {
            const auto skip = static_cast<std::ptrdiff_t>((from - first_) * channels_);
            const auto count = static_cast<std::ptrdiff_t>((to - from) * channels_);
            const auto into = static_cast<std::ptrdiff_t>((from - start) * channels_);
            std::copy_n(held_.begin() + skip, count, out.begin() + into);
        }
        DropPassed();
        return std::clamp<int64_t>(std::min(end, DecodedEnd()) - start, 0, frames);
    }

private:
    static constexpr int64_t kLastFrame = AudioSource::kUnknownFrames - 1;

    int64_t DecodedEnd() const { return first_ + static_cast<int64_t>(held_.size()) / channels_; }
    bool Has(int64_t end) const { return ended_ || DecodedEnd() >= end; }

    void DecodeUntil(int64_t end) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (Has(end)) return;
            }
            std::lock_guard decoding(decodeMutex_);
            {
                // Another reader may have decoded them meanwhile.
                std::lock_guard lock(mutex_);
                if (Has(end)) return;
            }
            piece_.clear();
            decoder_->DecodeMore(piece_);
            std::lock_guard lock(mutex_);
            held_.insert(held_.end(), piece_.begin(), piece_.end());
            if (decoder_->Ended()) {
                ended_ = true;
                failure_ = decoder_->Failure();
                length_ = DecodedEnd();
            }
            DropPassed();
        }
    }

    // Lets go of the frames every reader has passed. Under mutex_.
    void DropPassed() {
        if (places_.empty()) return;
        const int64_t keepFrom = *std::min_element(places_.begin(), places_.end()) - heldBehind_;
        const int64_t dropped = std::clamp<int64_t>(keepFrom - first_, 0, DecodedEnd() - first_);
        if (dropped == 0) return;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(dropped * channels_));
        first_ += dropped;
    }

    std::mutex decodeMutex_;
    std::unique_ptr<StreamDecoder> decoder_;  // under decodeMutex_
    std::vector<int16_t> piece_;              // under decodeMutex_
    const int32_t rate_;
    const int32_t channels_;
    const int64_t expected_;
    const int64_t heldBehind_;
    std::atomic<int64_t> length_{AudioSource::kUnknownFrames};
    mutable std::mutex mutex_;
    // Under mutex_: the frames from first_ on, interleaved.
    std::deque<int16_t> held_;
    int64_t first_ = 0;
    bool ended_ = false;
    std::string failure_;
    std::list<int64_t> places_;  // each reader's latest start
};

class StreamReader final : public AudioSource {
public:
    explicit StreamReader(std::shared_ptr<SharedStream> stream) : stream_(std::move(stream)), place_(stream_->Join()) {}
    ~StreamReader() override { stream_->Leave(place_); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    int32_t Rate() const override { return stream_->Rate(); }
    int32_t Channels() const override { return stream_->Channels(); }
    int64_t Frames() const override { return stream_->Frames(); }
    int64_t ExpectedFrames() const override { return stream_->ExpectedFrames(); }
    int64_t Read(int64_t start, std::span<int16_t> out) override { return stream_->Read(place_, start, out); }
    std::unique_ptr<AudioSource> Share() override { return std::make_unique<StreamReader>(stream_); }
    std::string Failure() const override { return stream_->Failure(); }

private:
    std::shared_ptr<SharedStream> stream_;
    SharedStream::Place place_;
};

}  // namespace

std::variant<std::unique_ptr<AudioSource>, std::string> DecodeMedia(InputFile input, const DecodeChoice& channels) {
    av_log_set_level(AV_LOG_QUIET);
    auto decoder = std::make_unique<StreamDecoder>(std::move(input), channels);
    if (auto error = decoder->Open()) return *error;
    return std::unique_ptr<AudioSource>(std::make_unique<StreamReader>(std::make_shared<SharedStream>(std::move(decoder))));
}

}  // namespace spectrel2::app
