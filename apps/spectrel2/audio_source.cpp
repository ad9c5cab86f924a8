#include "apps/spectrel2/audio_source.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <numbers>
#include <vector>

#include "apps/spectrel2/input_file.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "apps/spectrel2/pcm_layout.hpp"
#include "spectrel2/constants.hpp"

namespace spectrel2::app {
namespace {

// A file libsndfile reads by position, shared by its readers: one seek and
// read at a time.
class WavFile {
public:
    WavFile(InputFile input, SNDFILE* file, const SF_INFO& info) : input_(std::move(input)), file_(file), info_(info) {}
    ~WavFile() { sf_close(file_); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    const SF_INFO& Info() const { return info_; }

    int64_t Read(int64_t start, std::span<int16_t> out) {
        std::fill(out.begin(), out.end(), int16_t{0});
        const auto wanted = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(info_.channels));
        if (start < 0 || start >= info_.frames || wanted == 0) return 0;
        const sf_count_t inside = std::min<sf_count_t>(wanted, info_.frames - start);
        std::lock_guard lock(mutex_);
        // A failed seek or a short read leaves the rest silent.
        if (sf_seek(file_, start, SEEK_SET) >= 0) sf_readf_short(file_, out.data(), inside);
        return inside;
    }

private:
    std::mutex mutex_;
    InputFile input_;  // the descriptor libsndfile reads
    SNDFILE* file_;
    SF_INFO info_;
};

class WavSource final : public AudioSource {
public:
    explicit WavSource(std::shared_ptr<WavFile> file) : file_(std::move(file)) {}

    int32_t Rate() const override { return file_->Info().samplerate; }
    int32_t Channels() const override { return file_->Info().channels; }
    int64_t Frames() const override { return file_->Info().frames; }
    int64_t Read(int64_t start, std::span<int16_t> out) override { return file_->Read(start, out); }
    std::unique_ptr<AudioSource> Share() override { return std::make_unique<WavSource>(file_); }

private:
    std::shared_ptr<WavFile> file_;
};

// The demonstration: a quarter each of tones, a rising sweep, drum-like
// bursts, and a sixth of silence at the end (the display falls back slowly).
class DemoSignal final : public AudioSource {
public:
    explicit DemoSignal(double seconds) : frames_(static_cast<int64_t>(std::llround(seconds * kRate))) {}

    int32_t Rate() const override { return kRate; }
    int32_t Channels() const override { return 2; }
    int64_t Frames() const override { return frames_; }

    int64_t Read(int64_t start, std::span<int16_t> out) override {
        const std::size_t count = out.size() / 2;
        int64_t inside = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int64_t frame = start + static_cast<int64_t>(i);
            const bool audio = frame < frames_ && frame >= 0;
            const auto [left, right] = audio ? At(frame) : std::pair{0.0, 0.0};
            out[2 * i] = ToSample(left);
            out[2 * i + 1] = ToSample(right);
            inside += audio ? 1 : 0;
        }
        return inside;
    }
    std::unique_ptr<AudioSource> Share() override { return std::make_unique<DemoSignal>(*this); }

private:
    static constexpr int32_t kRate = FQ_44_KHZ;
    static constexpr double kTwoPi = 2 * std::numbers::pi;

    static int16_t ToSample(double v) {
        return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }

    std::pair<double, double> At(int64_t frame) const {
        const double t = static_cast<double>(frame) / kRate;
        const double total = static_cast<double>(frames_) / kRate;
        const double tonesEnd = total * 0.25, sweepEnd = total * 0.5, drumsEnd = total * (5.0 / 6.0);
        if (t < tonesEnd) {
            // A chord on the left, a single tone with an overtone on the right.
            const double left = 0.3 * std::sin(kTwoPi * 220 * t) + 0.2 * std::sin(kTwoPi * 1760 * t) +
                                0.1 * std::sin(kTwoPi * 7040 * t);
            const double right = 0.5 * std::sin(kTwoPi * 440 * t) + 0.1 * std::sin(kTwoPi * 3520 * t);
            return {left, right};
        }
        if (t < sweepEnd) {
            // Exponential sweep from 40 Hz to 16 kHz: the phase is the
            // integral of the rising frequency.
            const double span = sweepEnd - tonesEnd, u = t - tonesEnd;
            const double ratio = kSweepTop / kSweepBottom, k = std::log(ratio) / span;
            const double phase = kTwoPi * kSweepBottom * (std::exp(k * u) - 1) / k;
            return {0.6 * std::sin(phase), 0.6 * std::sin(phase + std::numbers::pi / 2)};
        }
        if (t < drumsEnd) {
            // A burst every 0.375 s: a falling low thump plus decaying noise,
            // the noise alternating sides.
            constexpr double beat = 0.375;
            const double sinceStart = t - sweepEnd;
            const auto beatIndex = static_cast<int64_t>(sinceStart / beat);
            const double u = sinceStart - static_cast<double>(beatIndex) * beat;
            const double thump = 0.8 * std::exp(-u * 18) * std::sin(kTwoPi * (60 + 90 * std::exp(-u * 30)) * u);
            const double noise = 0.5 * std::exp(-u * 40) * Noise(frame);
            const bool leftBeat = beatIndex % 2 == 0;
            return {thump + (leftBeat ? noise : 0.3 * noise), thump + (leftBeat ? 0.3 * noise : noise)};
        }
        return {0.0, 0.0};
    }

    // Repeatable white noise in -1..1 from the frame number.
    static double Noise(int64_t frame) {
        uint64_t x = static_cast<uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }

    static constexpr double kSweepBottom = 40;
    static constexpr double kSweepTop = 16000;
    int64_t frames_;
};

}  // namespace

namespace {
// Uncompressed samples that libsndfile reads by position, mono or stereo:
// read as always, converted to 16 bits by libsndfile. Everything else goes
// through FFmpeg's decoders.
bool IsPlainPcm(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return info.seekable && info.channels >= 1 && info.channels <= 2 && info.samplerate > 0;
    default:
        return false;
    }
}
}  // namespace

std::variant<std::unique_ptr<AudioSource>, std::string> OpenAudio(const std::string& path, const DecodeChoice& channels) {
    auto opened = InputFile::Open(path);
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    InputFile input = std::move(std::get<InputFile>(opened));
    const auto readAt = [&input](uint64_t offset, std::span<uint8_t> into) { return input.ReadAt(offset, into); };
    // Only these go to libsndfile, whose parsers of compressed formats are
    // not this command's to trust with any file (a damaged Ogg file leaks in
    // them); it reads from the start of the descriptor, where nothing has
    // been read yet.
    if (input.Seekable() && channels.picked.empty() && HasWellFormedChunks(input.Size(), readAt)) {
        SF_INFO info{};
        if (SNDFILE* file = sf_open_fd(input.Descriptor(), SFM_READ, &info, SF_FALSE)) {
            if (IsPlainPcm(info)) {
                return std::unique_ptr<AudioSource>(
                    std::make_unique<WavSource>(std::make_shared<WavFile>(std::move(input), file, info)));
            }
            sf_close(file);
        }
        // libsndfile read its header: the decoder starts from the start again.
        if (lseek(input.Descriptor(), 0, SEEK_SET) != 0) return "cannot read " + input.Name() + ": cannot seek";
    }
    return DecodeMedia(std::move(input), channels);
}

std::unique_ptr<AudioSource> MakeDemoSignal(double seconds) { return std::make_unique<DemoSignal>(seconds); }

}  // namespace spectrel2::app
