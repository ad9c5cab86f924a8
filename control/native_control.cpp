// The native facade over the control object: plain values in, plain values
// out, every call going through the same accessor an automation host would use.

#include "spectrel2/control.hpp"

#include "control/spectrel2.hpp"
#include "platform/headless/headless_framework.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/message_queue.hpp"
#include "platform/mul_div.hpp"
#include "platform/native_hosting.hpp"

namespace spectrel2 {

namespace {

constexpr VariantBool kTrue = -1;
constexpr VariantBool kFalse = 0;

template <typename T>
T Get(const Spectrel2& control, Status (Spectrel2::*getter)(T*) const) {
    T value{};
    (control.*getter)(&value);
    return value;
}

// The headless window's resolution; the extent is converted with it.
constexpr int32_t kHeadlessPixelsPerInch = platform::kScreenPixelsPerInch;

std::unique_ptr<platform::Window> MakeHeadlessWindow(const platform::Rect& position) {
    return std::make_unique<platform::HeadlessWindow>(position, kHeadlessPixelsPerInch);
}

const platform::HeadlessWindow* HeadlessWindowOf(const Spectrel2& control) {
    const auto* recording = dynamic_cast<const platform::RecordingWindow*>(control.GetWindow());
    return recording ? dynamic_cast<const platform::HeadlessWindow*>(&recording->Inner()) : nullptr;
}

}  // namespace

struct Control::Impl {
    // Declared so the control goes before the sites it points to and the
    // queue its window is registered with.
    platform::HeadlessSite site{MakeHeadlessWindow};
    std::optional<platform::NativeHosting> native;  // while hosted in a real window
    std::shared_ptr<platform::MessageQueue> queue;
    platform::RefPtr<Spectrel2> control = platform::MakeRef<Spectrel2>();

    Impl() { control->SetClientSite(&site); }
    ~Impl() {
        control->InPlaceDeactivate();
        control->SetClientSite(nullptr);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    platform::MessageQueue& Queue() {
        // The queue belongs to the thread that hosts the control now.
        if (!queue || !queue->IsOwnerThread()) queue = platform::MessageQueue::Create();
        return *queue;
    }

    // Back to the headless site; the real window's connection goes.
    void LeaveNativeHost() {
        if (!native) return;
        control->SetClientSite(&site);
        if (queue) queue->SetEventSource(nullptr);
        native.reset();
    }

    // An extent that converts back to exactly width × height pixels.
    void SetExtentFor(int32_t width, int32_t height) {
        const int32_t ppi = control->PixelsPerInch();
        control->SetExtent({platform::MulDiv(width, platform::kHimetricPerInch, ppi),
                            platform::MulDiv(height, platform::kHimetricPerInch, ppi)});
    }
};

namespace {

bool IsFrameSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && int64_t(width) * height <= kMaxCapturePixels;
}

}  // namespace

Control::Control() : impl_(std::make_unique<Impl>()) {}
Control::~Control() = default;
Control::Control(Control&&) noexcept = default;
Control& Control::operator=(Control&&) noexcept = default;

uint32_t Control::BackColor() const { return Get(*impl_->control, &Spectrel2::get_BackColor); }
void Control::SetBackColor(uint32_t colour) { impl_->control->put_BackColor(colour); }
uint32_t Control::BorderColor() const { return Get(*impl_->control, &Spectrel2::get_BorderColor); }
void Control::SetBorderColor(uint32_t colour) { impl_->control->put_BorderColor(colour); }
uint32_t Control::GridColor() const { return Get(*impl_->control, &Spectrel2::get_GridColor); }
void Control::SetGridColor(uint32_t colour) { impl_->control->put_GridColor(colour); }
uint32_t Control::ScaleColor() const { return Get(*impl_->control, &Spectrel2::get_ScaleColor); }
void Control::SetScaleColor(uint32_t colour) { impl_->control->put_ScaleColor(colour); }
uint32_t Control::TextColor() const { return Get(*impl_->control, &Spectrel2::get_TextColor); }
void Control::SetTextColor(uint32_t colour) { impl_->control->put_TextColor(colour); }
uint32_t Control::LineColorLeft() const { return Get(*impl_->control, &Spectrel2::get_LineColorLeft); }
void Control::SetLineColorLeft(uint32_t colour) { impl_->control->put_LineColorLeft(colour); }
uint32_t Control::LineColorRight() const { return Get(*impl_->control, &Spectrel2::get_LineColorRight); }
void Control::SetLineColorRight(uint32_t colour) { impl_->control->put_LineColorRight(colour); }

int32_t Control::VisType() const { return Get(*impl_->control, &Spectrel2::get_VisType); }
void Control::SetVisType(int32_t type) { impl_->control->put_VisType(type); }
int32_t Control::BorderStyle() const { return Get(*impl_->control, &Spectrel2::get_BorderStyle); }
void Control::SetBorderStyle(int32_t style) { impl_->control->put_BorderStyle(style); }
int32_t Control::WindowFFTType() const { return Get(*impl_->control, &Spectrel2::get_WindowFFTType); }
void Control::SetWindowFFTType(int32_t window) { impl_->control->put_WindowFFTType(window); }
int32_t Control::WindowArraySize() const { return Get(*impl_->control, &Spectrel2::get_WindowArraySize); }
void Control::SetWindowArraySize(int32_t size) { impl_->control->put_WindowArraySize(size); }
int32_t Control::GridYMin() const { return Get(*impl_->control, &Spectrel2::get_GridYMin); }
void Control::SetGridYMin(int32_t percent) { impl_->control->put_GridYMin(percent); }
int32_t Control::GridYMax() const { return Get(*impl_->control, &Spectrel2::get_GridYMax); }
void Control::SetGridYMax(int32_t percent) { impl_->control->put_GridYMax(percent); }

bool Control::GridVisible() const { return Get(*impl_->control, &Spectrel2::get_GridVisible) != kFalse; }
void Control::SetGridVisible(bool visible) { impl_->control->put_GridVisible(visible ? kTrue : kFalse); }
bool Control::ScaleXVisible() const { return Get(*impl_->control, &Spectrel2::get_ScaleXVisible) != kFalse; }
void Control::SetScaleXVisible(bool visible) { impl_->control->put_ScaleXVisible(visible ? kTrue : kFalse); }
bool Control::ScaleYVisible() const { return Get(*impl_->control, &Spectrel2::get_ScaleYVisible) != kFalse; }
void Control::SetScaleYVisible(bool visible) { impl_->control->put_ScaleYVisible(visible ? kTrue : kFalse); }

ScaleFontInfo Control::ScaleFont() const {
    platform::RefPtr<platform::FontObject> font;
    impl_->control->get_ScaleFont(&font);
    if (!font) return {};
    const platform::FontObjectDescription& d = font->Description();
    return {d.face, d.size, d.weight, d.charset, d.italic, d.underline, d.strikethrough};
}

void Control::SetScaleFont(const ScaleFontInfo& font) {
    const auto object = platform::CreateFontObject(
        {font.face, font.size, font.weight, font.charset, font.italic, font.underline, font.strikethrough});
    impl_->control->putref_ScaleFont(object.Get());
}

void Control::SetFormat(int32_t frequency, int32_t channels) { impl_->control->SetFormatArray(frequency, channels); }
int32_t Control::ArrayFrequency() const { return Get(*impl_->control, &Spectrel2::get_ArrayFrequency); }
int32_t Control::ArrayChannels() const { return Get(*impl_->control, &Spectrel2::get_ArrayChannels); }
void Control::Send(std::span<const int16_t> samples) { impl_->control->SendArray(samples); }
void Control::Tick() { impl_->control->_OnTimer(); }
bool Control::AnimationPending() const { return impl_->control->AnimationPending(); }

Frame Control::CaptureFrame(int32_t width, int32_t height) { return impl_->control->CaptureFrame(width, height); }

bool Control::ActivateHeadless(int32_t width, int32_t height, TickSource ticks) {
    Deactivate();
    impl_->LeaveNativeHost();
    if (!IsFrameSize(width, height)) return false;
    Spectrel2& control = *impl_->control;
    platform::MessageQueue& queue = impl_->Queue();
    // Without the queue no other thread can reach the control: no refresh
    // thread starts, and the host's own calls of Tick are the only ticks.
    control.SetMessageQueue(ticks == TickSource::RefreshThread ? impl_->queue : nullptr);
    // An extent that converts back to exactly width × height pixels.
    control.SetExtent({platform::MulDiv(width, platform::kHimetricPerInch, kHeadlessPixelsPerInch),
                       platform::MulDiv(height, platform::kHimetricPerInch, kHeadlessPixelsPerInch)});
    const platform::Rect position{0, 0, width, height};
    if (!platform::Succeeded(control.InPlaceActivate(platform::verb::InPlaceActivate, &position))) return false;
    // A new window is invalid as a whole: the window system's first paint.
    if (control.GetWindowHandle() != platform::kNoWindow) {
        queue.Post({control.GetWindowHandle(), platform::msg::Paint, 0, 0});
        queue.DispatchWaiting();
    } else {
        control.SendWindowMessage(platform::msg::Paint);
    }
    return true;
}

bool Control::ActivateInWindow(const HostWindow& parent, const Placement& placement) {
    Deactivate();
    impl_->LeaveNativeHost();
    if (!IsFrameSize(placement.width, placement.height)) return false;
    auto native = platform::HostInWindow({parent.id, parent.display});
    if (!native) return false;
    Spectrel2& control = *impl_->control;
    platform::MessageQueue& queue = impl_->Queue();
    queue.SetEventSource(native->events);
    impl_->native = std::move(native);
    control.SetClientSite(impl_->native->site.get());
    control.SetMessageQueue(impl_->queue);
    impl_->SetExtentFor(placement.width, placement.height);
    // The window system's first exposure paints the new window.
    const platform::Rect position{placement.x, placement.y, placement.x + placement.width,
                                  placement.y + placement.height};
    if (!platform::Succeeded(control.InPlaceActivate(platform::verb::InPlaceActivate, &position))) {
        impl_->LeaveNativeHost();
        return false;
    }
    return true;
}

void Control::SetPlacement(const Placement& placement) {
    Spectrel2& control = *impl_->control;
    if (!control.IsInPlaceActive() || !IsFrameSize(placement.width, placement.height)) return;
    impl_->SetExtentFor(placement.width, placement.height);
    const platform::Rect position{placement.x, placement.y, placement.x + placement.width,
                                  placement.y + placement.height};
    control.SetObjectRects(position, position);
    control.Redraw();
}

int Control::MessageDescriptor() const {
    return impl_->native && impl_->control->IsInPlaceActive() ? impl_->native->descriptor : -1;
}

void Control::DispatchPendingMessages() { impl_->Queue().DispatchWaiting(); }

void Control::Deactivate() { impl_->control->InPlaceDeactivate(); }
bool Control::IsActive() const { return impl_->control->IsInPlaceActive(); }

void Control::DispatchMessagesUntil(std::chrono::steady_clock::time_point deadline) {
    platform::MessageQueue& queue = impl_->Queue();
    while (queue.WaitForMessage(deadline)) queue.DispatchWaiting();
}

Frame Control::WindowFrame() const {
    const platform::HeadlessWindow* window = HeadlessWindowOf(*impl_->control);
    if (!window) return {};
    const platform::RasterImage& pixels = window->Pixels();
    return FrameFromPixels(pixels.Width(), pixels.Height(), pixels.RowOrderPixels());
}

}  // namespace spectrel2
