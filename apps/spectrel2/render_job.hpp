#pragma once

// One render: an audio source through a control of its own into the frame
// outputs. The control lives on the calling thread; the encoding runs on the
// shared worker pool.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/options.hpp"
#include "apps/spectrel2/output_check.hpp"
#include "apps/spectrel2/work_pool.hpp"

namespace spectrel2::app {

struct RenderResult {
    bool ok = false;
    std::string error;  // when not ok
    int64_t frames = 0;
    int64_t ticks = 0;  // blocks sent, one per 30 ms of audio
    uint32_t animationFrames = 0;
    bool interrupted = false;  // stopped early by a signal, outputs finished
};

// Ticks and frames done so far (for progress), called after every tick.
using TickObserver = std::function<void(int64_t ticksDone, int64_t framesDone)>;

[[nodiscard]] RenderResult Render(AudioSource& source, const Options& options, const OutputTargets& targets,
                                  WorkerPool& pool, const TickObserver& observer);

// How many ticks the render is expected to take, for progress: every tick
// whose block starts inside the audio, as far as its length is known or
// announced (0: not known).
int64_t ExpectedTicks(const AudioSource& source, const Options& options);

// Milliseconds per tick of the control's refresh thread.
inline constexpr int64_t kTickMs = 30;
inline constexpr int64_t kMsPerSecond = 1000;

}  // namespace spectrel2::app
