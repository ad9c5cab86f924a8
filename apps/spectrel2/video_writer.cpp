#include "apps/spectrel2/video_writer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <variant>
#include <vector>

#include "apps/spectrel2/output_file.hpp"

namespace spectrel2::app {

struct VideoPicture {
    AVFrame* frame = nullptr;
};

void VideoPictureFreer::operator()(VideoPicture* picture) const {
    av_frame_free(&picture->frame);
    delete picture;
}

namespace {

constexpr AVRational kMillisecond{1, 1000};
constexpr int64_t kAudioChunkFrames = 4096;
constexpr int kFallbackAudioRate = 48000;
constexpr int64_t kAudioBitsPerSecondPerChannel = 80000;
constexpr double kKeyframeSeconds = 2.0;

struct Container {
    const char* muxer;
    const char* video;  // encoder names, Debian's FFmpeg has them all
    const char* audio;
};

std::optional<Container> ContainerFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == ".mp4" || extension == ".m4v" || extension == ".mov") return Container{"mp4", "libx264", "aac"};
    if (extension == ".webm" || extension == ".mkv") return Container{"webm", "libvpx-vp9", "libopus"};
    // A FIFO or device (/dev/stdout) has no name to tell: MP4, in fragments.
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode)))
        return Container{"mp4", "libx264", "aac"};
    return std::nullopt;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int Even(int32_t side) { return side + (side & 1); }

struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

}  // namespace

bool IsVideoName(const std::string& path) { return ContainerFor(path).has_value(); }

struct VideoWriter::State {
    std::string path;
    std::string error;
    int32_t width = 0, height = 0;
    AudioSource* audio = nullptr;
    std::optional<OutputFile> file;
    AVFormatContext* format = nullptr;
    std::unique_ptr<AVCodecContext, CodecFreer> video, sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
    int64_t audioRead = 0;  // source frames converted so far
    int64_t audioSent = 0;  // encoder samples sent so far
    int64_t pictures = 0;
    bool headerWritten = false;

    bool Fail(const std::string& what) {
        if (error.empty()) error = "'" + path + "': " + what;
        return false;
    }

    ~State() {
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Open(const Container& container, double fps) {
        auto created = OutputFile::Create(path);
        if (auto* e = std::get_if<std::string>(&created)) return Fail(e->substr(e->find(": ") + 2));
        file.emplace(std::move(std::get<OutputFile>(created)));
        // Into a FIFO or device the muxer writes the descriptor as a pipe.
        const std::string url = file->InPlace() ? "pipe:" + std::to_string(file->Descriptor())
                                                : "file:" + file->TemporaryPath();
        if (avformat_alloc_output_context2(&format, nullptr, container.muxer, url.c_str()) < 0 || !format) {
            throw std::bad_alloc();
        }
        if (!OpenVideo(container.video, fps) || !OpenSound(container.audio)) return false;
        AVDictionary* settings = nullptr;
        av_dict_set(&settings, "protocol_whitelist", "file,pipe", 0);
        const int opened = avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &settings);
        av_dict_free(&settings);
        if (opened < 0) return Fail("cannot create: " + AvError(opened));
        AVDictionary* muxing = nullptr;
        // The index first: a browser plays the file while it loads. A stream
        // cannot be gone back over: fragments, each with its own index.
        if (std::strcmp(container.muxer, "mp4") == 0) {
            av_dict_set(&muxing, "movflags", file->InPlace() ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
        }
        const int written = avformat_write_header(format, &muxing);
        av_dict_free(&muxing);
        if (written < 0) return Fail("cannot write: " + AvError(written));
        headerWritten = true;
        return true;
    }

    bool OpenVideo(const char* name, double fps) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) return Fail(std::string("this FFmpeg has no ") + name + " encoder");
        video.reset(avcodec_alloc_context3(codec));
        if (!video) throw std::bad_alloc();
        // 4:2:0 needs even sides: an odd last row or column is repeated.
        video->width = Even(width);
        video->height = Even(height);
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = kMillisecond;
        video->framerate = av_d2q(fps, 1000000);
        video->gop_size = std::max(1, static_cast<int>(fps * kKeyframeSeconds));
        video->colorspace = AVCOL_SPC_SMPTE170M;  // the converter's coefficients
        video->color_range = AVCOL_RANGE_MPEG;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* settings = nullptr;
        if (std::strcmp(name, "libx264") == 0) {
            av_dict_set(&settings, "preset", "veryfast", 0);
            av_dict_set(&settings, "crf", "20", 0);
        } else {
            av_dict_set(&settings, "deadline", "realtime", 0);
            av_dict_set(&settings, "cpu-used", "8", 0);
            av_dict_set(&settings, "row-mt", "1", 0);
            av_dict_set(&settings, "crf", "30", 0);
            av_dict_set(&settings, "b", "0", 0);
        }
        const int opened = avcodec_open2(video.get(), codec, &settings);
        av_dict_free(&settings);
        if (opened < 0) return Fail("cannot start the video encoder: " + AvError(opened));
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) throw std::bad_alloc();
        videoStream->time_base = kMillisecond;
        videoStream->avg_frame_rate = video->framerate;
        avcodec_parameters_from_context(videoStream->codecpar, video.get());
        return true;
    }

    bool OpenSound(const char* name) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) return Fail(std::string("this FFmpeg has no ") + name + " encoder");
        sound.reset(avcodec_alloc_context3(codec));
        if (!sound) throw std::bad_alloc();
        int rate = kFallbackAudioRate;
        for (const int* r = codec->supported_samplerates; r && *r; ++r) {
            if (*r == audio->Rate()) rate = *r;
        }
        sound->sample_rate = rate;
        av_channel_layout_default(&sound->ch_layout, audio->Channels());
        sound->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        sound->bit_rate = kAudioBitsPerSecondPerChannel * audio->Channels();
        sound->time_base = AVRational{1, rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(sound.get(), codec, nullptr);
        if (opened < 0) return Fail("cannot start the audio encoder: " + AvError(opened));
        soundStream = avformat_new_stream(format, nullptr);
        if (!soundStream) throw std::bad_alloc();
        soundStream->time_base = sound->time_base;
        avcodec_parameters_from_context(soundStream->codecpar, sound.get());

        AVChannelLayout in{};
        av_channel_layout_default(&in, audio->Channels());
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &sound->ch_layout, sound->sample_fmt, rate, &in, AV_SAMPLE_FMT_S16,
                                audio->Rate(), 0, nullptr) < 0 ||
            !raw) {
            throw std::bad_alloc();
        }
        resampler.reset(raw);
        if (swr_init(raw) < 0) return Fail("cannot convert the audio");
        fifo.reset(av_audio_fifo_alloc(sound->sample_fmt, audio->Channels(), static_cast<int>(kAudioChunkFrames)));
        if (!fifo || !packet) throw std::bad_alloc();
        return true;
    }

    int FrameSize() const { return sound->frame_size > 0 ? sound->frame_size : static_cast<int>(kAudioChunkFrames); }

    // Takes every packet the encoder has ready to the file.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return Fail("cannot encode: " + AvError(got));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet.get());
            if (written < 0) return Fail("cannot write: " + AvError(written));
        }
    }

    bool SendSound(AVFrame* frame) {
        const int sent = avcodec_send_frame(sound.get(), frame);
        if (sent < 0) return Fail("cannot encode the audio: " + AvError(sent));
        return Drain(sound.get(), soundStream);
    }

    // Encodes the fifo's whole frames; at the end also the rest, padded.
    bool EncodeFifo(bool last) {
        const int size = FrameSize();
        while (av_audio_fifo_size(fifo.get()) >= size || (last && av_audio_fifo_size(fifo.get()) > 0)) {
            std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
            if (!frame) throw std::bad_alloc();
            frame->nb_samples = size;
            frame->format = sound->sample_fmt;
            frame->sample_rate = sound->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
            av_samples_set_silence(frame->extended_data, 0, size, sound->ch_layout.nb_channels, sound->sample_fmt);
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), size);
            frame->pts = audioSent;
            audioSent += size;
            if (!SendSound(frame.get())) return false;
        }
        return true;
    }

    // Audio of the source up to `untilFrame`, through the converter into the fifo.
    bool PumpSound(int64_t untilFrame, bool last) {
        std::vector<int16_t> chunk;
        while (audioRead < untilFrame) {
            const int64_t count = std::min(kAudioChunkFrames, untilFrame - audioRead);
            chunk.resize(static_cast<std::size_t>(count * audio->Channels()));
            audio->Read(audioRead, chunk);
            audioRead += count;
            if (!Convert(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(count))) return false;
            if (!EncodeFifo(false)) return false;
        }
        if (last) {
            if (!Convert(nullptr, 0)) return false;  // what the converter holds back
            return EncodeFifo(true);
        }
        return true;
    }

    bool Convert(const uint8_t* in, int count) {
        const int room = swr_get_out_samples(resampler.get(), count);
        if (room <= 0) return true;
        std::unique_ptr<AVFrame, FrameFreer> out(av_frame_alloc());
        if (!out) throw std::bad_alloc();
        out->nb_samples = room;
        out->format = sound->sample_fmt;
        av_channel_layout_copy(&out->ch_layout, &sound->ch_layout);
        if (av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
        const uint8_t* inputs[] = {in};
        const int made = swr_convert(resampler.get(), out->extended_data, room, in ? inputs : nullptr, count);
        if (made < 0) return Fail("cannot convert the audio");
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out->extended_data), made) < made) {
            throw std::bad_alloc();
        }
        return true;
    }

    int64_t SourceFrameAt(int64_t ms) const {
        return std::min(ms * audio->Rate() / 1000, audio->Frames());
    }
};

VideoWriter::VideoWriter(const std::string& path, int32_t width, int32_t height, double fps, AudioSource& audio)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->width = width;
    state_->height = height;
    state_->audio = &audio;
    const auto container = ContainerFor(path);
    if (!container) {
        state_->Fail("not a video name (.mp4, .m4v, .mov, .webm or .mkv)");
        return;
    }
    av_log_set_level(AV_LOG_QUIET);
    if (!state_->Open(*container, fps)) state_->file.reset();
}

VideoWriter::~VideoWriter() = default;

VideoPicturePtr VideoWriter::Convert(const Frame& frame) const {
    VideoPicturePtr picture(new VideoPicture);
    picture->frame = av_frame_alloc();
    if (!picture->frame) throw std::bad_alloc();
    AVFrame* out = picture->frame;
    out->width = state_->video->width;
    out->height = state_->video->height;
    out->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(out, 0) < 0) throw std::bad_alloc();
    // One converter per thread, made once for the frame size.
    thread_local std::unique_ptr<SwsContext, ScalerFreer> scaler;
    scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height, AV_PIX_FMT_RGB24, frame.width,
                                      frame.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) throw std::bad_alloc();
    const uint8_t* rows[] = {frame.rgb.data()};
    const int strides[] = {frame.width * 3};
    sws_scale(scaler.get(), rows, strides, 0, frame.height, out->data, out->linesize);
    // The repeated column and row of an odd side (chroma already covers them).
    uint8_t* luma = out->data[0];
    const int stride = out->linesize[0];
    if (out->width != frame.width) {
        for (int y = 0; y < frame.height; ++y) luma[y * stride + frame.width] = luma[y * stride + frame.width - 1];
    }
    if (out->height != frame.height) {
        std::memcpy(luma + frame.height * stride, luma + (frame.height - 1) * stride, static_cast<std::size_t>(out->width));
    }
    return picture;
}

bool VideoWriter::AddPicture(VideoPicturePtr picture, int64_t atMs) {
    State& s = *state_;
    if (!s.error.empty() || !s.file) return false;
    if (!s.PumpSound(s.SourceFrameAt(atMs), false)) return false;
    picture->frame->pts = atMs;
    const int sent = avcodec_send_frame(s.video.get(), picture->frame);
    if (sent < 0) return s.Fail("cannot encode the video: " + AvError(sent));
    ++s.pictures;
    return s.Drain(s.video.get(), s.videoStream);
}

bool VideoWriter::Finish(int64_t endMs) {
    State& s = *state_;
    if (!s.error.empty() || !s.file) return false;
    if (s.pictures == 0) return s.Fail("no frames");
    if (!s.PumpSound(s.SourceFrameAt(endMs), true)) return false;
    if (!s.SendSound(nullptr)) return false;
    if (avcodec_send_frame(s.video.get(), nullptr) < 0 || !s.Drain(s.video.get(), s.videoStream)) {
        return s.Fail("cannot finish the video");
    }
    const int ended = av_write_trailer(s.format);
    if (ended < 0) return s.Fail("cannot write: " + AvError(ended));
    if (avio_closep(&s.format->pb) < 0) return s.Fail("cannot write");
    if (!s.file->Commit()) return s.Fail(s.file->Error().substr(s.file->Error().find(": ") + 2));
    s.file.reset();
    return true;
}

int64_t VideoWriter::PicturesWritten() const { return state_->pictures; }
const std::string& VideoWriter::Error() const { return state_->error; }

}  // namespace spectrel2::app
