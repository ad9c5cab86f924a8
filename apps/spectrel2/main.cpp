// spectrel2: renders audio through the control into PNG frames and animations.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/interrupt.hpp"
#include "apps/spectrel2/options.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/spectrel2/progress.hpp"
#include "apps/spectrel2/render_job.hpp"
#include "apps/spectrel2/work_pool.hpp"

namespace spectrel2::app {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A program that a signal stopped exits with 128 + the signal's number.
constexpr int kExitSignalBase = 128;

const char* const kProgram = "spectrel2";

void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

std::string Summary(const Options& options, const OutputTargets& targets, const RenderResult& result) {
    std::string where;
    if (!targets.sequenceDir.empty()) where = targets.sequenceDir + "/";
    if (!targets.apngPath.empty()) {
        where += (where.empty() ? "" : " and ") + targets.apngPath + " (" + std::to_string(result.animationFrames) +
                 " animation frames)";
    }
    (void)options;
    char line[64];
    std::snprintf(line, sizeof line, "%lld frames, %.2f s of audio -> ", static_cast<long long>(result.frames),
                  static_cast<double>(result.ticks * kTickMs) / kMsPerSecond);
    return line + where + "\n";
}

int RenderCommand(const Options& options) {
    CatchInterrupts();
    std::unique_ptr<AudioSource> source;
    if (options.inputs.empty()) {
        source = MakeDemoSignal(options.demoSeconds);
    } else {
        auto opened = OpenWav(options.inputs.front());
        if (auto* error = std::get_if<std::string>(&opened)) {
            Complain(*error);
            return kExitFailure;
        }
        source = std::move(std::get<std::unique_ptr<AudioSource>>(opened));
    }
    const OutputTargets targets{options.sequenceDir, options.apngPath, {}};
    if (auto refusal = CheckOutputs(options.inputs, {targets})) {
        Complain(*refusal);
        return kExitFailure;
    }

    // With one core the work runs inline: a second thread would only add hand-offs.
    const int cores = options.jobs > 0 ? options.jobs : AvailableCores();
    WorkerPool pool(cores > 1 ? cores : 0);
    RenderResult result;
    {
        ProgressBar progress(options.quiet ? ProgressDisplay::Off : ProgressDisplay::OnTerminal,
                             TicksFor(*source, options));
        result = Render(*source, options, targets, pool,
                        [&](int64_t ticks, int64_t frames) { progress.Update(ticks, frames); });
    }
    if (!result.ok) {
        Complain(result.error);
        return kExitFailure;
    }
    if (!options.quiet) std::fputs(Summary(options, targets, result).c_str(), stdout);
    if (const int signal = InterruptSignal(); signal != 0) return kExitSignalBase + signal;
    return kExitOk;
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
    return RenderCommand(parsed.options);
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
    int status = kExitFailure;
    try {
        status = Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        // Every file in the making was dropped on the way out.
        Complain("out of memory");
        status = kExitFailure;
    }
    return CheckedStandardStreams(status);
}
