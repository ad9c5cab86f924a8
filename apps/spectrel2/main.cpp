// spectrel2: renders audio through the control into PNG frames and animations.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/control_host.hpp"
#include "apps/spectrel2/interrupt.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "apps/spectrel2/options.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/spectrel2/progress.hpp"
#include "apps/spectrel2/render_job.hpp"
#include "apps/spectrel2/work_pool.hpp"
#include "apps/view/viewer.hpp"

namespace spectrel2::app {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A program that a signal stopped exits with 128 + the signal's number.
constexpr int kExitSignalBase = 128;

const char* const kProgram = "spectrel2";

void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

std::string Summary(const OutputTargets& targets, const RenderResult& result) {
    std::string where;
    auto add = [&where](const std::string& what) { where += (where.empty() ? "" : " and ") + what; };
    if (!targets.sequenceDir.empty()) add(targets.sequenceDir + "/");
    if (!targets.apngPath.empty()) {
        add(targets.apngPath + " (" + std::to_string(result.animationFrames) + " animation frames)");
    }
    if (!targets.videoPath.empty()) add(targets.videoPath);
    char line[64];
    std::snprintf(line, sizeof line, "%lld frames, %.2f s of audio -> ", static_cast<long long>(result.frames),
                  static_cast<double>(result.ticks * kTickMs) / kMsPerSecond);
    return line + where + "\n";
}

// One overall progress line over all inputs: each render reports its share
// done, the line shows the mean.
class BatchProgress {
public:
    BatchProgress(const Options& options, std::size_t renders)
        : bar_(options.quiet ? ProgressDisplay::Off : ProgressDisplay::OnTerminal,
               kPermille * static_cast<int64_t>(renders)),
          permille_(renders, 0),
          frames_(renders, 0) {}

    void Update(std::size_t render, int64_t permille, int64_t frames) {
        std::lock_guard lock(mutex_);
        permille_[render] = permille;
        frames_[render] = frames;
        int64_t done = 0, allFrames = 0;
        for (std::size_t i = 0; i < permille_.size(); ++i) done += permille_[i], allFrames += frames_[i];
        bar_.Update(done, allFrames);
    }
    // Messages go between the bar's redraws.
    void Say(const std::string& message) {
        std::lock_guard lock(mutex_);
        bar_.Clear();
        Complain(message);
    }

private:
    static constexpr int64_t kPermille = 1000;
    std::mutex mutex_;
    ProgressBar bar_;
    std::vector<int64_t> permille_;
    std::vector<int64_t> frames_;
};

struct Job {
    std::string input;  // empty: the built-in signal
    OutputTargets targets;
    RenderResult result;
};

void RenderJob(Job& job, std::size_t index, const Options& options, WorkerPool& pool, BatchProgress& progress) {
    std::unique_ptr<AudioSource> source;
    if (job.input.empty()) {
        source = MakeDemoSignal(options.demoSeconds);
    } else {
        auto opened = OpenAudio(job.input, DecodeChoice{options.channels, options.durationSeconds});
        if (auto* error = std::get_if<std::string>(&opened)) {
            job.result.error = *error;
            // A stop while the input was opening is no fault of the input.
            if (InterruptSignal() == 0) progress.Say(*error);
            return;
        }
        source = std::move(std::get<std::unique_ptr<AudioSource>>(opened));
    }
    const int64_t ticks = ExpectedTicks(*source, options);
    job.result = Render(*source, options, job.targets, pool, [&](int64_t done, int64_t frames) {
        constexpr int64_t kPermille = 1000;
        progress.Update(index, ticks > 0 ? std::min(done * kPermille / ticks, kPermille) : 0, frames);
    });
    if (!job.result.ok) progress.Say(job.result.error);
}

// A render that runs out of memory fails alone; the files it was making are
// dropped on the way out.
void RunJob(Job& job, std::size_t index, const Options& options, WorkerPool& pool, BatchProgress& progress) {
    try {
        RenderJob(job, index, options, pool, progress);
    } catch (const std::bad_alloc&) {
        job.result = {};
        job.result.error = (job.input.empty() ? std::string() : "'" + job.input + "': ") + "out of memory";
        progress.Say(job.result.error);
    }
}

// The inputs to render: the built-in signal when none is given.
std::vector<std::string> RenderedInputs(const Options& options) {
    return options.inputs.empty() ? std::vector<std::string>{""} : options.inputs;
}

OutputTargets TargetsFor(const Options& options, const std::string& input) {
    return {OutputNameFor(options.sequenceDir, input), OutputNameFor(options.apngPath, input),
            OutputNameFor(options.videoPath, input)};
}

// Before any file is written, the settings' among them.
std::optional<std::string> CheckFiles(const Options& options) {
    std::vector<OutputTargets> targets;
    for (const std::string& input : RenderedInputs(options)) targets.push_back(TargetsFor(options, input));
    return CheckOutputs(options.inputs, targets, {options.control.settingsFile, options.saveSettingsFile});
}

int RenderCommand(const Options& options) {
    std::vector<Job> jobs;
    for (const std::string& input : RenderedInputs(options)) jobs.push_back({input, TargetsFor(options, input), {}});

    // With one core the encoding runs inline: a second thread would only add
    // hand-offs. Several inputs render side by side, each on a thread of its
    // own with its own control, all encoding on the one pool.
    const int cores = options.jobs > 0 ? options.jobs : AvailableCores();
    WorkerPool pool(cores > 1 ? cores : 0);
    {
        BatchProgress progress(options, jobs.size());
        std::atomic<std::size_t> next{0};
        const auto renderJobs = [&] {
            for (std::size_t i = next++; i < jobs.size() && InterruptSignal() == 0; i = next++) {
                RunJob(jobs[i], i, options, pool, progress);
            }
        };
        std::vector<std::thread> renderers;
        const auto threads = std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(cores));
        // With one input, or when the system gives no more threads, this
        // thread renders too: fewer renders side by side, the same files.
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                renderers.emplace_back(renderJobs);
            } catch (const std::system_error&) {
                break;
            }
        }
        renderJobs();
        for (std::thread& t : renderers) t.join();
    }
    bool allOk = true;
    for (const Job& job : jobs) {
        allOk = allOk && job.result.ok;
        // Not into a picture or video that streams to standard output.
        FILE* summary = WritesToStandardOutput(job.targets) ? stderr : stdout;
        if (job.result.ok && !options.quiet) std::fputs(Summary(job.targets, job.result).c_str(), summary);
    }
    if (const int signal = InterruptSignal(); signal != 0) return kExitSignalBase + signal;
    return allOk ? kExitOk : kExitFailure;
}

int Main(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseCommandLine(args);
    switch (parsed.outcome) {
    case ParseOutcome::ShowHelp:
        std::fputs(HelpText(kProgram).c_str(), stdout);
        return kExitOk;
    case ParseOutcome::ShowVersion:
        std::fputs(VersionText().c_str(), stdout);
        return kExitOk;
    case ParseOutcome::UsageError:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, parsed.error.c_str(), kProgram);
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }
    // From here on a stop ends the command at the next point it can: what the
    // settings phase writes is finished or removed first.
    CatchInterrupts();
    Options options = parsed.options;
    if (const auto refusal = CheckFiles(options)) {
        Complain(*refusal);
        return kExitFailure;
    }
    const std::string settingsName = options.control.settingsFile;
    const SettingsCopy settingsCopy(settingsName);
    switch (settingsCopy.Result()) {
    case SettingsCopy::Outcome::NotNeeded: break;
    case SettingsCopy::Outcome::Copied: options.control.settingsFile = settingsCopy.Path(); break;
    case SettingsCopy::Outcome::Stopped: return kExitSignalBase + InterruptSignal();
    case SettingsCopy::Outcome::Failed:
        Complain("settings '" + settingsName + "': cannot be kept in memory: not loaded");
        return kExitFailure;
    }
    const auto error = PrepareSettings(options, settingsName);
    if (const int signal = InterruptSignal(); signal != 0) return kExitSignalBase + signal;
    if (error) {
        Complain(*error);
        return kExitFailure;
    }
    // Settings saved, nothing to render.
    if (options.sequenceDir.empty() && options.apngPath.empty() && options.videoPath.empty()) return kExitOk;
    return RenderCommand(options);
}

// Frames of a megabyte or more are allocated on the composing thread and
// freed on the encoding ones, a few thousand a minute. Served from fresh
// mappings, each costs its pages' faults and clearing again (120 000 faults
// for a minute of 800 x 400 bars on all cores); from the heap, kept once
// freed, they reuse warm pages (25 000). The largest threshold glibc takes
// is 32 MiB. Each heap keeps what it frees, so the threads share one: with
// a heap a thread, each kept a peak of its own (a video's encoders, made
// anew for every segment on whichever thread, took twice the memory).
void KeepFrameMemory() {
    constexpr int kLargestMapThreshold = 32 << 20;
    constexpr int kKeptWhenFreed = 256 << 20;
    constexpr int kHeaps = 1;
    mallopt(M_MMAP_THRESHOLD, kLargestMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeptWhenFreed);
    mallopt(M_ARENA_MAX, kHeaps);
}

// What was printed must have reached its destination: a full disk or a closed
// pipe behind standard output or error is a failure too.
int CheckedStandardStreams(int status) {
    const bool outOk = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!outOk) Complain(std::string("cannot write to standard output: ") + std::strerror(errno));
    const bool errOk = std::fflush(stderr) == 0 && !std::ferror(stderr);
    if ((!outOk || !errOk) && status == kExitOk) return kExitFailure;
    return status;
}

}  // namespace
}  // namespace spectrel2::app

int main(int argc, char** argv) {
    using namespace spectrel2::app;
    KeepFrameMemory();
    int status = kExitFailure;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // `spectrel2 view ...`: the live viewer (apps/view).
        const bool view = !args.empty() && args.front() == "view";
        status = view ? spectrel2::view::RunView("spectrel2", {args.begin() + 1, args.end()}) : Main(args);
    } catch (const std::bad_alloc&) {
        // Every file in the making was dropped on the way out.
        Complain("out of memory");
        status = kExitFailure;
    }
    return CheckedStandardStreams(status);
}
