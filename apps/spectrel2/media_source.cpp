/*
 * Decodes one audio input into interleaved 16-bit samples in memory and hands them out as an
 * AudioSource. DecodeMedia runs a Decoder once: Open finds the stream, opens its codec and sets up
 * the converter; Decode then feeds packets to the codec, Receive drains the frames and Append
 * converts them into samples_, which Run moves into a MemorySource. These steps share the
 * Decoder's members, so their order is fixed. Failures come back as text, an empty optional
 * meaning success, while a failed allocation of the codec context, packet or frame throws
 * std::bad_alloc.
 */
#include "apps/spectrel2/media_source.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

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
// 2147483 Hz, the highest rate whose product with 1000 still fits in an int32_t.
constexpr int64_t kMaxRate = std::numeric_limits<int32_t>::max() / 1000;

// The FFmpeg free functions take the address of a pointer and null it. Here that is the functor's
// own copy of the argument, which is enough because unique_ptr forgets its pointer itself.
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

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The decoded samples, held whole.
class MemorySource final : public AudioSource {
public:
    // `channels` must be at least 1, since Frames() divides by it; Open has made sure of that
    // before Run gets here.
    MemorySource(int32_t rate, int32_t channels, std::vector<int16_t> samples)
        : rate_(rate), channels_(channels), samples_(std::move(samples)) {}
    int32_t Rate() const override { return rate_; }
    int32_t Channels() const override { return channels_; }
    int64_t Frames() const override { return static_cast<int64_t>(samples_.size()) / channels_; }
    // The buffer is cleared first, so whatever lies outside the audio reads as silence. With 100
    // stereo frames, start 98 and room for 8 values, `from` is 196, 4 samples are copied and the
    // last 4 values stay 0.
    void Read(int64_t start, std::span<int16_t> out) override {
        std::fill(out.begin(), out.end(), int16_t{0});
        // Must come before the cast below, which would turn a negative start into a huge index.
        if (start < 0 || start >= Frames()) return;
        const auto from = static_cast<std::size_t>(start) * static_cast<std::size_t>(channels_);
        const std::size_t count = std::min(out.size(), samples_.size() - from);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin());
    }

private:
    int32_t rate_;
    int32_t channels_;
    std::vector<int16_t> samples_;
};

// Good for one Run: the samples are moved out at the end and the limits and stream state are not
// reset.
class Decoder {
public:
    Decoder(const std::string& path, const DecodeChoice& choice) : path_(path), choice_(choice) {}

    std::variant<std::unique_ptr<AudioSource>, std::string> Run() {
        if (auto error = Open()) return *error;
        if (auto error = Decode()) return *error;
        return std::unique_ptr<AudioSource>(std::make_unique<MemorySource>(rate_, outChannels_, std::move(samples_)));
    }

private:
    std::optional<std::string> Fail(const std::string& what) const {
        return "cannot read '" + (path_ == "-" ? std::string("standard input") : path_) + "': " + what;
    }

    std::optional<std::string> Open() {
        // This limit is process-wide in libavutil, not tied to this decoder, so it also holds for
        // other FFmpeg work in the program.
        av_max_alloc(kLargestMediaAllocation);
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "protocol_whitelist", kProtocols, 0);
        av_dict_set(&settings, "format_whitelist", kDemuxers, 0);
        AVFormatContext* raw = nullptr;
        // "file:" in front: a name with a colon stays a file name.
        const std::string url = path_ == "-" ? "pipe:0" : "file:" + path_;
        const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &settings);
        // avformat_open_input leaves the entries it did not use in the dictionary, so it is freed
        // on success and on failure alike.
        av_dict_free(&settings);
        // A format outside the list is refused as invalid.
        const bool unknown = opened == AVERROR_INVALIDDATA || opened == AVERROR(EINVAL);
        if (opened < 0) return Fail(unknown ? "not an audio file this command reads" : AvError(opened));
        // Ownership starts only here: on failure avformat_open_input has already freed the
        // context.
        format_.reset(raw);
        // Packets read ahead for probing are buffered by the library and come again from
        // av_read_frame, so a pipe loses nothing.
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
        // Half a second at 44100 Hz gives 22050 + 1 = 22051 frames. Without a limit maxFrames_
        // keeps its huge default.
        if (choice_.seconds) {
            // One frame beyond the limit, so the last block still reads audio.
            maxFrames_ = static_cast<int64_t>(std::ceil(*choice_.seconds * rate_)) + 1;
        }
        const int channels = codec_->ch_layout.nb_channels;
        if (channels < 1) return Fail("no channels");
        // Keeps the index `frame[c]` in Append inside a frame. Numbers are 0-based here and
        // 1-based in the message: picking 2 from a stereo file reports "no channel 3".
        for (const int32_t c : choice_.picked) {
            if (c >= channels) {
                return Fail("has " + std::to_string(channels) + " channels, no channel " + std::to_string(c + 1));
            }
        }
        return SetUpConversion(channels);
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

    // Reads until the stream ends or maxFrames_ is reached. The limit is checked between packets,
    // so a packet may overshoot it and Trim cuts the excess.
    std::optional<std::string> Decode() {
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame) throw std::bad_alloc();
        while (Frames() < maxFrames_) {
            const int read = av_read_frame(format_.get(), packet.get());
            if (read == AVERROR_EOF) break;
            if (read < 0) return Fail(AvError(read));
            if (packet->stream_index == stream_) {
                const int sent = avcodec_send_packet(codec_.get(), packet.get());
                // The packet object is reused, so its data is released before the next
                // av_read_frame; the codec keeps its own reference to what it needs.
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) return Fail("damaged audio data: " + AvError(sent));
                if (auto error = Receive(frame.get())) return error;
            } else {
                av_packet_unref(packet.get());
            }
        }
        if (Frames() >= maxFrames_) return Trim();
        // A null packet tells the codec that the input is over, and Receive then collects the
        // frames it still held back. At the limit this is skipped, as those frames would be
        // trimmed anyway.
        avcodec_send_packet(codec_.get(), nullptr);
        if (auto error = Receive(frame.get())) return error;
        return Trim();
    }

    int64_t Frames() const { return static_cast<int64_t>(samples_.size()) / std::max(outChannels_, 1); }

    std::optional<std::string> Trim() {
        // The product is formed only when there are more frames than the limit, so the huge
        // default of maxFrames_ is never multiplied.
        if (Frames() > maxFrames_) samples_.resize(static_cast<std::size_t>(maxFrames_ * outChannels_));
        return std::nullopt;
    }

    // Drains the codec until it wants more input (EAGAIN) or has ended (EOF), both of which count
    // as success. Emptying it after each packet makes room for the next.
    std::optional<std::string> Receive(AVFrame* frame) {
        for (;;) {
            const int got = avcodec_receive_frame(codec_.get(), frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return std::nullopt;
            if (got < 0) return Fail("damaged audio data: " + AvError(got));
            // The converter reads the planes of the format it was made for,
            // and the decoder's own context follows the stream: a frame of
            // other channels or another format would be read out of bounds.
            if (frame->sample_rate != rate_ || frame->ch_layout.nb_channels != sampleChannels_ ||
                frame->format != sampleFormat_) {
                return Fail("its format changes midway");
            }
            // extended_data rather than data, because planar audio with more than eight channels
            // does not fit in the fixed data array.
            const bool converted = Append(frame->extended_data, frame->nb_samples);
            av_frame_unref(frame);
            if (!converted) return Fail("cannot convert its samples");
        }
    }

    // Converts one decoded frame into the scratch buffer converted_, then appends the `n` frames
    // the converter really delivered, which may be fewer than `count`.
    bool Append(uint8_t** data, int count) {
        if (count < 0) return false;
        converted_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(fileChannels_));
        uint8_t* out = reinterpret_cast<uint8_t*>(converted_.data());
        const int n = swr_convert(resampler_.get(), &out, count, const_cast<const uint8_t**>(data), count);
        if (n < 0) return false;
        for (int i = 0; i < n; ++i) {
            const int16_t* frame = converted_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(fileChannels_);
            if (choice_.picked.empty()) {
                samples_.insert(samples_.end(), frame, frame + fileChannels_);
            } else {
                // Channels are stored in the order they were picked, so {1, 0} swaps left and
                // right.
                for (const int32_t c : choice_.picked) samples_.push_back(frame[c]);
            }
        }
        return true;
    }

    std::string path_;
    DecodeChoice choice_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    AVSampleFormat sampleFormat_ = AV_SAMPLE_FMT_NONE;  // what the converter takes
    int sampleChannels_ = 0;
    int stream_ = -1;
    int32_t rate_ = 0;
    int32_t fileChannels_ = 0;  // channels out of the converter
    int32_t outChannels_ = 0;   // channels the control sees
    int64_t maxFrames_ = std::numeric_limits<int64_t>::max();
    std::vector<int16_t> converted_;
    std::vector<int16_t> samples_;
};

}  // namespace

// The log level is process-wide too. With FFmpeg silenced, the returned text is the only report of
// a failure.
std::variant<std::unique_ptr<AudioSource>, std::string> DecodeMedia(const std::string& path, const DecodeChoice& channels) {
    av_log_set_level(AV_LOG_QUIET);
    return Decoder(path, channels).Run();
}

}  // namespace spectrel2::app
