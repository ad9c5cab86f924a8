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
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <variant>
#include <vector>

#include "apps/spectrel2/output_file.hpp"

namespace spectrel2::app {

struct VideoPicture {
    AVFrame* frame = nullptr;
};

// The picture has no destructor of its own, so its frame is released here first. A null frame is
// fine: Convert can throw before one is allocated.
void VideoPictureFreer::operator()(VideoPicture* picture) const {
    av_frame_free(&picture->frame);
    delete picture;
}

namespace {

constexpr AVRational kMillisecond{1, 1000};
constexpr int64_t kAudioChunkFrames = 4096;
constexpr int kFallbackAudioRate = 48000;
constexpr int64_t kAudioBitsPerSecondPerChannel = 80000;
// A segment: a closed group of pictures of its own encoder, as long as the
// keyframe interval. Shorter ones would let more encoders work at once on
// the same pictures in flight, each at the cost of a keyframe.
constexpr double kSegmentSeconds = 2.0;
// What the encoders may take, as their memory is measured per picture
// element (x264 and libvpx alike, within a quarter): on 15 threads four
// segments at once at 800 x 400, one at 1920 x 1080.
constexpr double kEncoderMemoryBytes = 768.0 * (1 << 20);
constexpr double kEncoderBytesPerPixel = 110;
constexpr double kEncoderThreadBytesPerPixel = 75;
// Frame threads past a few gain little; more segments at once scale on.
constexpr int kThreadsPerEncoder = 4;
constexpr int kPicturesPerThread = 2;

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

// Rounds an odd side up by one: 641 becomes 642, 640 stays.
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
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// What every segment's encoder is opened with, so that they all write the
// same stream headers.
struct VideoSettings {
    const char* encoder = nullptr;
    int width = 0, height = 0;
    AVRational framerate{};
    int segmentFrames = 1;  // a keyframe's interval too
    int threads = 1;  // each encoder's
    bool globalHeader = false;
};

std::variant<CodecPtr, std::string> OpenVideoEncoder(const VideoSettings& settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
    if (!codec) return std::string("this FFmpeg has no ") + settings.encoder + " encoder";
    CodecPtr video(avcodec_alloc_context3(codec));
    if (!video) throw std::bad_alloc();
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = kMillisecond;
    video->framerate = settings.framerate;
    video->gop_size = settings.segmentFrames;
    video->thread_count = settings.threads;
    video->colorspace = AVCOL_SPC_SMPTE170M;  // the converter's coefficients
    video->color_range = AVCOL_RANGE_MPEG;
    if (settings.globalHeader) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::strcmp(settings.encoder, "libx264") == 0) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
    } else {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        // As many tile columns as the width allows (libvpx caps the number).
        av_dict_set(&options, "tile-columns", "6", 0);
        av_dict_set(&options, "crf", "30", 0);
        av_dict_set(&options, "b", "0", 0);
    }
    const int opened = avcodec_open2(video.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) return "cannot start the video encoder: " + AvError(opened);
    return video;
}

// A run of pictures in time, compressed by an encoder of its own into
// packets that are complete once `encoded`. Only the task that has it
// `running` touches its encoder and makes packets; the oldest segment's
// task writes them as they come, the others' wait for their turn.
struct Segment {
    CodecPtr encoder;
    std::deque<VideoPicturePtr> waiting;  // given, not yet sent to the encoder
    std::deque<PacketPtr> packets;  // made, not yet written
    int given = 0;
    bool closed = false;   // no more pictures come
    bool running = false;  // a task is encoding it
    bool encoded = false;  // flushed: the packets are all there
};

// How many segments are encoded at once, and each encoder's threads: the
// pool's threads, as far as the encoders' memory allows. An encoder keeps
// about twenty pictures of its own (look-ahead, references, half-pixel
// planes), each thread beyond the first several more.
struct EncoderPlan {
    int segmentsAtOnce = 1;
    int threads = 1;
};

EncoderPlan PlanEncoders(int poolThreads, int width, int height) {
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const auto bytes = [pixels](int segments, int threads) {
        return segments * pixels * (kEncoderBytesPerPixel + (threads - 1) * kEncoderThreadBytesPerPixel);
    };
    const int cores = std::max(poolThreads, 1);
    const int threads = std::min(cores, kThreadsPerEncoder);
    for (int segments = (cores + threads - 1) / threads; segments > 1; --segments) {
        if (bytes(segments, threads) <= kEncoderMemoryBytes) return {segments, threads};
    }
    int alone = cores;
    while (alone > 1 && bytes(1, alone) > kEncoderMemoryBytes) --alone;
    return {1, alone};
}

}  // namespace

bool IsVideoName(const std::string& path) { return ContainerFor(path).has_value(); }

struct VideoWriter::State {
    std::string path;
    std::string error;
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    int32_t width = 0, height = 0;
    AudioSource* audio = nullptr;
    WorkerPool* pool = nullptr;
    EncoderPlan plan;
    std::size_t pictureBound = 1;  // given, not yet sent to an encoder
    VideoSettings settings;
    std::optional<OutputFile> file;
    AVFormatContext* format = nullptr;
    CodecPtr sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    PacketPtr packet{av_packet_alloc()};
    int64_t audioRead = 0;  // source frames converted so far
    int64_t audioSent = 0;  // encoder samples sent so far
    int64_t pictures = 0;
    bool headerWritten = false;

    // The segments not yet written, in order of time; the last one takes the
    // pictures given. Guarded by `mutex`, like the counts below.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Segment>> segments;
    std::size_t waitingPictures = 0;
    int liveSegments = 0;  // made and not yet flushed
    int tasks = 0;          // encoding tasks given to the pool and not ended
    bool muxing = false;    // a task writes a segment to the file
    bool abandoned = false;
    std::exception_ptr failure;  // what a task threw, for the caller
    int64_t lastDts = std::numeric_limits<int64_t>::min();  // the file's, in ms

    bool Fail(const std::string& what) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) error = "'" + path + "': " + what;
        failed = true;
        return false;
    }

    ~State() {
        {
            std::unique_lock lock(mutex);
            abandoned = true;
            changed.wait(lock, [this] { return tasks == 0; });
        }
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Open(const Container& container, double fps, int encoderThreads) {
        auto created = OutputFile::Create(path);
        if (auto* e = std::get_if<std::string>(&created)) return Fail(e->substr(e->find(": ") + 2));
        file.emplace(std::move(std::get<OutputFile>(created)));
        // Into a FIFO or device the muxer writes the descriptor as a pipe.
        const std::string url = file->InPlace() ? "pipe:" + std::to_string(file->Descriptor())
                                                : "file:" + file->TemporaryPath();
        if (avformat_alloc_output_context2(&format, nullptr, container.muxer, url.c_str()) < 0 || !format) {
            throw std::bad_alloc();
        }
        if (!OpenVideo(container.video, fps, encoderThreads) || !OpenSound(container.audio)) return false;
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

    // The first segment's encoder, opened here, gives the stream its headers.
    bool OpenVideo(const char* name, double fps, int encoderThreads) {
        // 4:2:0 needs even sides: an odd last row or column is repeated.
        settings.encoder = name;
        settings.width = Even(width);
        settings.height = Even(height);
        settings.framerate = av_d2q(fps, 1000000);
        settings.segmentFrames = std::max(1, static_cast<int>(fps * kSegmentSeconds));
        settings.threads = encoderThreads;
        settings.globalHeader = (format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        auto opened = OpenVideoEncoder(settings);
        if (auto* e = std::get_if<std::string>(&opened)) return Fail(*e);
        auto first = std::make_shared<Segment>();
        first->encoder = std::move(std::get<CodecPtr>(opened));
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) throw std::bad_alloc();
        videoStream->time_base = kMillisecond;
        videoStream->avg_frame_rate = settings.framerate;
        avcodec_parameters_from_context(videoStream->codecpar, first->encoder.get());
        segments.push_back(std::move(first));
        liveSegments = 1;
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

    // An encoder that reports 0 takes frames of any length, so the chunk size serves.
    int FrameSize() const { return sound->frame_size > 0 ? sound->frame_size : static_cast<int>(kAudioChunkFrames); }

    // Writes a packet stamped in the codec's time base to the file.
    bool Write(AVPacket* written, AVRational timeBase, AVStream* stream) {
        av_packet_rescale_ts(written, timeBase, stream->time_base);
        written->stream_index = stream->index;
        const int result = av_interleaved_write_frame(format, written);
        if (result < 0) return Fail("cannot write: " + AvError(result));
        return true;
    }

    bool SendSound(AVFrame* frame) {
        const int sent = avcodec_send_frame(sound.get(), frame);
        if (sent < 0) return Fail("cannot encode the audio: " + AvError(sent));
        for (;;) {
            const int got = avcodec_receive_packet(sound.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return Fail("cannot encode the audio: " + AvError(got));
            if (!Write(packet.get(), sound->time_base, soundStream)) return false;
        }
    }

    // Encodes the fifo's whole frames; at the end also the rest, padded.
    bool EncodeFifo(bool last) {
        // With a size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
        // the next call. If `last` is set, those go out too, in a third frame with 572 samples of
        // silence.
        const int size = FrameSize();
        while (av_audio_fifo_size(fifo.get()) >= size || (last && av_audio_fifo_size(fifo.get()) > 0)) {
            std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
            if (!frame) throw std::bad_alloc();
            frame->nb_samples = size;
            frame->format = sound->sample_fmt;
            frame->sample_rate = sound->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
            // Silence first: the read below may deliver fewer than `size` samples, and the rest of
            // the buffer would otherwise be undefined.
            av_samples_set_silence(frame->extended_data, 0, size, sound->ch_layout.nb_channels, sound->sample_fmt);
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), size);
            // Counted in samples, the unit of the sound encoder's time base of 1/rate.
            frame->pts = audioSent;
            audioSent += size;
            if (!SendSound(frame.get())) return false;
        }
        return true;
    }

    // Audio of the source up to `untilFrame`, through the converter into the fifo.
    bool PumpSound(int64_t untilFrame, bool last) {
        std::vector<int16_t> chunk;
        // `audioRead` carries over between calls, so each one continues where the last stopped,
        // and a target already reached reads nothing. Encoding after each chunk keeps the fifo
        // short even when the target is far ahead.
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

    // Appends the converted samples to the fifo. A null `in` with a count of 0 flushes the
    // resampler, which may hold samples back when the rates differ.
    bool Convert(const uint8_t* in, int count) {
        // An upper bound that includes samples held back from earlier calls; the true number is
        // `made`, and only that many go into the fifo.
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

    // Rounded down and limited to the source's length: 30 ms at 44100 Hz is frame 1323, and a time
    // past the end gives the last position, so PumpSound asks for nothing beyond it.
    int64_t SourceFrameAt(int64_t ms) const {
        return std::min(ms * audio->Rate() / 1000, audio->Frames());
    }

    // Encoding, on the pool's threads.

    // Starts a task on the segment, which the caller has marked running.
    void Schedule(std::shared_ptr<Segment> segment) {
        try {
            (void)pool->Run([this, segment] { RunSegment(*segment); });
        } catch (...) {
            std::lock_guard lock(mutex);
            segment->running = false;
            --tasks;
            changed.notify_all();
            throw;
        }
    }

    // Marks a segment running with a task counted, when it needs one.
    bool Claim(Segment& segment) {
        if (segment.running || segment.encoded) return false;
        segment.running = true;
        ++tasks;
        return true;
    }

    // Sends the segment's waiting pictures to its encoder until none is
    // left; a closed segment is then flushed and, in its turn, written.
    void RunSegment(Segment& segment) {
        for (;;) {
            VideoPicturePtr picture;
            {
                std::lock_guard lock(mutex);
                if (abandoned || failed) {
                    waitingPictures -= segment.waiting.size();
                    segment.waiting.clear();
                    return EndTask(segment);
                }
                // Checked and ended under one lock: a picture given meanwhile
                // finds the segment idle and starts a task of its own.
                if (segment.waiting.empty() && !segment.closed) return EndTask(segment);
                if (!segment.waiting.empty()) {
                    picture = std::move(segment.waiting.front());
                    segment.waiting.pop_front();
                }
            }
            const bool flush = !picture;
            bool ok = false;
            try {
                ok = (segment.encoder || StartEncoder(segment)) && Encode(segment, flush ? nullptr : picture->frame);
                picture.reset();
                if (ok && flush) segment.encoder.reset();
            } catch (...) {
                Abandon(std::current_exception());
            }
            {
                std::lock_guard lock(mutex);
                if (!flush) --waitingPictures;
                if (flush && ok) {
                    segment.encoded = true;
                    --liveSegments;
                }
                changed.notify_all();
            }
            if (ok && !flush) {
                try {
                    WriteIfOldest(segment);
                } catch (...) {
                    Abandon(std::current_exception());
                }
            }
            if (flush) {
                try {
                    if (ok) WriteSegmentsInOrder();
                } catch (...) {
                    Abandon(std::current_exception());
                }
                std::lock_guard lock(mutex);
                return EndTask(segment);
            }
        }
    }

    // Under `mutex`; the task's last touch of the state.
    void EndTask(Segment& segment) {
        segment.running = false;
        --tasks;
        changed.notify_all();
    }

    void Abandon(std::exception_ptr thrown) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::move(thrown);
        abandoned = true;
    }

    bool StartEncoder(Segment& segment) {
        auto opened = OpenVideoEncoder(settings);
        if (auto* e = std::get_if<std::string>(&opened)) return Fail(*e);
        segment.encoder = std::move(std::get<CodecPtr>(opened));
        // Every segment's packets must suit the headers the file holds.
        const AVCodecParameters* stream = videoStream->codecpar;
        const AVCodecContext* made = segment.encoder.get();
        if (made->extradata_size != stream->extradata_size ||
            (made->extradata_size > 0 && std::memcmp(made->extradata, stream->extradata,
                                                     static_cast<std::size_t>(made->extradata_size)) != 0)) {
            return Fail("the video encoder's stream headers differ from one segment to the next");
        }
        return true;
    }

    // One picture, or the end (nullptr); the packets it gives are kept.
    bool Encode(Segment& segment, AVFrame* frame) {
        const int sent = avcodec_send_frame(segment.encoder.get(), frame);
        if (sent < 0) return Fail("cannot encode the video: " + AvError(sent));
        for (;;) {
            PacketPtr made(av_packet_alloc());
            if (!made) throw std::bad_alloc();
            const int got = avcodec_receive_packet(segment.encoder.get(), made.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return Fail("cannot encode the video: " + AvError(got));
            segment.packets.push_back(std::move(made));
        }
    }

    // The oldest segment's packets so far, by its own task, unless a task
    // is still writing the one before: they need not wait for the segment's
    // end.
    void WriteIfOldest(Segment& segment) {
        {
            std::lock_guard lock(mutex);
            if (muxing || segments.empty() || segments.front().get() != &segment) return;
            muxing = true;
        }
        try {
            WriteSegment(segment);
        } catch (...) {
            std::lock_guard lock(mutex);
            muxing = false;
            throw;
        }
        std::lock_guard lock(mutex);
        muxing = false;
        changed.notify_all();
    }

    // Whoever finishes a segment writes every encoded one at the front,
    // one task at a time.
    void WriteSegmentsInOrder() {
        for (;;) {
            std::shared_ptr<Segment> next;
            {
                std::lock_guard lock(mutex);
                if (muxing || segments.empty() || !segments.front()->encoded) return;
                muxing = true;
                next = std::move(segments.front());
                segments.pop_front();
            }
            bool ok = false;
            try {
                ok = WriteSegment(*next);
            } catch (...) {
                std::lock_guard lock(mutex);
                muxing = false;
                throw;
            }
            next.reset();
            {
                std::lock_guard lock(mutex);
                muxing = false;
            }
            changed.notify_all();
            if (!ok) return;
        }
    }

    // The segment's packets with the audio up to their times. Each encoder
    // counts its decoding times from its own start, a reordering delay
    // before its first picture: a segment's first packets may fall at or
    // before the last one of the segment before, and are moved on to follow
    // it (never past the packet's own time).
    bool WriteSegment(Segment& segment) {
        for (; !segment.packets.empty(); segment.packets.pop_front()) {
            AVPacket* p = segment.packets.front().get();
            if (p->dts != AV_NOPTS_VALUE && p->dts <= lastDts) p->dts = lastDts + 1;
            if (p->dts != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE && p->dts > p->pts) {
                return Fail("cannot join the video's segments: their decoding times overlap");
            }
            if (p->dts != AV_NOPTS_VALUE) lastDts = p->dts;
            if (!PumpSound(SourceFrameAt(std::max<int64_t>(p->pts, 0)), false)) return false;
            if (!Write(p, kMillisecond, videoStream)) return false;
        }
        return true;
    }
};

VideoWriter::VideoWriter(const std::string& path, int32_t width, int32_t height, double fps, AudioSource& audio,
                         WorkerPool& pool)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.path = path;
    s.width = width;
    s.height = height;
    s.audio = &audio;
    s.pool = &pool;
    const auto container = ContainerFor(path);
    if (!container) {
        s.Fail("not a video name (.mp4, .m4v, .mov, .webm or .mkv)");
        return;
    }
    av_log_set_level(AV_LOG_QUIET);
    s.plan = PlanEncoders(pool.Threads(), Even(width), Even(height));
    // The newest segment fills while the older ones still encode the
    // pictures given them: about a segment's worth for each, and a few
    // for every thread to take up.
    const int segmentFrames = std::max(1, static_cast<int>(fps * kSegmentSeconds));
    s.pictureBound = static_cast<std::size_t>((s.plan.segmentsAtOnce - 1) * segmentFrames +
                                              kPicturesPerThread * s.plan.threads);
    if (!s.Open(*container, fps, s.plan.threads)) s.file.reset();
}

VideoWriter::~VideoWriter() = default;

VideoPicturePtr VideoWriter::Convert(const Frame& frame) const {
    VideoPicturePtr picture(new VideoPicture);
    picture->frame = av_frame_alloc();
    if (!picture->frame) throw std::bad_alloc();
    AVFrame* out = picture->frame;
    out->width = state_->settings.width;
    out->height = state_->settings.height;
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
    if (s.failed || !s.file) return false;
    picture->frame->pts = atMs;
    // A full segment is closed first: its flush may be what lets a new one start.
    std::shared_ptr<Segment> closed, current;
    {
        std::lock_guard lock(s.mutex);
        if (!s.segments.empty()) {
            Segment& last = *s.segments.back();
            if (last.given == s.settings.segmentFrames && !last.closed) {
                last.closed = true;
                if (s.Claim(last)) closed = s.segments.back();
            }
        }
    }
    if (closed) s.Schedule(std::move(closed));
    {
        std::unique_lock lock(s.mutex);
        const auto mayGo = [&s] {
            if (s.failure || s.failed) return true;
            const bool starting = s.segments.empty() || s.segments.back()->closed;
            return s.waitingPictures < s.pictureBound && (!starting || s.liveSegments < s.plan.segmentsAtOnce);
        };
        s.changed.wait(lock, mayGo);
        if (s.failure) std::rethrow_exception(s.failure);
        if (s.failed) return false;
        if (s.segments.empty() || s.segments.back()->closed) {
            s.segments.push_back(std::make_shared<Segment>());
            ++s.liveSegments;
        }
        Segment& segment = *s.segments.back();
        segment.waiting.push_back(std::move(picture));
        ++segment.given;
        ++s.waitingPictures;
        if (s.Claim(segment)) current = s.segments.back();
    }
    ++s.pictures;
    if (current) s.Schedule(std::move(current));
    return !s.failed;
}

bool VideoWriter::Finish(int64_t endMs) {
    State& s = *state_;
    if (s.failed || !s.file) return false;
    if (s.pictures == 0) return s.Fail("no frames");
    std::shared_ptr<Segment> last;
    {
        std::lock_guard lock(s.mutex);
        if (!s.segments.empty() && !s.segments.back()->closed) {
            s.segments.back()->closed = true;
            if (s.Claim(*s.segments.back())) last = s.segments.back();
        }
    }
    if (last) s.Schedule(std::move(last));
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&s] { return s.tasks == 0; });
        if (s.failure) std::rethrow_exception(s.failure);
    }
    if (s.failed) return false;
    if (!s.PumpSound(s.SourceFrameAt(endMs), true)) return false;
    if (!s.SendSound(nullptr)) return false;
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
