// spectrel2: renders audio through the control into PNG frames and animations.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/frame_output.hpp"
#include "apps/spectrel2/options.hpp"
#include "apps/spectrel2/progress.hpp"
#include "platform/message_queue.hpp"

namespace spectrel2::app {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr int64_t kTickMs = 30;
constexpr int64_t kMsPerSecond = 1000;

// Which ticks write a frame: all of them, or with a frame-rate limit the
// first tick at or after each frame's time.
class FrameSchedule {
public:
    explicit FrameSchedule(std::optional<double> fps) : fps_(fps) {}
    bool Due(int64_t atMs) {
        if (!fps_) return true;
        if (static_cast<double>(atMs) + 0.5 < nextMs_) return false;
        while (nextMs_ <= static_cast<double>(atMs) + 0.5) nextMs_ += static_cast<double>(kMsPerSecond) / *fps_;
        return true;
    }

private:
    std::optional<double> fps_;
    double nextMs_ = 0;
};

// Where tick k's block starts, in frames: k × 30 ms of audio, rounded down.
int64_t TickStartFrame(int64_t tick, int32_t rate) { return tick * rate * kTickMs / kMsPerSecond; }

int64_t TicksFor(const AudioSource& source, const Options& options) {
    const double seconds = static_cast<double>(source.Frames()) / source.Rate();
    const double limited = options.durationSeconds ? std::min(seconds, *options.durationSeconds) : seconds;
    // Every tick whose block starts inside the audio.
    const auto ticks = static_cast<int64_t>(std::ceil(limited * kMsPerSecond / kTickMs - 1e-9));
    return std::max<int64_t>(ticks, 1);
}

struct Run {
    int64_t ticks = 0;
    int64_t lastFrameMs = 0;
};

// Simulated time: block, tick, frame, with no waiting.
bool RenderOffline(AudioSource& source, ControlHost& host, const Options& options, FrameOutput& output,
                   ProgressBar& progress, Run& run) {
    std::vector<int16_t> block(static_cast<std::size_t>(host.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
    FrameSchedule schedule(options.fps);
    const int64_t ticks = TicksFor(source, options);
    for (int64_t tick = 0; tick < ticks; ++tick) {
        source.Read(TickStartFrame(tick, source.Rate()), block);
        host.Send(block);
        host.Tick();
        run.ticks = tick + 1;
        const int64_t atMs = tick * kTickMs;
        if (schedule.Due(atMs)) {
            if (!output.Add(host.Capture(), atMs)) return false;
            run.lastFrameMs = atMs;
            if (options.maxFrames && output.Frames() >= *options.maxFrames) break;
        }
        progress.Update(tick + 1, output.Frames());
    }
    return true;
}

// Real time: the blocks go in at their time on this thread, which meanwhile
// carries out the ticks that the refresh thread sends; each tick writes a
// frame when due.
bool RenderRealTime(AudioSource& source, ControlHost& host, const Options& options, FrameOutput& output,
                    ProgressBar& progress, Run& run) {
    using Clock = std::chrono::steady_clock;
    auto queue = platform::MessageQueue::Create();
    std::vector<int16_t> block(static_cast<std::size_t>(host.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
    FrameSchedule schedule(options.fps);
    const int64_t blocks = TicksFor(source, options);
    const auto start = Clock::now();
    const auto elapsedMs = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    bool ok = true;
    bool done = false;
    host.StartTicking(queue, [&] {
        if (done || !ok) return;
        const int64_t atMs = elapsedMs();
        if (!schedule.Due(atMs)) return;
        ok = output.Add(host.Capture(), atMs);
        run.lastFrameMs = atMs;
        if (options.maxFrames && output.Frames() >= *options.maxFrames) done = true;
    });
    for (int64_t index = 0; index < blocks && ok && !done; ++index) {
        const auto due = start + std::chrono::milliseconds(index * kTickMs);
        while (queue->WaitForMessage(due)) {
            platform::Message message;
            while (queue->Peek(message, platform::PeekMode::Remove)) {
                queue->Translate(message);
                queue->Dispatch(message);
            }
        }
        source.Read(TickStartFrame(index, source.Rate()), block);
        host.Send(block);
        run.ticks = index + 1;
        progress.Update(index + 1, output.Frames());
    }
    host.StopTicking();
    queue->Close();
    return ok;
}

int Main(const std::vector<std::string>& args) {
    const std::string program = "spectrel2";
    const ParseResult parsed = ParseCommandLine(args);
    switch (parsed.outcome) {
    case ParseOutcome::ShowHelp:
        std::fputs(HelpText(program).c_str(), stdout);
        return kExitOk;
    case ParseOutcome::ShowVersion:
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    case ParseOutcome::UsageError:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                     parsed.error.c_str(), program.c_str());
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }
    const Options& options = parsed.options;

    std::unique_ptr<AudioSource> source;
    if (options.input.empty()) {
        source = MakeDemoSignal(options.demoSeconds);
    } else {
        auto opened = OpenWav(options.input);
        if (auto* error = std::get_if<std::string>(&opened)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error->c_str());
            return kExitFailure;
        }
        source = std::move(std::get<std::unique_ptr<AudioSource>>(opened));
    }

    ControlHost host(options.control);
    host.SetFormat(source->Rate(), source->Channels());
    FrameOutput output(options.sequenceDir, options.apngPath, options.control.width, options.control.height);
    if (!output.Error().empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), output.Error().c_str());
        return kExitFailure;
    }

    const int64_t ticks = TicksFor(*source, options);
    Run run;
    bool ok = false;
    {
        ProgressBar progress(options.quiet ? ProgressDisplay::Off : ProgressDisplay::OnTerminal, ticks);
        ok = options.pacing == Pacing::RealTime ? RenderRealTime(*source, host, options, output, progress, run)
                                                : RenderOffline(*source, host, options, output, progress, run);
        const int64_t endMs = options.pacing == Pacing::RealTime ? std::max(run.lastFrameMs + kTickMs, run.ticks * kTickMs)
                                                                 : run.ticks * kTickMs;
        ok = ok && output.Finish(endMs);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), output.Error().c_str());
        return kExitFailure;
    }
    if (!options.quiet) {
        std::string where;
        if (!options.sequenceDir.empty()) where = options.sequenceDir + "/";
        if (!options.apngPath.empty()) {
            where += (where.empty() ? "" : " and ") + options.apngPath + " (" +
                     std::to_string(output.AnimationFrames()) + " animation frames)";
        }
        std::printf("%lld frames, %.2f s of audio -> %s\n", static_cast<long long>(output.Frames()),
                    static_cast<double>(run.ticks * kTickMs) / kMsPerSecond, where.c_str());
    }
    return kExitOk;
}

}  // namespace
}  // namespace spectrel2::app

int main(int argc, char** argv) {
    return spectrel2::app::Main(std::vector<std::string>(argv + 1, argv + argc));
}
