#pragma once

// The viewer's side of the sound server, through PulseAudio's client library
// (which PipeWire serves too, through pipewire-pulse): a file played to the
// default output, or live input recorded from a source. Each runs on a thread
// of its own; the viewer's thread asks which samples belong on screen now.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"

struct pa_simple;

namespace spectrel2::view {

struct SoundFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
};

// Plays `source` from its start to its end. The frame heard now is the frame
// written minus what the server still holds (its reported latency), carried
// forward by the clock between reports.
class Playback {
public:
    // Starts at once; the error says why the server would not play.
    [[nodiscard]] static std::variant<std::unique_ptr<Playback>, std::string> Start(
        std::unique_ptr<app::AudioSource> source, const std::string& streamName);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    SoundFormat Format() const { return format_; }
    // The frame being heard now (0 before the first is heard).
    int64_t HeardFrame() const;
    // The whole file has been heard, or the server failed meanwhile.
    bool Finished() const { return finished_.load(); }
    // The server stopped taking the sound before its end (it went away).
    bool ServerLost() const { return lost_.load(); }

    struct Key {
    private:
        friend class Playback;
        explicit Key() = default;
    };
    Playback(Key, std::unique_ptr<app::AudioSource> source, pa_simple* stream);

private:
    void Run();

    std::unique_ptr<app::AudioSource> source_;
    SoundFormat format_;
    pa_simple* stream_;  // the playing thread's alone once it runs
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> lost_{false};
    mutable std::mutex mutex_;
    int64_t heardAtReport_ = 0;  // guarded by mutex_
    std::chrono::steady_clock::time_point reportTime_;
    int64_t written_ = 0;
    std::thread thread_;
};

// Records from `sourceName` (empty: the monitor of the default output, so
// whatever the machine plays) and keeps the latest second.
class Capture {
public:
    [[nodiscard]] static std::variant<std::unique_ptr<Capture>, std::string> Start(const std::string& sourceName,
                                                                                  SoundFormat format,
                                                                                  const std::string& streamName);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    SoundFormat Format() const { return format_; }
    // The latest out.size() / channels frames, oldest first; silence before
    // the first recorded ones. False once the server has failed.
    bool Latest(std::span<int16_t> out) const;

    struct Key {
    private:
        friend class Capture;
        explicit Key() = default;
    };
    Capture(Key, SoundFormat format, pa_simple* stream);

private:
    void Run();

    SoundFormat format_;
    pa_simple* stream_;  // the recording thread's alone once it runs
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_;  // guarded by mutex_: whole frames, interleaved
    std::size_t next_ = 0;       // where the next sample goes
    std::thread thread_;
};

}  // namespace spectrel2::view
