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
#include "apps/view/viewer.hpp"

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
};

// One block every 30 ms. In simulated time the command ticks the control
// after each block, with no waiting. In real time each block goes in at its
// time, and until then this thread carries out the ticks that the control's
// refresh thread sends. After each block the window's picture is a frame when
// one is due.
bool Render(AudioSource& source, ControlHost& host, const Options& options, FrameOutput& output,
            ProgressBar& progress, Run& run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<int16_t> block(static_cast<std::size_t>(host.BlockFrames()) * static_cast<std::size_t>(source.Channels()));
    FrameSchedule schedule(options.fps);
    const int64_t blocks = TicksFor(source, options);
    for (int64_t index = 0; index < blocks; ++index) {
        const int64_t atMs = index * kTickMs;
        if (options.pacing == Pacing::RealTime) host.DispatchUntil(start + std::chrono::milliseconds(atMs));
        source.Read(TickStartFrame(index, source.Rate()), block);
        host.Send(block);
        if (options.pacing == Pacing::Simulated) host.Tick();
        run.ticks = index + 1;
        if (schedule.Due(atMs)) {
            if (!output.Add(host.Capture(), atMs)) return false;
            if (options.maxFrames && output.Frames() >= *options.maxFrames) break;
        }
        progress.Update(index + 1, output.Frames());
    }
    // The refresh thread, if any, stops here, its last tick carried out.
    host.Deactivate();
    return true;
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
    if (!host.Activate(options.pacing == Pacing::RealTime ? TickSource::RefreshThread : TickSource::Host)) {
        std::fprintf(stderr, "%s: cannot place the control in a %dx%d window\n", program.c_str(),
                     options.control.width, options.control.height);
        return kExitFailure;
    }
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
        ok = Render(*source, host, options, output, progress, run);
        const int64_t endMs = run.ticks * kTickMs;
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
    const std::vector<std::string> args(argv + 1, argv + argc);
    // `spectrel2 view ...`: the live viewer (apps/view).
    if (!args.empty() && args.front() == "view") return spectrel2::view::RunView("spectrel2", {args.begin() + 1, args.end()});
    return spectrel2::app::Main(args);
}
