#pragma once

// The render command's host of the control, and the one place that calls it:
// it creates the control, sets it up from the command line, declares the
// format and feeds blocks. Frames are captures of the control's picture at the
// settings' size. In simulated time the command ticks the control itself, and
// the control stays out of any window; in real time it is active in place in a
// headless window on this thread, and its own refresh thread ticks it while
// this thread dispatches its messages.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "apps/spectrel2/options.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2::app {

// Sets `control` up as `settings` say (all but the size).
void ApplySettings(Control& control, const ControlSettings& settings);

class ControlHost {
public:
    // The settings' look; a settings file's look replaces it (see Settings).
    explicit ControlHost(const ControlSettings& settings);
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;
    // Deactivates the control: its refresh thread stops before the window goes.
    ~ControlHost() = default;

    // False when the control cannot be placed in a window of that size.
    [[nodiscard]] bool Activate(TickSource ticks);
    // Readies the control for frames of the settings' size at `pacing`: in real
    // time activated in a headless window, ticked by its refresh thread; in
    // simulated time without a window, so that a block or a tick composes no
    // picture that no frame would show. False when it cannot show such frames.
    [[nodiscard]] bool Start(Pacing pacing);
    void Deactivate();

    void SetFormat(int32_t rate, int32_t channels);
    // Frames the control takes from one block: its transform size.
    int32_t BlockFrames() const;
    void Send(std::span<const int16_t> samples);
    // One tick from the host: the simulated-time clock.
    void Tick();
    // Real time: carries out the refresh thread's ticks until `deadline`.
    void DispatchUntil(std::chrono::steady_clock::time_point deadline);
    // The control's picture at the settings' size as it stands.
    Frame Capture();

    // How loading the settings file went (Ok without one).
    SettingsStatus Settings() const { return settings_; }
    // The control's settings into the compound file at `path`.
    SettingsStatus SaveSettings(const std::string& path);

private:
    Control control_;
    SettingsStatus settings_ = SettingsStatus::Ok;
    int32_t width_;
    int32_t height_;
};

// Says clearly, before anything renders, when --settings cannot be loaded,
// and writes --save-settings: the look at the frame size. An error message,
// or nothing. `shownName` names the settings file in the message (empty: its
// path).
std::optional<std::string> PrepareSettings(const Options& options, const std::string& shownName = {});

// A settings file that can be read only once (a pipe, a FIFO), read to its
// end into a file in memory, which every control of the command then loads in
// its place: each of them gets the same look. A wait for the file's writer or
// its bytes ends as soon as a stop is asked for (see interrupt.hpp).
class SettingsCopy {
public:
    // NotNeeded: `path` is empty, no pipe or FIFO, or cannot be opened (the
    // control's load says so, as of any file).
    enum class Outcome : uint8_t { NotNeeded, Copied, Stopped, Failed };

    explicit SettingsCopy(const std::string& path);
    SettingsCopy(const SettingsCopy&) = delete;
    SettingsCopy& operator=(const SettingsCopy&) = delete;
    ~SettingsCopy();

    Outcome Result() const { return outcome_; }
    // What controls load, while Copied.
    std::string Path() const;

private:
    int memory_ = -1;
    Outcome outcome_ = Outcome::NotNeeded;
};

}  // namespace spectrel2::app
