// How the render command takes and packs its frames, next to the
// alternatives it was measured against, on frames of the built-in signal as
// the control draws them at 800 x 400 (SPECTREL2_BENCH_WAV names a WAV file
// to take instead, e.g. the one against_showfreqs.sh generates).
//   Take:   reading the window back (WindowFrame) or composing the frame again
//           into RGB rows (CaptureFrame, what the command does).
//   Pack:   one PNG filter on every row (none, sub, up, Paeth), then deflate
//           with libdeflate's level 1, zlib's level 1 or zlib's run-length
//           strategy; "kB/frame" is the size. The command uses "up" with
//           zlib's run-length packing for curves and libdeflate for bars.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "spectrel2/constants.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {
namespace {

constexpr int32_t kWidth = 800, kHeight = 400;
constexpr int32_t kBlockFrames = 1024;
constexpr int kTicks = 200;  // 6 s of sound
constexpr int kEvery = 5;    // every fifth tick's frame is packed
constexpr int64_t kTickMs = 30;
constexpr std::size_t kBytesPerPixel = 3;

std::unique_ptr<AudioSource> Sound() {
    if (const char* path = std::getenv("SPECTREL2_BENCH_WAV")) {
        auto opened = OpenAudio(path, DecodeChoice{});
        if (auto* source = std::get_if<std::unique_ptr<AudioSource>>(&opened)) return std::move(*source);
    }
    return MakeDemoSignal(static_cast<double>(kTicks * kTickMs) / 1000.0);
}

// A control in a headless window, fed and ticked as the command does.
struct Showing {
    explicit Showing(int32_t visType) : sound(Sound()) {
        control.SetWindowArraySize(kBlockFrames);
        control.SetVisType(visType);
        (void)control.ActivateHeadless(kWidth, kHeight, TickSource::Host);
        control.SetFormat(sound->Rate(), sound->Channels());
    }
    ~Showing() { control.Deactivate(); }
    void Step(int tick) {
        block.resize(static_cast<std::size_t>(kBlockFrames * sound->Channels()));
        sound->Read(tick * sound->Rate() * kTickMs / 1000, block);
        control.Send(block);
        control.Tick();
    }
    Control control;
    std::unique_ptr<AudioSource> sound;
    std::vector<int16_t> block;
};

const std::vector<Frame>& FramesOf(int32_t visType) {
    static std::map<int32_t, std::vector<Frame>> frames;
    auto& kept = frames[visType];
    if (kept.empty()) {
        Showing showing(visType);
        for (int tick = 0; tick < kTicks; ++tick) {
            showing.Step(tick);
            if (tick % kEvery == 0) kept.push_back(showing.control.CaptureFrame(kWidth, kHeight));
        }
    }
    return kept;
}

enum class Take { Window, Capture };

void TakeFrame(benchmark::State& state) {
    Showing showing(static_cast<int32_t>(state.range(0)));
    showing.Step(kTicks / 3);
    const auto how = static_cast<Take>(state.range(1));
    for (auto _ : state) {
        Frame frame = how == Take::Window ? showing.control.WindowFrame() : showing.control.CaptureFrame(kWidth, kHeight);
        benchmark::DoNotOptimize(frame.rgb.data());
    }
}

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kPaeth = 4 };

// The scanlines of `frame`, each led by `filter` and filtered by it.
void FilterRows(const Frame& frame, Filter filter, std::vector<uint8_t>& raw) {
    const std::size_t stride = static_cast<std::size_t>(frame.width) * kBytesPerPixel;
    raw.resize((stride + 1) * static_cast<std::size_t>(frame.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(frame.height); ++y) {
        const uint8_t* row = frame.rgb.data() + y * stride;
        uint8_t* out = raw.data() + y * (stride + 1);
        *out++ = filter;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
            const int b = y > 0 ? row[i - stride] : 0;
            const int c = i >= kBytesPerPixel && y > 0 ? row[i - stride - kBytesPerPixel] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted = filter == kSub ? a : filter == kUp ? b : filter == kPaeth ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
            out[i] = static_cast<uint8_t>(row[i] - predicted);
        }
    }
}

enum class Deflate { Libdeflate1, Zlib1, ZlibRuns };

std::size_t Pack(const std::vector<uint8_t>& raw, Deflate how, std::vector<uint8_t>& out) {
    if (how == Deflate::Libdeflate1) {
        struct Free {
            void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
        };
        static const std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(1));
        out.resize(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
        return libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size());
    }
    z_stream stream{};
    constexpr int kWindowBits = 15, kMemoryLevel = 8;
    deflateInit2(&stream, 1, Z_DEFLATED, kWindowBits, kMemoryLevel, how == Deflate::ZlibRuns ? Z_RLE : Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&stream, static_cast<uLong>(raw.size())));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

void PackFrames(benchmark::State& state) {
    const auto& frames = FramesOf(static_cast<int32_t>(state.range(0)));
    const auto filter = static_cast<Filter>(state.range(1));
    const auto how = static_cast<Deflate>(state.range(2));
    // Filtering is not timed: the command's own "up" is vectorised, these are not.
    std::vector<std::vector<uint8_t>> filtered(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) FilterRows(frames[i], filter, filtered[i]);
    std::vector<uint8_t> out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& raw : filtered) bytes += Pack(raw, how, out);
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / 1000.0 / static_cast<double>(frames.size());
    state.counters["frames"] = static_cast<double>(frames.size());
}

BENCHMARK(TakeFrame)
    ->ArgsProduct({{vtAnalog, vtFFTNormal, vtFFTFire}, {static_cast<int>(Take::Window), static_cast<int>(Take::Capture)}})
    ->ArgNames({"VisType", "capture"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(PackFrames)
    ->ArgsProduct({{vtAnalog, vtFFTNormal, vtFFTFire, vtFFTKryptonite},
                   {kNone, kSub, kUp, kPaeth},
                   {static_cast<int>(Deflate::Libdeflate1), static_cast<int>(Deflate::Zlib1), static_cast<int>(Deflate::ZlibRuns)}})
    ->ArgNames({"VisType", "filter", "deflate"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace spectrel2::app
