#pragma once

// The control object: the property set, the buffer set, the scale font and the
// bar cache of one visualisation, the accessors the automation interface calls,
// and the immediate redraw through which every change reaches the window.
// Lives on the host's user-interface thread; reference counted, so that the
// host and the refresh thread can share it. Activated in place it has a window
// and a refresh thread that ticks it every 30 ms; deactivated, neither.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "analysis/buffer_set.hpp"
#include "analysis/intake.hpp"
#include "control/property_table.hpp"
#include "render/compose_frame.hpp"
#include "render/frame_properties.hpp"
#include "control/refresh_thread.hpp"
#include "input/mouse_event_source.hpp"
#include "platform/control_framework.hpp"
#include "platform/drawing.hpp"
#include "platform/font_object.hpp"
#include "platform/message_map.hpp"
#include "platform/ref_counted.hpp"
#include "platform/thread.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2 {

namespace render {
class BarCache;
}

using platform::Status;

// Transform sizes the control accepts: powers of four from 64 to 16384.
constexpr int32_t kMinWindowArraySize = 64;
constexpr int32_t kMaxWindowArraySize = 16384;

// The power of four nearest to `requested` on a logarithmic scale, after
// clamping to 64..16384; the midpoint 2 × 4^j goes up.
[[nodiscard]] int32_t SettleWindowArraySize(int32_t requested);

// A frame of width × height pixels (0x00RRGGBB, row by row from the top); empty
// unless `pixels` holds exactly that many.
[[nodiscard]] Frame FrameFromPixels(int32_t width, int32_t height, std::span<const uint32_t> pixels);

// The framework comes first: its message handlers then sit at the control's own
// address, which the undefined-behaviour sanitizer's check of calls through the
// message map's member pointers expects.
class Spectrel2 : public platform::ControlFramework, public platform::RefCounted, public TickTarget {
public:
    // `threads` starts the refresh thread (a test can make it fail).
    explicit Spectrel2(platform::ThreadStarter& threads = platform::SystemThreads());
    ~Spectrel2() override;

    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }

    // Lifecycle. Activation runs the framework's step; when that succeeds, the
    // first one builds the bar cache and every one makes sure the refresh
    // thread runs (only with a message queue to tick through). A failed step
    // builds and starts nothing. Returns the step's status.
    Status InPlaceActivate(int32_t verb, const platform::Rect* position) override;
    // Stops the refresh thread, carrying out the ticks and messages that
    // arrive meanwhile, then runs the framework's step (the window goes).
    // The control may be destroyed on return when only the thread held it.
    Status InPlaceDeactivate() override;
    bool RefreshRunning() const { return refresh_.IsRunning(); }

    // Property accessors as the automation interface calls them, one pair
    // for each row of kPropertyTable, named by the row: Get<"BackColor">(&c),
    // Put<"VisType">(vtAnalog), Put<"ScaleFont">(font) (the putref). Each
    // returns 0; a getter given no result location returns kPointerError, and
    // the ScaleFont accessors return kOutOfMemory when memory runs out
    // (nothing changes then). A redraw that runs out of memory leaves the
    // picture as it was. What a setter does beyond storing and redrawing is
    // its row's hook:
    // - VisType resets the buffers when the type crosses between 0 and a
    //   positive value;
    // - WindowArraySize settles N, then allocates and resets the buffers even
    //   when N is unchanged; should they not be allocated, the previous ones
    //   and N stay;
    // - WindowFFTType stores only: the window applies from the next block, and
    //   nothing redraws;
    // - booleans are stored sign-extended; the getters return the low 16 bits;
    // - ScaleFont's getter makes a new font object describing the scale font,
    //   sized with the ppi of the window (of the screen without one); before
    //   any font exists, the default scale font. Its putref takes the font
    //   that the object realises and keeps a reference to the object; the
    //   object's later changes are not followed. Null is ignored (no redraw);
    //   an object that realises no font leaves the scale font as it was.
    template <PropertyName name>
    Status Get(ValueOfRow<name.Row()>* pVal) const;
    template <PropertyName name>
        requires(kPropertyTable[name.Row()].IsWritable())
    Status Put(ArgumentOfRow<name.Row()> newVal);

    // What every accessor does, for any row: reads the row's value, or
    // writes it with the row's side effects. A write returns kMemberNotFound
    // for a read-only row and kTypeMismatch for a value of another kind.
    Status ReadProperty(const PropertyRow& row, PropertyValue& value) const;
    // A value as a setter applies it: in the form the row's field holds (a
    // colour, or 32 bits of a number or of a boolean widened with its sign),
    // or the font object given.
    using AppliedValue = std::variant<HostColour, int32_t, platform::FontObject*>;
    Status WriteProperty(const PropertyRow& row, const PropertyValue& value);

    // Declares the format of later blocks (stored unchecked), then redraws.
    Status SetFormatArray(int32_t frequency, int32_t channels);
    // Takes one block (see TakeBlock); `array` may be null.
    Status SendArray(const SampleArray* array);
    Status SendArray(std::span<const int16_t> samples);
    // One refresh tick: while an animation is pending, moves the displayed
    // levels one step toward their targets, clears the flag once all have
    // settled, and redraws. The refresh thread's tick; a host may call it too.
    Status _OnTimer() override;
    // The control's thread: where the refresh thread's ticks run.
    std::shared_ptr<platform::ControlThread> TickThread() const override { return GetControlThread(); }
    // Where the refresh thread's channel to this control comes from: a
    // component that wraps the control may hand out its own interface
    // instead (set before activation). Without one, the portable channel.
    using TickChannelMaker = std::function<std::unique_ptr<platform::TickChannel>()>;
    void SetTickChannelMaker(TickChannelMaker maker) { tickChannelMaker_ = std::move(maker); }
    std::unique_ptr<platform::TickChannel> MakeTickChannel() override {
        return tickChannelMaker_ ? tickChannelMaker_() : TickTarget::MakeTickChannel();
    }

    // Brings the window up to date at once; without a window or while not
    // in-place active, fires the view-change notification instead.
    Status Redraw();
    // Gives `rect` the pixel size of the extent and makes the framework and the
    // site follow; 1 when it already had that size, else 0.
    int32_t FitToExtent(platform::Rect& rect);
    // The framework's drawing entry: the whole frame into `target` at `bounds`.
    Status OnDraw(platform::Surface& target, const platform::Rect& bounds) override;
    // The window's messages: the framework's entries, then the control's own.
    platform::MessageValue WindowProcedure(const platform::WindowMessage& message) override;

    // The event source of the mouse events. A sink hears the events of the
    // window's pointer messages while the control is active; it may call back
    // into the control meanwhile (see input::EventSource). Connecting gives the
    // sink's slot, kNoConnection for a null sink or when memory runs out;
    // disconnecting an unknown connection returns false.
    [[nodiscard]] input::Connection ConnectEventSink(platform::RefPtr<input::MouseEventSink> sink);
    bool DisconnectEventSink(input::Connection connection);

    // Composes the current frame off-screen, without a window, building the bar
    // cache first if it does not exist yet. An empty frame for a size outside
    // the frame limits (IsFrameSize) or when memory runs out.
    Frame CaptureFrame(int32_t width, int32_t height);
    // The framework's, and the kept capture surface goes: the next capture
    // is drawn with the back end named now.
    void SetMemorySurfaceMaker(MemorySurfaceMaker maker);
    // The signal under pixel `at` of the frame CaptureFrame would draw at
    // `size`, as the mouse events map it; empty where CaptureFrame is.
    std::optional<input::SignalValue> MapPointerInFrame(platform::Size size, platform::Point at) const;

    // Read access for the renderer, the lifecycle and tests.
    const PropertySet& Properties() const { return properties_; }
    const BufferSet& Buffers() const { return buffers_; }
    bool AnimationPending() const { return animationPending_; }
    bool BarCacheBuilt() const { return barCacheBuilt_; }
    const render::BarCache* BarCache() const { return barCache_.get(); }
    const platform::FontHandle& ScaleFontHandle() const { return scaleFont_; }

protected:
    // Builds the bar cache with fonts and images compatible with `surface`,
    // once in the control's life; false while it could not be built.
    bool EnsureBarCache(platform::Surface& surface);

private:
    // Stores a value in the row's field.
    void Store(const PropertyRow& row, const AppliedValue& value);
    // Carries out the row's setter; true when a redraw follows. May throw
    // std::bad_alloc before anything changes.
    bool Apply(const PropertyRow& row, const AppliedValue& value);
    bool TakeFont(platform::FontObject* font);
    Status DescribeScaleFont(PropertyValue& value) const;
    IntakeFormat Format() const;
    Status FinishBlock(BlockPath path);

    using MessageEntry = platform::MessageEntry<Spectrel2>;
    static std::span<const MessageEntry> MessageMap();
    platform::MessageResult OnWindowMoved(const platform::WindowMessage& message);
    platform::MessageResult OnEraseBackground(const platform::WindowMessage& message);
    // Double click, button down and up, pointer moved: the mouse events.
    platform::MessageResult OnPointerMessage(const platform::WindowMessage& message);
    // The signal under client pixel `at` of the window, with the layout of
    // this moment: the position rectangle's size and "-00" measured afresh in
    // a surface of the window. None without a window or when its surface
    // cannot be had.
    std::optional<input::SignalValue> MapPointer(platform::Point at) const;

    // Declared so that destruction releases the bar cache, then the buffers,
    // then the framework's parts (its window and its references to the host).
    // The refresh-thread block comes first: it outlives everything else here.
    TickChannelMaker tickChannelMaker_;
    RefreshThread refresh_;
    bool barCacheBuilt_ = false;
    PropertySet properties_;
    bool animationPending_ = false;
    BufferSet buffers_;
    // The font the scale labels are drawn with: the default one the renderer
    // makes, or the one taken from the assigned font object, which is kept.
    platform::FontHandle scaleFont_;
    platform::RefPtr<platform::FontObject> scaleFontObject_;
    std::unique_ptr<render::BarCache> barCache_;
    // The off-screen surfaces and images frames are composed in, one for
    // frames onto a target and one for captures, kept while the size holds.
    render::FrameCanvas composeCanvas_;
    render::FrameCanvas captureCanvas_;
    input::EventSource eventSource_;
};

template <PropertyName name>
Status Spectrel2::Get(ValueOfRow<name.Row()>* pVal) const {
    if (!pVal) return platform::kPointerError;
    PropertyValue value;
    const Status status = ReadProperty(kPropertyTable[name.Row()], value);
    if (platform::Succeeded(status)) *pVal = std::get<ValueOfRow<name.Row()>>(std::move(value));
    return status;
}

template <PropertyName name>
    requires(kPropertyTable[name.Row()].IsWritable())
Status Spectrel2::Put(ArgumentOfRow<name.Row()> newVal) {
    return WriteProperty(kPropertyTable[name.Row()], PropertyValue(ValueOfRow<name.Row()>(newVal)));
}

}  // namespace spectrel2
