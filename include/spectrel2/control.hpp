#pragma once

// The Spectrel2 visualisation for native C++ hosts: a control with its whole
// property set that takes 16-bit sample blocks, animates on Tick() and composes
// frames into memory without a window; or, activated in place in a headless
// window, animates from its own refresh thread. Not thread-safe: use one
// control from one thread. A moved-from control may only be assigned to or
// destroyed. Only the constructor throws std::bad_alloc: when memory runs out
// later, a call returns false or an empty frame, a property keeps the value
// set but the picture may stay as it was, and a scale font stays unchanged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "spectrel2/constants.hpp"
#include "spectrel2/export.hpp"
#include "spectrel2/font.hpp"
#include "spectrel2/limits.hpp"
#include "spectrel2/mouse_events.hpp"

namespace spectrel2 {

// A captured frame: width × height pixels, row-major from the top row, each
// three bytes red, green, blue.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The largest frame a capture or a headless window holds: either side up to
// kMaxCaptureSide pixels and at most kMaxCapturePixels in all (8192 × 8192).
constexpr int32_t kMaxCaptureSide = kMaxFrameSide;
constexpr int64_t kMaxCapturePixels = kMaxFramePixels;

// Who ticks a control that is active in a headless window.
enum class TickSource : uint8_t {
    RefreshThread,  // its refresh thread, every 30 ms, through DispatchMessagesUntil
    Host,           // the host, by calling Tick() (simulated time: no waiting)
};

// How saving settings treats the dirty flag.
enum class AfterSave : uint8_t { KeepDirty, ClearDirty };

enum class SettingsStatus : uint8_t {
    Ok,
    Unreadable,  // the file or stream could not be read, or ended within the set; saving:
                 // the existing compound file cannot be read whole, so it is left unchanged
    Invalid,     // a later version, a malformed record, or a value that does not apply
    Unwritable,  // the file or stream could not be written, or nothing may be written at the
                 // path (a folder, a block device, a file of several names): left as it was
    Unsavable,   // a property has no saved form (a font name the form cannot hold)
    NotCompound, // saving into an existing file that is no compound file: left alone (saves only)
    Unavailable, // this build has no compound files
    OutOfMemory,
};

// A window of the host's window system that the control is placed in.
struct HostWindow {
    uint64_t id = 0;       // X11: the window's id (a toolkit widget's native window, or one of the host's)
    std::string display;   // X11: the display's name; empty: $DISPLAY
};

// A position and size in the host window's pixels.
struct Placement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class SPECTREL2_API Control {
public:
    // A control with every property at its default and 1024-entry buffers;
    // throws std::bad_alloc when those cannot be allocated.
    Control();
    ~Control();
    Control(Control&&) noexcept;
    Control& operator=(Control&&) noexcept;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Colours as host colour values: 0x00BBGGRR, or 0x80000000 + a system colour index.
    uint32_t BackColor() const;
    void SetBackColor(uint32_t colour);
    uint32_t BorderColor() const;
    void SetBorderColor(uint32_t colour);
    uint32_t GridColor() const;
    void SetGridColor(uint32_t colour);
    uint32_t ScaleColor() const;
    void SetScaleColor(uint32_t colour);
    uint32_t TextColor() const;
    void SetTextColor(uint32_t colour);
    uint32_t LineColorLeft() const;
    void SetLineColorLeft(uint32_t colour);
    uint32_t LineColorRight() const;
    void SetLineColorRight(uint32_t colour);

    int32_t VisType() const;  // a VisTypeConstants value
    void SetVisType(int32_t type);
    int32_t BorderStyle() const;  // a BorderTypeConstants value
    void SetBorderStyle(int32_t style);
    int32_t WindowFFTType() const;  // an FFTWindowEnum value; applies from the next block
    void SetWindowFFTType(int32_t window);
    // Rounded to the nearest power of four in 64..16384; resets the buffers.
    int32_t WindowArraySize() const;
    void SetWindowArraySize(int32_t size);
    // Visible vertical range, in percent of the full range.
    int32_t GridYMin() const;
    void SetGridYMin(int32_t percent);
    int32_t GridYMax() const;
    void SetGridYMax(int32_t percent);

    bool GridVisible() const;
    void SetGridVisible(bool visible);
    bool ScaleXVisible() const;
    void SetScaleXVisible(bool visible);
    bool ScaleYVisible() const;
    void SetScaleYVisible(bool visible);

    ScaleFontInfo ScaleFont() const;
    void SetScaleFont(const ScaleFontInfo& font);

    // Every property by its automation name, in the interface's order.
    static std::vector<std::string_view> PropertyNames();
    // A property other than ScaleFont by name, as the automation getter reads
    // it: a colour's 32 bits, a number, a boolean as 0 or -1 (the low 16
    // bits, sign-extended). Empty for ScaleFont or a name of no property.
    std::optional<int64_t> Property(std::string_view name) const;
    // Sets a property other than ScaleFont by name, with the same effect as
    // its named setter. False, and nothing changes, for ScaleFont, a
    // read-only property, a name of no property or a value outside the
    // property's type (colours 0..0xFFFFFFFF, booleans 16 bits, the others
    // 32-bit signed).
    bool SetProperty(std::string_view name, int64_t value);

    // Sample rate in Hz and channel count (1 mono, 2 interleaved stereo) of later blocks.
    void SetFormat(int32_t frequency, int32_t channels);
    int32_t ArrayFrequency() const;
    int32_t ArrayChannels() const;
    // One block of signed 16-bit samples, interleaved left first in stereo.
    void Send(std::span<const int16_t> samples);
    // One refresh tick, the same as one from the refresh thread: moves the
    // displayed levels toward the latest block's. A host without the refresh
    // thread calls it every 30 ms (of real or simulated time).
    void Tick();
    // True while displayed levels still move toward their targets.
    bool AnimationPending() const;

    // Saved settings: the property set Windows hosts keep in their documents,
    // the same bytes on both platforms: the extent and every property but the
    // format of SetFormat, whose values a load keeps. Loading applies each value
    // through its setter, in the set's order; after a failure the values before
    // it stay applied. A host calls one of NewSettings or a load first.
    //
    // The dirty flag: NewSettings sets it, a successful load clears it, and so
    // does a successful save with AfterSave::ClearDirty; setters leave it alone.
    void NewSettings();
    bool IsDirty() const;
    // Extent in hundredths of a millimetre (5080 × 5080 at first; a headless
    // activation sets it to the window's size).
    int32_t ExtentWidth() const;
    int32_t ExtentHeight() const;
    // The bytes a save would write now; none when a property has no saved form.
    std::optional<uint64_t> SettingsSize() const;
    SettingsStatus SaveSettings(std::vector<uint8_t>& bytes, AfterSave after = AfterSave::ClearDirty);
    SettingsStatus LoadSettings(std::span<const uint8_t> bytes);
    // Reads exactly the set's bytes from `in`; writes them to `out`.
    SettingsStatus SaveSettings(std::ostream& out, AfterSave after = AfterSave::ClearDirty);
    SettingsStatus LoadSettings(std::istream& in);
    // An OLE2 compound file whose stream "Contents" holds the set. Saving
    // creates the file or rewrites it with its other streams kept; loading
    // also takes a file holding a bare set.
    SettingsStatus SaveSettingsFile(const std::string& path, AfterSave after = AfterSave::ClearDirty);
    SettingsStatus LoadSettingsFile(const std::string& path);

    // The current frame at width × height pixels; empty (0 × 0) when either is
    // not positive, a side exceeds kMaxCaptureSide, the frame would exceed
    // kMaxCapturePixels, or memory runs out.
    Frame CaptureFrame(int32_t width, int32_t height);
    // The signal under client pixel (x, y) of the frame CaptureFrame(width,
    // height) would draw now: what a MouseMove there carries, for hosts that
    // show captured frames in a window of their own. Empty for a size
    // CaptureFrame refuses or when memory runs out.
    std::optional<PointerValue> MapPointer(int32_t width, int32_t height, int32_t x, int32_t y) const;

    // Hosting in place. Makes a headless window of width × height pixels for
    // the control (its extent follows), owned by the calling thread, which is
    // from then on the control's thread: make every later call from it. The
    // window is painted once, as a window system paints a new window. An
    // active control is deactivated first. False, and nothing active, for a
    // size CaptureFrame refuses, when activation fails or memory runs out.
    bool ActivateHeadless(int32_t width, int32_t height, TickSource ticks);
    // Stops the refresh thread, carrying out the ticks already sent, and
    // destroys the window. Nothing happens while not active; destruction
    // deactivates too.
    void Deactivate();
    bool IsActive() const;
    // Carries out the messages that arrive for this thread, the refresh
    // thread's ticks among them, until `deadline`; with nothing to carry out
    // it just waits.
    void DispatchMessagesUntil(std::chrono::steady_clock::time_point deadline);
    // The window's pixels as the control last drew them; empty while not
    // active or when memory runs out.
    Frame WindowFrame() const;

    // Mouse events. While the control is active, every sink hears the events
    // of its window's pointer messages, synchronously and in the order the
    // sinks hold their slots. A sink may call back into the control meanwhile
    // (read or set properties, connect or disconnect sinks, itself included).
    // A sink connected during an event hears it only when it took a free slot
    // still ahead in the list; one disconnected before its turn does not. A
    // sink that throws has failed: the exception goes no further and the
    // other sinks still hear the event.
    using MouseEventSink = std::function<void(const MouseEvent&)>;
    // A new sink takes the first free slot; the connection returned names it.
    // 0 for an empty sink or when memory runs out.
    uint32_t ConnectMouseEvents(MouseEventSink sink);
    // False when `connection` names no connected sink.
    bool DisconnectMouseEvents(uint32_t connection);

    // What the user does with the pointer over the headless window. The
    // second press of a double click is LeftButtonDoubleClick instead of
    // LeftButtonDown, as a window system reports it.
    enum class PointerAction : uint8_t { Move, LeftButtonDown, LeftButtonUp, LeftButtonDoubleClick };
    // Delivers the window system's message for `action` at client pixel
    // (x, y) of the headless window; each coordinate travels as its low 16
    // bits, signed, as in a window message. Posted to the window's queue and
    // carried out with the messages waiting before it (the refresh thread's
    // ticks among them) before the call returns; with host ticks, handed to
    // the window at once. False while not active or when memory runs out.
    // Where the window cannot measure its layout, the events that carry
    // values are not raised.
    bool PostPointerMessage(PointerAction action, int32_t x, int32_t y);

    // Hosting in place in a real window: the control's window becomes a child
    // of `parent` at `placement` (its extent follows), owned by the calling
    // thread, which is from then on the control's thread. The refresh thread
    // ticks it; the window system's exposures, moves and pointer input reach
    // it as its window's messages. An active control is deactivated first.
    // False, and nothing active, for a size outside 1..kMaxCapturePixels, when
    // no window system answers or the parent does not exist. The control has
    // a connection of its own: a toolkit's newly made window must have
    // reached the server (GTK: gdk_display_sync) before it can be a parent.
    bool ActivateInWindow(const HostWindow& parent, const Placement& placement);
    // Moves and sizes the control's window in its parent (and its extent with
    // it) and redraws; nothing while not active or for a size outside
    // 1..kMaxCapturePixels.
    void SetPlacement(const Placement& placement);
    // A descriptor that is readable while messages wait for the control's
    // thread: a host with a main loop of its own (GTK, Qt) watches it and
    // then calls DispatchPendingMessages. -1 while not active in a window.
    int MessageDescriptor() const;
    // Carries out every message that waits, without waiting for more.
    void DispatchPendingMessages();

private:
    struct SPECTREL2_INTERNAL Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace spectrel2
