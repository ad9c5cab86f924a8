// The native facade over the control object: plain values in, plain values
// out, every call going through the same accessor an automation host would use.

#include "spectrel2/control.hpp"

#include <algorithm>
#include <fstream>

#include "automation/byte_stream.hpp"
#include "automation/property_set.hpp"
#include "control/persistence.hpp"
#include "control/spectrel2.hpp"
#include "platform/compound_file.hpp"
#include "platform/headless/headless_framework.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/message_queue.hpp"
#include "platform/mul_div.hpp"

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

// Where a control's set lies in a compound file.
constexpr const char* kContentsStream = "Contents";

SettingsStatus LoadStatus(Status status) {
    if (status == platform::kOk) return SettingsStatus::Ok;
    return status == automation::kReadFault ? SettingsStatus::Unreadable : SettingsStatus::Invalid;
}

SettingsStatus SaveStatus(Status status) {
    if (status == platform::kOk) return SettingsStatus::Ok;
    return status == automation::kWriteFault ? SettingsStatus::Unwritable : SettingsStatus::Unsavable;
}

SettingsStatus FromCompound(platform::CompoundResult result) {
    switch (result) {
        case platform::CompoundResult::Ok: return SettingsStatus::Ok;
        case platform::CompoundResult::NotCompound: return SettingsStatus::NotCompound;
        case platform::CompoundResult::NoStream: return SettingsStatus::Invalid;
        case platform::CompoundResult::Failed: return SettingsStatus::Unwritable;
        case platform::CompoundResult::Unavailable: return SettingsStatus::Unavailable;
    }
    return SettingsStatus::Unwritable;
}

automation::ClearDirty ClearOf(AfterSave after) {
    return after == AfterSave::ClearDirty ? automation::ClearDirty::Yes : automation::ClearDirty::No;
}

bool StartsLikeCompoundFile(std::span<const std::byte> bytes) {
    return bytes.size() >= platform::kCompoundSignature.size() &&
           std::equal(platform::kCompoundSignature.begin(), platform::kCompoundSignature.end(), bytes.begin(),
                      [](uint8_t a, std::byte b) { return std::byte(a) == b; });
}

}  // namespace

struct Control::Impl {
    // Declared so the control goes before the site it points to and the
    // queue its window is registered with.
    platform::HeadlessSite site{MakeHeadlessWindow};
    std::shared_ptr<platform::MessageQueue> queue;
    platform::RefPtr<Spectrel2> control = platform::MakeRef<Spectrel2>();

    Impl() { control->SetClientSite(&site); }
    ~Impl() {
        control->InPlaceDeactivate();
        control->SetClientSite(nullptr);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The saved set's codec over this control, with our own font objects.
    automation::FontFormPersistence fonts;
    automation::SetLayout Layout() { return {SavedProperties(), fonts}; }
    SettingsStatus Load(automation::ByteSource& source) {
        PersistedSpectrel2 persisted(*control);
        return LoadStatus(automation::LoadSet(persisted, Layout(), source));
    }
    SettingsStatus Save(automation::ByteSink& sink, AfterSave after) {
        PersistedSpectrel2 persisted(*control);
        return SaveStatus(automation::SaveSet(persisted, Layout(), sink, ClearOf(after)));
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

void Control::NewSettings() {
    PersistedSpectrel2 persisted(*impl_->control);
    automation::InitNew(persisted);
}

bool Control::IsDirty() const { return impl_->control->IsDirty(); }
int32_t Control::ExtentWidth() const { return impl_->control->Extent().width; }
int32_t Control::ExtentHeight() const { return impl_->control->Extent().height; }

std::optional<uint64_t> Control::SettingsSize() const {
    PersistedSpectrel2 persisted(*impl_->control);
    uint64_t bytes = 0;
    if (automation::SetSize(persisted, impl_->Layout(), &bytes) != platform::kOk) return std::nullopt;
    return bytes;
}

SettingsStatus Control::SaveSettings(std::vector<uint8_t>& bytes, AfterSave after) {
    automation::MemorySink sink;
    const SettingsStatus status = impl_->Save(sink, after);
    if (status == SettingsStatus::Ok) {
        const auto& saved = sink.Bytes();
        bytes.resize(saved.size());
        std::transform(saved.begin(), saved.end(), bytes.begin(), [](std::byte b) { return std::to_integer<uint8_t>(b); });
    }
    return status;
}

SettingsStatus Control::LoadSettings(std::span<const uint8_t> bytes) {
    automation::MemorySource source(std::as_bytes(bytes));
    return impl_->Load(source);
}

SettingsStatus Control::SaveSettings(std::ostream& out, AfterSave after) {
    automation::StdOutputSink sink(out);
    return impl_->Save(sink, after);
}

SettingsStatus Control::LoadSettings(std::istream& in) {
    automation::StdInputSource source(in);
    return impl_->Load(source);
}

SettingsStatus Control::SaveSettingsFile(const std::string& path, AfterSave after) {
    // The set is made first: a set that cannot be saved leaves the file alone,
    // and the dirty flag clears only once the file holds the set.
    automation::MemorySink set;
    const SettingsStatus status = impl_->Save(set, AfterSave::KeepDirty);
    if (status != SettingsStatus::Ok) return status;
    const SettingsStatus written =
        FromCompound(platform::WriteCompoundStream(path, kContentsStream, set.Bytes()));
    if (written == SettingsStatus::Ok && after == AfterSave::ClearDirty) impl_->control->SetDirty(false);
    return written;
}

SettingsStatus Control::LoadSettingsFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return SettingsStatus::Unreadable;
    std::vector<std::byte> head(platform::kCompoundSignature.size());
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    if (!StartsLikeCompoundFile(head)) {
        file.clear();
        file.seekg(0);
        return LoadSettings(file);
    }
    std::vector<std::byte> contents;
    const platform::CompoundResult read = platform::ReadCompoundStream(path, kContentsStream, &contents);
    if (read != platform::CompoundResult::Ok)
        return read == platform::CompoundResult::Failed ? SettingsStatus::Unreadable : FromCompound(read);
    automation::MemorySource source(contents);
    return impl_->Load(source);
}

Frame Control::CaptureFrame(int32_t width, int32_t height) { return impl_->control->CaptureFrame(width, height); }

bool Control::ActivateHeadless(int32_t width, int32_t height, TickSource ticks) {
    Deactivate();
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxCapturePixels) return false;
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
