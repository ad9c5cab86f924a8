#include "apps/spectrel2/control_host.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "apps/spectrel2/interrupt.hpp"
#include "spectrel2/limits.hpp"

namespace spectrel2::app {

void ApplySettings(Control& control, const ControlSettings& s) {
    control.SetWindowArraySize(s.transformSize);
    control.SetWindowFFTType(s.window);
    control.SetBorderStyle(s.border);
    control.SetGridVisible(s.grid);
    control.SetScaleXVisible(s.scaleX);
    control.SetScaleYVisible(s.scaleY);
    // From here on the values are optional: one not given leaves what the control already has. The
    // test is for presence, so a given 0 is still applied.
    if (s.rangeMin) control.SetGridYMin(*s.rangeMin);
    if (s.rangeMax) control.SetGridYMax(*s.rangeMax);
    if (s.backColor) control.SetBackColor(*s.backColor);
    if (s.borderColor) control.SetBorderColor(*s.borderColor);
    if (s.gridColor) control.SetGridColor(*s.gridColor);
    if (s.scaleColor) control.SetScaleColor(*s.scaleColor);
    if (s.textColor) control.SetTextColor(*s.textColor);
    if (s.lineColorLeft) control.SetLineColorLeft(*s.lineColorLeft);
    if (s.lineColorRight) control.SetLineColorRight(*s.lineColorRight);
    // Last: a change of type resets the buffers to that type's fill.
    control.SetVisType(s.visType);
}

SettingsStatus ControlHost::SaveSettings(const std::string& path) { return control_.SaveSettingsFile(path); }

namespace {

enum class SettingsUse : uint8_t { Load, Save };

// What became of the file, as the command says it.
const char* Reason(SettingsStatus status, SettingsUse use) {
    struct Text {
        SettingsStatus status;
        const char* load;
        const char* save;
    };
    static constexpr Text kTexts[] = {
        {SettingsStatus::Ok, "loaded", "saved"},
        {SettingsStatus::Unreadable, "cannot be read, or ends within the settings, or is a damaged compound file: not loaded",
         "is a compound file that cannot be read whole: left unchanged"},
        {SettingsStatus::Invalid, "holds no settings this control takes: not loaded",
         "holds no settings this control takes: left unchanged"},
        {SettingsStatus::Unwritable, "cannot be written", "cannot be written: left as it was"},
        {SettingsStatus::Unsavable, "a setting has no saved form", "a setting has no saved form: left as it was"},
        {SettingsStatus::NotCompound, "is no compound file and no saved set: not loaded",
         "exists and is no compound file: left alone"},
        {SettingsStatus::Unavailable, "compound files are not available in this build",
         "compound files are not available in this build"},
        {SettingsStatus::OutOfMemory, "out of memory: not loaded", "out of memory: left as it was"},
    };
    for (const Text& text : kTexts) {
        if (text.status == status) return use == SettingsUse::Load ? text.load : text.save;
    }
    return "failed";
}

}  // namespace

std::optional<std::string> PrepareSettings(const Options& options, const std::string& shownName) {
    if (options.control.settingsFile.empty() && options.saveSettingsFile.empty()) return std::nullopt;
    ControlHost host(options.control);
    if (host.Settings() != SettingsStatus::Ok) {
        const std::string& name = shownName.empty() ? options.control.settingsFile : shownName;
        return "settings '" + name + "': " + Reason(host.Settings(), SettingsUse::Load);
    }
    if (options.saveSettingsFile.empty()) return std::nullopt;
    // In its window, the control's extent is the frame's size.
    if (!host.Activate(TickSource::Host)) return std::string("cannot place the control in a window of the frame size");
    const SettingsStatus saved = host.SaveSettings(options.saveSettingsFile);
    host.Deactivate();
    if (saved != SettingsStatus::Ok) return "settings '" + options.saveSettingsFile + "': " + Reason(saved, SettingsUse::Save);
    return std::nullopt;
}

namespace {

// The control refuses settings files beyond this size as unreadable; a copy
// holds a byte more, so that it does.
constexpr size_t kLargestSettingsFile = size_t{64} << 20;

// The bytes of the pipe or FIFO open at `fd` (without blocking) up to its end
// or a failing read, or up to a byte past the largest settings file; false
// when a stop was asked for first. Each read waits for bytes first: before a
// FIFO's first writer comes, a read would find its end.
bool ReadToEnd(int fd, std::vector<char>* bytes) {
    std::array<char, size_t{64} << 10> chunk;
    while (bytes->size() <= kLargestSettingsFile) {
        if (WaitToRead(fd) == WaitOutcome::Interrupted) return false;
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n > 0) {
            bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;  // the end, or a failure the load reports as a file cut short
        }
    }
    return InterruptSignal() == 0;
}

bool WriteAll(int fd, const std::vector<char>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

SettingsCopy::SettingsCopy(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    // Opened without blocking: a FIFO's open waits for a writer, and a stop
    // would not end that wait.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> bytes;
    const bool read = ReadToEnd(fd, &bytes);
    close(fd);
    if (!read) {
        outcome_ = Outcome::Stopped;
        return;
    }
    memory_ = memfd_create("spectrel2-settings", MFD_CLOEXEC);
    outcome_ = memory_ >= 0 && WriteAll(memory_, bytes) ? Outcome::Copied : Outcome::Failed;
}

SettingsCopy::~SettingsCopy() {
    if (memory_ >= 0) close(memory_);
}

// Opened by this name, the file in memory reads from its start for each control.
std::string SettingsCopy::Path() const { return "/proc/self/fd/" + std::to_string(memory_); }

// The size comes from the options even when a file is loaded. A failed load shows only in
// Settings(), which the caller has to ask.
ControlHost::ControlHost(const ControlSettings& s) : width_(s.width), height_(s.height) {
    ApplySettings(control_, s);
    // A saved look replaces the look options.
    if (!s.settingsFile.empty()) settings_ = control_.LoadSettingsFile(s.settingsFile);
}

bool ControlHost::Activate(TickSource ticks) { return control_.ActivateHeadless(width_, height_, ticks); }

// Simulated time activates nothing: it only checks the size, and the caller then drives the
// control with Tick().
bool ControlHost::Start(Pacing pacing) {
    if (pacing == Pacing::RealTime) return Activate(TickSource::RefreshThread);
    return IsFrameSize(width_, height_);
}
void ControlHost::Deactivate() { control_.Deactivate(); }

void ControlHost::SetFormat(int32_t rate, int32_t channels) { control_.SetFormat(rate, channels); }
// Asked of the control, not the options, so it is the size in force after any settings file.
int32_t ControlHost::BlockFrames() const { return control_.WindowArraySize(); }
void ControlHost::Send(std::span<const int16_t> samples) { control_.Send(samples); }
void ControlHost::Tick() { control_.Tick(); }

void ControlHost::DispatchUntil(std::chrono::steady_clock::time_point deadline) {
    control_.DispatchMessagesUntil(deadline);
}

// The control composes the frame straight into RGB rows: the same pixels as
// a window of that size would show, in a fraction of the time that reading a
// window back and converting it takes.
Frame ControlHost::Capture() { return control_.CaptureFrame(width_, height_); }

}  // namespace spectrel2::app
