// The native facade over the control object: plain values in, plain values
// out, every call going through the same accessor an automation host would use.

#include "spectrel2/control.hpp"

#include <new>

#include "control/property_table.hpp"
#include "control/spectrel2.hpp"
#include "platform/backends.hpp"
#include "platform/message_queue.hpp"
#include "platform/mul_div.hpp"

namespace spectrel2 {

namespace {

constexpr VariantBool kTrue = -1;
constexpr VariantBool kFalse = 0;

// A property's value through the table, as an automation host reads it.
template <typename T>
T Get(const Spectrel2& control, DispatchId id) {
    PropertyValue value;
    GetProperty(control, id, value);
    const T* read = std::get_if<T>(&value);
    return read ? *read : T{};
}

void Put(Spectrel2& control, DispatchId id, PropertyValue value) { SetProperty(control, id, value); }

// The headless window's resolution; the extent is converted with it.
constexpr int32_t kHeadlessPixelsPerInch = platform::kScreenPixelsPerInch;

// A host's callback as a sink of the control's event source.
class CallbackSink final : public input::MouseEventSink {
public:
    explicit CallbackSink(Control::MouseEventSink callback) : callback_(std::move(callback)) {}
    void OnMouseEvent(const MouseEvent& event) override { callback_(event); }

private:
    Control::MouseEventSink callback_;
};

platform::MessageId MessageOf(Control::PointerAction action) {
    switch (action) {
        case Control::PointerAction::Move: return platform::msg::MouseMove;
        case Control::PointerAction::LeftButtonDown: return platform::msg::LeftButtonDown;
        case Control::PointerAction::LeftButtonUp: return platform::msg::LeftButtonUp;
        case Control::PointerAction::LeftButtonDoubleClick: return platform::msg::LeftButtonDoubleClick;
    }
    return platform::msg::MouseMove;
}

}  // namespace

struct Control::Impl {
    // Declared so the control goes before the site it points to and the
    // queue its window is registered with.
    std::unique_ptr<platform::InPlaceSite> site =
        platform::CreateSite({platform::BackendKind::Headless, kHeadlessPixelsPerInch});
    std::shared_ptr<platform::MessageQueue> queue;
    platform::RefPtr<Spectrel2> control = platform::MakeRef<Spectrel2>();

    Impl() { control->SetClientSite(site.get()); }
    ~Impl() {
        control->InPlaceDeactivate();
        control->SetClientSite(nullptr);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Activates in a new headless window and paints it once; may throw
    // std::bad_alloc.
    bool Activate(int32_t width, int32_t height, TickSource ticks);

    // A message of the window system for the control's window: posted to its
    // queue and carried out with the messages waiting before it; without a
    // queue (host ticks), handed to the window at once. May throw
    // std::bad_alloc.
    void Deliver(platform::MessageId message, platform::LParam lParam) {
        if (control->GetWindowHandle() == platform::kNoWindow) {
            control->SendWindowMessage(message, 0, lParam);
            return;
        }
        platform::MessageQueue& queue = Queue();
        queue.Post({control->GetWindowHandle(), message, 0, lParam});
        queue.DispatchWaiting();
    }

    platform::MessageQueue& Queue() {
        // The queue belongs to the thread that hosts the control now.
        if (!queue || !queue->IsOwnerThread()) queue = platform::MessageQueue::Create();
        return *queue;
    }
};

Control::Control() : impl_(std::make_unique<Impl>()) {}
Control::~Control() = default;
Control::Control(Control&&) noexcept = default;
Control& Control::operator=(Control&&) noexcept = default;

uint32_t Control::BackColor() const { return Get<uint32_t>(*impl_->control, dispid::BackColor); }
void Control::SetBackColor(uint32_t colour) { Put(*impl_->control, dispid::BackColor, colour); }
uint32_t Control::BorderColor() const { return Get<uint32_t>(*impl_->control, dispid::BorderColor); }
void Control::SetBorderColor(uint32_t colour) { Put(*impl_->control, dispid::BorderColor, colour); }
uint32_t Control::GridColor() const { return Get<uint32_t>(*impl_->control, dispid::GridColor); }
void Control::SetGridColor(uint32_t colour) { Put(*impl_->control, dispid::GridColor, colour); }
uint32_t Control::ScaleColor() const { return Get<uint32_t>(*impl_->control, dispid::ScaleColor); }
void Control::SetScaleColor(uint32_t colour) { Put(*impl_->control, dispid::ScaleColor, colour); }
uint32_t Control::TextColor() const { return Get<uint32_t>(*impl_->control, dispid::TextColor); }
void Control::SetTextColor(uint32_t colour) { Put(*impl_->control, dispid::TextColor, colour); }
uint32_t Control::LineColorLeft() const { return Get<uint32_t>(*impl_->control, dispid::LineColorLeft); }
void Control::SetLineColorLeft(uint32_t colour) { Put(*impl_->control, dispid::LineColorLeft, colour); }
uint32_t Control::LineColorRight() const { return Get<uint32_t>(*impl_->control, dispid::LineColorRight); }
void Control::SetLineColorRight(uint32_t colour) { Put(*impl_->control, dispid::LineColorRight, colour); }

int32_t Control::VisType() const { return Get<int32_t>(*impl_->control, dispid::VisType); }
void Control::SetVisType(int32_t type) { Put(*impl_->control, dispid::VisType, type); }
int32_t Control::BorderStyle() const { return Get<int32_t>(*impl_->control, dispid::BorderStyle); }
void Control::SetBorderStyle(int32_t style) { Put(*impl_->control, dispid::BorderStyle, style); }
int32_t Control::WindowFFTType() const { return Get<int32_t>(*impl_->control, dispid::WindowFFTType); }
void Control::SetWindowFFTType(int32_t window) { Put(*impl_->control, dispid::WindowFFTType, window); }
int32_t Control::WindowArraySize() const { return Get<int32_t>(*impl_->control, dispid::WindowArraySize); }
void Control::SetWindowArraySize(int32_t size) { Put(*impl_->control, dispid::WindowArraySize, size); }
int32_t Control::GridYMin() const { return Get<int32_t>(*impl_->control, dispid::GridYMin); }
void Control::SetGridYMin(int32_t percent) { Put(*impl_->control, dispid::GridYMin, percent); }
int32_t Control::GridYMax() const { return Get<int32_t>(*impl_->control, dispid::GridYMax); }
void Control::SetGridYMax(int32_t percent) { Put(*impl_->control, dispid::GridYMax, percent); }

bool Control::GridVisible() const { return Get<VariantBool>(*impl_->control, dispid::GridVisible) != kFalse; }
void Control::SetGridVisible(bool visible) { Put(*impl_->control, dispid::GridVisible, visible ? kTrue : kFalse); }
bool Control::ScaleXVisible() const { return Get<VariantBool>(*impl_->control, dispid::ScaleXVisible) != kFalse; }
void Control::SetScaleXVisible(bool visible) { Put(*impl_->control, dispid::ScaleXVisible, visible ? kTrue : kFalse); }
bool Control::ScaleYVisible() const { return Get<VariantBool>(*impl_->control, dispid::ScaleYVisible) != kFalse; }
void Control::SetScaleYVisible(bool visible) { Put(*impl_->control, dispid::ScaleYVisible, visible ? kTrue : kFalse); }

ScaleFontInfo Control::ScaleFont() const {
    try {
        const auto font = Get<platform::RefPtr<platform::FontObject>>(*impl_->control, dispid::ScaleFont);
        if (!font) return {};
        return font->Description();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void Control::SetScaleFont(const ScaleFontInfo& font) {
    try {
        const auto object = platform::CreateFontObject(font);
        Put(*impl_->control, dispid::ScaleFont, object);
    } catch (const std::bad_alloc&) {
        // The scale font stays as it was.
    }
}

void Control::SetFormat(int32_t frequency, int32_t channels) { impl_->control->SetFormatArray(frequency, channels); }
int32_t Control::ArrayFrequency() const { return Get<int32_t>(*impl_->control, dispid::ArrayFrequency); }
int32_t Control::ArrayChannels() const { return Get<int32_t>(*impl_->control, dispid::ArrayChannels); }
void Control::Send(std::span<const int16_t> samples) { impl_->control->SendArray(samples); }
void Control::Tick() { impl_->control->_OnTimer(); }
bool Control::AnimationPending() const { return impl_->control->AnimationPending(); }

Frame Control::CaptureFrame(int32_t width, int32_t height) { return impl_->control->CaptureFrame(width, height); }

bool Control::ActivateHeadless(int32_t width, int32_t height, TickSource ticks) {
    Deactivate();
    if (!IsFrameSize(width, height)) return false;
    try {
        if (impl_->Activate(width, height, ticks)) return true;
    } catch (const std::bad_alloc&) {
    }
    // Nothing half-active stays behind: no window, no refresh thread.
    Deactivate();
    return false;
}

bool Control::Impl::Activate(int32_t width, int32_t height, TickSource ticks) {
    Spectrel2& control = *this->control;
    Queue();  // the calling thread's, made now when it has none
    // Without the queue no other thread can reach the control: no refresh
    // thread starts, and the host's own calls of Tick are the only ticks.
    control.SetMessageQueue(ticks == TickSource::RefreshThread ? this->queue : nullptr);
    // An extent that converts back to exactly width × height pixels.
    control.SetExtent({platform::MulDiv(width, platform::kHimetricPerInch, kHeadlessPixelsPerInch),
                       platform::MulDiv(height, platform::kHimetricPerInch, kHeadlessPixelsPerInch)});
    const platform::Rect position{0, 0, width, height};
    if (!platform::Succeeded(control.InPlaceActivate(platform::verb::InPlaceActivate, &position))) return false;
    // A new window is invalid as a whole: the window system's first paint.
    Deliver(platform::msg::Paint, 0);
    return true;
}

void Control::Deactivate() { impl_->control->InPlaceDeactivate(); }
bool Control::IsActive() const { return impl_->control->IsInPlaceActive(); }

void Control::DispatchMessagesUntil(std::chrono::steady_clock::time_point deadline) {
    try {
        platform::MessageQueue& queue = impl_->Queue();
        while (queue.WaitForMessage(deadline)) queue.DispatchWaiting();
    } catch (const std::bad_alloc&) {
        // Without a queue of its own this thread has nothing to carry out.
    }
}

Frame Control::WindowFrame() const {
    const platform::Window* window = impl_->control->GetWindow();
    if (!window) return {};
    try {
        platform::Size size;
        std::vector<uint32_t> pixels;
        if (!window->ReadPixels(size, pixels)) return {};
        return FrameFromPixels(size.width, size.height, pixels);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

uint32_t Control::ConnectMouseEvents(MouseEventSink sink) {
    if (!sink) return input::kNoConnection;
    try {
        return impl_->control->ConnectEventSink(platform::MakeRef<CallbackSink>(std::move(sink)));
    } catch (const std::bad_alloc&) {
        return input::kNoConnection;
    }
}

bool Control::DisconnectMouseEvents(uint32_t connection) { return impl_->control->DisconnectEventSink(connection); }

bool Control::PostPointerMessage(PointerAction action, int32_t x, int32_t y) {
    if (!impl_->control->IsInPlaceActive()) return false;
    // Packed as a window message packs them: 16 bits each.
    const platform::LParam at = platform::LParamFromPoint({x, y});
    try {
        impl_->Deliver(MessageOf(action), at);
        return true;
    } catch (const std::bad_alloc&) {
        // Not posted, so nobody heard of it.
        return false;
    }
}

}  // namespace spectrel2
