#include "control/spectrel2.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

#include "control/animation.hpp"
#include "platform/mul_div.hpp"
#include "render/bar_cache.hpp"
#include "render/compose_frame.hpp"
#include "render/frame_layout.hpp"
#include "render/number_rules.hpp"

namespace spectrel2 {

using platform::FontObject;
using platform::Rect;
using platform::RefPtr;

namespace {

constexpr double kWindowArraySizeBase = 4.0;
constexpr double kRoundToNearest = 0.5;

int32_t SaturatingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t SettleWindowArraySize(int32_t requested) {
    const int32_t a = std::clamp(requested, kMinWindowArraySize, kMaxWindowArraySize);
    const double k = std::trunc(std::log(double(a)) / std::log(kWindowArraySizeBase) + kRoundToNearest);
    return static_cast<int32_t>(std::pow(kWindowArraySizeBase, k));
}

Spectrel2::Spectrel2(platform::ThreadStarter& threads) : refresh_(*this, threads) {
    SetWindowOnly(true);
    // A control without its buffers would be unusable: the class factory
    // reports the failure to the host instead.
    if (!AllocateBuffers(buffers_, properties_.WindowArraySize, properties_.VisType)) throw std::bad_alloc();
}

Spectrel2::~Spectrel2() = default;

// Properties: every accessor comes through here.

Status Spectrel2::ReadProperty(const PropertyRow& row, PropertyValue& value) const {
    if (const auto* colour = std::get_if<HostColour PropertySet::*>(&row.field)) {
        value = properties_.**colour;
    } else if (const auto* number = std::get_if<int32_t PropertySet::*>(&row.field)) {
        // Booleans are stored widened with their sign; the getter narrows back
        // to the low 16 bits.
        if (row.kind == PropertyKind::Boolean) {
            value = static_cast<VariantBool>(properties_.**number);
        } else {
            value = properties_.**number;
        }
    } else {
        return DescribeScaleFont(value);
    }
    return platform::kOk;
}

namespace {

// A value of the row's kind in its field's form; none for a value of another kind.
std::optional<Spectrel2::AppliedValue> AppliedForm(PropertyKind kind, const PropertyValue& value) {
    switch (kind) {
        case PropertyKind::Colour:
            if (const auto* colour = std::get_if<HostColour>(&value)) return *colour;
            break;
        case PropertyKind::Enumeration:
        case PropertyKind::Long:
            if (const auto* number = std::get_if<int32_t>(&value)) return *number;
            break;
        case PropertyKind::Boolean:
            // Stored widened with its sign; the getter narrows back.
            if (const auto* boolean = std::get_if<VariantBool>(&value)) return int32_t{*boolean};
            break;
        case PropertyKind::Font:
            if (const auto* font = std::get_if<RefPtr<FontObject>>(&value)) return font->Get();
            break;
    }
    return std::nullopt;
}

}  // namespace

Status Spectrel2::WriteProperty(const PropertyRow& row, const PropertyValue& value) {
    if (!row.IsWritable()) return platform::kMemberNotFound;
    const std::optional<AppliedValue> applied = AppliedForm(row.kind, value);
    if (!applied) return platform::kTypeMismatch;
    bool redraw = false;
    try {
        redraw = Apply(row, *applied);
    } catch (const std::bad_alloc&) {
        return platform::kOutOfMemory;
    }
    if (redraw) Redraw();
    return platform::kOk;
}

void Spectrel2::Store(const PropertyRow& row, const AppliedValue& value) {
    if (const auto* colour = std::get_if<HostColour PropertySet::*>(&row.field)) {
        properties_.**colour = std::get<HostColour>(value);
    } else if (const auto* number = std::get_if<int32_t PropertySet::*>(&row.field)) {
        properties_.**number = std::get<int32_t>(value);
    }
}

bool Spectrel2::Apply(const PropertyRow& row, const AppliedValue& value) {
    switch (row.setter) {
        case Setter::None: return false;
        case Setter::StoreOnly: Store(row, value); return false;
        case Setter::StoreAndRedraw: Store(row, value); return true;
        case Setter::ResetBuffersOnTypeCrossing: {
            const int32_t old = properties_.VisType;
            const int32_t type = std::get<int32_t>(value);
            // Only a change between the oscilloscope and a spectrum type
            // changes what the buffers mean; the fill is the new type's.
            const bool reset = (old == vtAnalog && type > 0) || (old > 0 && type == vtAnalog);
            Store(row, value);
            if (reset) ResetBuffers(buffers_, 0, properties_.VisType);
            return true;
        }
        case Setter::SettleAndReallocate: {
            const int32_t n = SettleWindowArraySize(std::get<int32_t>(value));
            // N must always match the buffers: it changes only with them.
            if (AllocateBuffers(buffers_, n, properties_.VisType)) Store(row, n);
            return true;
        }
        case Setter::TakeFont: return TakeFont(std::get<FontObject*>(value));
    }
    return false;
}

Status Spectrel2::DescribeScaleFont(PropertyValue& value) const {
    const int32_t ppi = PixelsPerInch();
    try {
        const platform::FontDescription font = scaleFont_ ? scaleFont_->Describe() : render::DefaultScaleFont(ppi);
        value = platform::CreateFontObject(platform::DescriptionOfRealised(font, ppi));
    } catch (const std::bad_alloc&) {
        return platform::kOutOfMemory;
    }
    return platform::kOk;
}

bool Spectrel2::TakeFont(FontObject* font) {
    if (!font) return false;
    platform::FontHandle handle;
    // Running out of memory here leaves the scale font as it was.
    auto realiser = CreateOffscreenSurface();
    if (realiser) handle = font->Handle(*realiser);
    if (handle) {
        // The previous object and handle (or the renderer's default font) are
        // never drawn with again: releasing them here keeps a long life from
        // piling up fonts. Frames hold their own reference while they draw.
        scaleFontObject_ = RefPtr<FontObject>(font);
        scaleFont_ = std::move(handle);
    }
    return true;
}

// Intake and animation.

IntakeFormat Spectrel2::Format() const {
    return {properties_.VisType, properties_.ArrayChannels, properties_.WindowFFTType};
}

Status Spectrel2::FinishBlock(BlockPath path) {
    switch (path) {
        case BlockPath::Spectrum:
            animationPending_ = true;
            return platform::kOk;
        case BlockPath::Oscilloscope:
            animationPending_ = false;
            break;
        case BlockPath::Refused:
            break;
    }
    Redraw();
    return platform::kOk;
}

Status Spectrel2::SetFormatArray(int32_t frequency, int32_t channels) {
    properties_.ArrayFrequency = frequency;
    properties_.ArrayChannels = channels;
    Redraw();
    return platform::kOk;
}

Status Spectrel2::SendArray(const SampleArray* array) { return FinishBlock(TakeBlock(array, Format(), buffers_)); }

Status Spectrel2::SendArray(std::span<const int16_t> samples) {
    return FinishBlock(TakeBlock(samples, Format(), buffers_));
}

Status Spectrel2::_OnTimer() {
    if (!animationPending_) return platform::kOk;
    bool settled = StepDisplay(buffers_.LeftDisplay(), buffers_.LeftAnalysis());
    if (properties_.ArrayChannels != MONO) {
        settled = StepDisplay(buffers_.RightDisplay(), buffers_.RightAnalysis()) && settled;
    }
    animationPending_ = !settled;
    Redraw();
    return platform::kOk;
}

// Lifecycle.

Status Spectrel2::InPlaceActivate(int32_t verb, const Rect* position) {
    const Status status = ControlFramework::InPlaceActivate(verb, position);
    // Without a window there is nothing to build for or to tick, and a close
    // would not stop a thread started here.
    if (!platform::Succeeded(status)) return status;
    if (!barCacheBuilt_ && GetWindow()) {
        // The cache is made to match the window's surface; a cache that could
        // not be built is tried again at the next activation or capture.
        if (auto surface = GetWindow()->AcquireSurface()) EnsureBarCache(*surface);
    }
    refresh_.StartRefresh(RefreshThread::kTickPeriodMs);
    return status;
}

Status Spectrel2::InPlaceDeactivate() {
    // While the thread stops it hands its reference back on this thread; when
    // the host holds none, that would destroy the control under this call.
    const RefPtr<Spectrel2> keepAlive(this);
    refresh_.StopRefresh();
    return ControlFramework::InPlaceDeactivate();
}

// Window messages.

std::span<const Spectrel2::MessageEntry> Spectrel2::MessageMap() {
    using platform::OnMessage;
    namespace msg = platform::msg;
    static constexpr auto kMap = platform::JoinMessageMaps(
        platform::FrameworkMessageEntries<Spectrel2>(),
        std::array{
            OnMessage<Spectrel2>(msg::Move, &Spectrel2::OnWindowMoved),
        },
        input::PointerMessageEntries<Spectrel2>(&Spectrel2::OnPointerMessage),
        std::array{
            OnMessage<Spectrel2>(msg::EraseBackground, &Spectrel2::OnEraseBackground),
        });
    return kMap;
}

platform::MessageValue Spectrel2::WindowProcedure(const platform::WindowMessage& message) {
    return platform::WalkMessageMap<Spectrel2>(*this, MessageMap(), message);
}

platform::MessageResult Spectrel2::OnWindowMoved(const platform::WindowMessage& message) {
    const platform::Point at = platform::PointFromLParam(message.lParam);
    Rect position{at.x, at.y, at.x, at.y};
    FitToExtent(position);
    DefaultWindowProcedure(message);
    return platform::HandledWith(0);
}

platform::MessageResult Spectrel2::OnEraseBackground(const platform::WindowMessage&) {
    // Every frame paints the whole window: erasing first would only flicker.
    return platform::HandledWith(0);
}

platform::MessageResult Spectrel2::OnPointerMessage(const platform::WindowMessage& message) {
    const input::PointerRule* rule = input::FindPointerRule(message.id);
    if (!rule) return platform::kNotHandled;
    // Pointer messages come from the window of an active control only.
    if (IsInPlaceActive() && GetWindow()) {
        // A sink may release the host's last reference meanwhile.
        const RefPtr<Spectrel2> keepAlive(this);
        input::RaisePointerEvents(*rule, message, [this](platform::Point at) { return MapPointer(at); }, eventSource_);
    }
    return platform::HandledWith(0);
}

// Mouse events.

input::Connection Spectrel2::ConnectEventSink(RefPtr<input::MouseEventSink> sink) {
    try {
        return eventSource_.Connect(std::move(sink));
    } catch (const std::bad_alloc&) {
        return input::kNoConnection;
    }
}

bool Spectrel2::DisconnectEventSink(input::Connection connection) { return eventSource_.Disconnect(connection); }

std::optional<input::SignalValue> Spectrel2::MapPointer(platform::Point at) const {
    // No layout is kept: every message measures again, so a new size, scale
    // or font takes effect with the next one.
    platform::Window* window = GetWindow();
    if (!window) return std::nullopt;
    platform::Size labelCell;
    try {
        const auto surface = window->AcquireSurface();
        if (!surface) return std::nullopt;
        labelCell = render::MeasureLabelCell(*surface);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const Rect& position = PositionRect();
    const platform::Size size{render::SaturateToInt32(int64_t{position.right} - position.left),
                              render::SaturateToInt32(int64_t{position.bottom} - position.top)};
    return input::MapPointer(properties_, size, labelCell, at);
}

std::optional<input::SignalValue> Spectrel2::MapPointerInFrame(platform::Size size, platform::Point at) const {
    if (!IsFrameSize(size.width, size.height)) return std::nullopt;
    try {
        const auto surface = CreateOffscreenSurface();
        if (!surface) return std::nullopt;
        return input::MapPointer(properties_, size, render::MeasureLabelCell(*surface), at);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Drawing.

Status Spectrel2::Redraw() {
    platform::Window* window = GetWindow();
    if (!IsInPlaceActive() || !window) {
        FireViewChange();
        return platform::kOk;
    }
    Rect position = PositionRect();
    FitToExtent(position);
    const Rect bounds{0, 0, PositionRect().Width(), PositionRect().Height()};
    try {
        auto surface = window->AcquireSurface();
        if (!surface) return platform::kOk;
        return OnDraw(*surface, bounds);
    } catch (const std::bad_alloc&) {
        // The window keeps its last picture.
        return platform::kOutOfMemory;
    }
}

int32_t Spectrel2::FitToExtent(Rect& rect) {
    const int32_t ppi = PixelsPerInch();
    const platform::Size extent = Extent();
    // A negative extent, or one too large to convert, gives no area at all.
    const int32_t width = std::max(platform::MulDiv(ppi, extent.width, platform::kHimetricPerInch), 0);
    const int32_t height = std::max(platform::MulDiv(ppi, extent.height, platform::kHimetricPerInch), 0);
    if (rect.Width() == width && rect.Height() == height) return 1;
    rect.right = SaturatingAdd(rect.left, width);
    rect.bottom = SaturatingAdd(rect.top, height);
    SetObjectRects(rect, rect);
    if (Site() && IsInPlaceActive()) Site()->OnPosRectChange(rect);
    return 0;
}

Status Spectrel2::OnDraw(platform::Surface& target, const Rect& bounds) {
    const render::FrameSource source{properties_, buffers_, barCache_.get()};
    try {
        render::ComposeFrame(target, bounds, source, scaleFont_, composeCanvas_);
        return platform::kOk;
    } catch (const std::bad_alloc&) {
        return platform::kOutOfMemory;
    }
}

bool Spectrel2::EnsureBarCache(platform::Surface& surface) {
    if (barCacheBuilt_) return true;
    barCache_ = render::BuildBarCache(surface);
    barCacheBuilt_ = barCache_ != nullptr;
    return barCacheBuilt_;
}

Frame Spectrel2::CaptureFrame(int32_t width, int32_t height) {
    if (!IsFrameSize(width, height)) return {};
    try {
        // Captures are of the control's own back end, whatever the targets'.
        const render::FrameCanvas::Key key{typeid(platform::Surface), PixelsPerInch(), {width, height}};
        platform::Surface* surface = captureCanvas_.Ready(key, [this] { return CreateOffscreenSurface(); });
        if (!surface || !captureCanvas_.Image()) return {};
        EnsureBarCache(*surface);
        // Drawn straight into the image that is converted: no copy in between.
        const render::FrameSource source{properties_, buffers_, barCache_.get()};
        render::DrawFrame(*surface, width, height, source, scaleFont_);

        Frame frame;
        captureCanvas_.Image()->AppendRgbRows(frame.rgb);
        frame.width = width;
        frame.height = height;
        return frame;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void Spectrel2::SetMemorySurfaceMaker(MemorySurfaceMaker maker) {
    captureCanvas_.Clear();
    ControlFramework::SetMemorySurfaceMaker(maker);
}

Frame FrameFromPixels(int32_t width, int32_t height, std::span<const uint32_t> pixels) {
    Frame frame;
    if (width <= 0 || height <= 0) return frame;
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() != count) return frame;
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const platform::Rgb rgb = platform::Rgb::FromPixel(pixels[i]);
        frame.rgb[3 * i] = rgb.red;
        frame.rgb[3 * i + 1] = rgb.green;
        frame.rgb[3 * i + 2] = rgb.blue;
    }
    return frame;
}

}  // namespace spectrel2
