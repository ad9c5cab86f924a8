#include "apps/spectrel2/render_job.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/frame_output.hpp"
#include "apps/spectrel2/interrupt.hpp"

namespace spectrel2::app {
namespace {

// Every tick whose block starts inside `seconds` of audio, at least one.
int64_t TicksIn(double seconds) {
    // Beyond this many ticks no render gets.
    constexpr double kMostTicks = 1e15;
    const double ticks = std::ceil(seconds * kMsPerSecond / kTickMs - 1e-9);
    return std::max<int64_t>(static_cast<int64_t>(std::min(ticks, kMostTicks)), 1);
}

// Which ticks write a frame: all of them, or with a frame-rate limit the
// first tick at or after each frame's time k × 1000 / fps ms (half a
// millisecond of tolerance). Counted in closed form, so no rate can make it
// spin.
class FrameSchedule {
public:
    explicit FrameSchedule(std::optional<double> fps) : fps_(fps) {}
    bool Due(int64_t atMs) const {
        // At a rate of a frame per tick or more, every tick has a frame time.
        if (!fps_ || *fps_ * static_cast<double>(kTickMs) >= static_cast<double>(kMsPerSecond)) return true;
        if (atMs == 0) return true;
        return FramesUpTo(atMs) > FramesUpTo(atMs - kTickMs);
    }

private:
    // Frame times up to the tick at `atMs`, less one.
    double FramesUpTo(int64_t atMs) const {
        return std::floor((static_cast<double>(atMs) + 0.5) * *fps_ / static_cast<double>(kMsPerSecond));
    }
    std::optional<double> fps_;
};

// Where tick k's block starts, in frames: k × 30 ms of audio, rounded down.
int64_t TickStartFrame(int64_t tick, int32_t rate) { return tick * rate * kTickMs / kMsPerSecond; }

constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

// The video's average rate: the ticks', or the limit asked for below it.
double FramesPerSecond(const Options& options) {
    const double tickRate = static_cast<double>(kMsPerSecond) / static_cast<double>(kTickMs);
    return options.fps ? std::min(*options.fps, tickRate) : tickRate;
}

RowCompression CompressionFor(int32_t visType) {
    const bool bars = visType == vtFFTFire || visType == vtFFTGlass || visType == vtFFTKryptonite;
    return bars ? RowCompression::Matches : RowCompression::Runs;
}

}  // namespace

int64_t ExpectedTicks(const AudioSource& source, const Options& options) {
    const int64_t frames = source.Frames() != AudioSource::kUnknownFrames ? source.Frames() : source.ExpectedFrames();
    std::optional<double> seconds = options.durationSeconds;
    if (frames > 0) {
        const double audio = static_cast<double>(frames) / source.Rate();
        seconds = std::min(audio, seconds.value_or(audio));
    }
    return seconds ? TicksIn(*seconds) : 0;
}

// One block every 30 ms. In simulated time the command ticks the control
// after each block, with no waiting. In real time each block goes in at its
// time, and until then this thread carries out the ticks that the control's
// refresh thread sends. After each block the control's picture is a frame
// when one is due.
RenderResult Render(AudioSource& source, const Options& options, const OutputTargets& targets, WorkerPool& pool,
                    const TickObserver& observer) {
    RenderResult result;
    ControlHost host(options.control);
    if (!host.Start(options.pacing)) {
        result.error = "cannot place the control in a " + std::to_string(options.control.width) + "x" +
                       std::to_string(options.control.height) + " window";
        return result;
    }
    host.SetFormat(source.Rate(), source.Channels());
    // The video's sound is read on the encoding side, behind the blocks: a
    // reader of its own, made before the first block is read.
    const std::unique_ptr<AudioSource> sound = targets.videoPath.empty() ? nullptr : source.Share();
    FrameOutput output(targets, options.control.width, options.control.height, pool,
                       CompressionFor(options.control.visType), sound.get(), FramesPerSecond(options));
    if (!output.Error().empty()) {
        result.error = output.Error();
        return result;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<int16_t> block(static_cast<std::size_t>(host.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
    const FrameSchedule schedule(options.fps);
    // The length of a stream shows only as it is read: the render ends at the
    // first tick whose block starts past the audio's end.
    const int64_t blocks = options.durationSeconds ? TicksIn(*options.durationSeconds) : kUnlimited;
    bool ok = true;
    for (int64_t index = 0; index < blocks && ok; ++index) {
        if (InterruptSignal() != 0) {
            result.interrupted = true;
            break;
        }
        const int64_t atMs = index * kTickMs;
        if (options.pacing == Pacing::RealTime) host.DispatchUntil(start + std::chrono::milliseconds(atMs));
        const int64_t audio = source.Read(TickStartFrame(index, source.Rate()), block);
        if (InterruptSignal() != 0) {
            result.interrupted = true;
            break;
        }
        if (const std::string failure = source.Failure(); !failure.empty()) {
            result.error = failure;
            ok = false;
            break;
        }
        // Even audio shorter than a tick, or none, gives one frame.
        if (audio == 0 && index > 0) break;
        host.Send(block);
        if (options.pacing == Pacing::Simulated) host.Tick();
        result.ticks = index + 1;
        if (schedule.Due(atMs)) {
            Frame frame = host.Capture();
            // The control gives an empty frame when it cannot allocate one.
            if (frame.rgb.empty()) throw std::bad_alloc();
            ok = output.Add(std::move(frame), atMs);
            if (options.maxFrames && output.Frames() >= *options.maxFrames) break;
        }
        if (observer) observer(index + 1, output.Frames());
    }
    // The refresh thread, if any, stops here, its last tick carried out.
    host.Deactivate();
    if (!result.error.empty()) return result;  // the outputs in the making are dropped
    ok = output.Finish(result.ticks * kTickMs) && ok;
    result.ok = ok;
    result.error = output.Error();
    result.frames = output.Frames();
    result.animationFrames = output.AnimationFrames();
    return result;
}

}  // namespace spectrel2::app
