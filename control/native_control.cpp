// The native facade over the control object: plain values in, plain values
// out, every call going through the same accessor an automation host would use.

#include "spectrel2/control.hpp"

#include <algorithm>
#include <fstream>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "automation/byte_stream.hpp"
#include "automation/property_set.hpp"
#include "control/persistence.hpp"
#include "control/property_table.hpp"
#include "control/spectrel2.hpp"
#include "platform/backends.hpp"
#include "platform/compound_file.hpp"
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

// The row of a property other than the scale font; null for any other name.
const PropertyRow* ScalarRow(std::string_view name) {
    for (const PropertyRow& row : kPropertyTable) {
        if (row.name == name) return row.kind == PropertyKind::Font ? nullptr : &row;
    }
    return nullptr;
}

// The windows' resolution, headless and X11 alike; the extent is converted with it.
constexpr int32_t kWindowPixelsPerInch = platform::kScreenPixelsPerInch;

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

// A damaged compound file is unreadable, whether it is loaded or saved into.
SettingsStatus FromCompound(platform::CompoundResult result, SettingsStatus failed) {
    switch (result) {
        case platform::CompoundResult::Ok: return SettingsStatus::Ok;
        case platform::CompoundResult::NotCompound: return SettingsStatus::NotCompound;
        case platform::CompoundResult::NoStream: return SettingsStatus::Invalid;
        case platform::CompoundResult::Damaged: return SettingsStatus::Unreadable;
        case platform::CompoundResult::Failed: return failed;
        case platform::CompoundResult::Unavailable: return SettingsStatus::Unavailable;
    }
    return failed;
}

automation::ClearDirty ClearOf(AfterSave after) {
    return after == AfterSave::ClearDirty ? automation::ClearDirty::Yes : automation::ClearDirty::No;
}

bool StartsLikeCompoundFile(std::span<const std::byte> bytes) {
    return bytes.size() >= platform::kCompoundSignature.size() &&
           std::equal(platform::kCompoundSignature.begin(), platform::kCompoundSignature.end(), bytes.begin(),
                      [](uint8_t a, std::byte b) { return std::byte(a) == b; });
}

// A set is a few hundred bytes, a compound file holding one a few KiB: a
// file far beyond is no settings file, and is not read into memory whole.
constexpr size_t kLargestSettingsFile = size_t{64} << 20;

// The whole file at `path` (a regular file, a pipe or a FIFO); false when it
// cannot be opened or is larger than any settings file. A read that fails
// midway ends the bytes there, as the end of the file would.
bool ReadWholeSettingsFile(const std::string& path, std::vector<std::byte>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    constexpr size_t kChunk = size_t{64} << 10;
    while (in && bytes->size() <= kLargestSettingsFile) {
        const size_t before = bytes->size();
        bytes->resize(before + kChunk);
        in.read(reinterpret_cast<char*>(bytes->data() + before), static_cast<std::streamsize>(kChunk));
        bytes->resize(before + static_cast<size_t>(in.gcount()));
    }
    return bytes->size() <= kLargestSettingsFile;
}

// The facade throws only from its constructor: running out of memory while
// saving or loading is a status like any other failure.
template <typename Work>
SettingsStatus Guarded(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return SettingsStatus::OutOfMemory;
    }
}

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
    std::unique_ptr<platform::InPlaceSite> site = HeadlessSite();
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
    // Activates in a new child window of `parent`, which the window system
    // paints when it shows it; may throw std::bad_alloc.
    bool ActivateIn(const HostWindow& parent, const Placement& placement);

    static std::unique_ptr<platform::InPlaceSite> HeadlessSite() {
        platform::SiteRequest request;
        request.pixelsPerInch = kWindowPixelsPerInch;
        return platform::CreateSite(request);
    }
    // The control moves to `next` (while not active); the queue waits on
    // what that site's window system brings, or on its posts alone.
    void UseSite(std::unique_ptr<platform::InPlaceSite> next) {
        control->SetClientSite(next.get());
        site = std::move(next);
        if (queue) queue->SetEventSource(site->WindowSystemEvents());
    }
    void UseHeadlessSite() {
        if (site->WindowSystemEvents()) UseSite(HeadlessSite());
    }
    // An extent that converts back to exactly width × height pixels.
    void SetExtentFor(int32_t width, int32_t height) {
        control->SetExtent({platform::MulDiv(width, platform::kHimetricPerInch, kWindowPixelsPerInch),
                            platform::MulDiv(height, platform::kHimetricPerInch, kWindowPixelsPerInch)});
    }

    // The saved set's codec over this control, with our own font objects.
    automation::FontFormPersistence fonts;
    automation::SetLayout Layout() { return {SavedDispatchIds(), fonts}; }
    SettingsStatus Load(automation::ByteSource& source) {
        PersistedSpectrel2 persisted(*control);
        return LoadStatus(automation::LoadSet(persisted, Layout(), source));
    }
    SettingsStatus Save(automation::ByteSink& sink, AfterSave after) {
        PersistedSpectrel2 persisted(*control);
        return SaveStatus(automation::SaveSet(persisted, Layout(), sink, ClearOf(after)));
    }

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

uint32_t Control::BackColor() const { return Get<uint32_t>(*impl_->control, IdOf("BackColor")); }
void Control::SetBackColor(uint32_t colour) { Put(*impl_->control, IdOf("BackColor"), colour); }
uint32_t Control::BorderColor() const { return Get<uint32_t>(*impl_->control, IdOf("BorderColor")); }
void Control::SetBorderColor(uint32_t colour) { Put(*impl_->control, IdOf("BorderColor"), colour); }
uint32_t Control::GridColor() const { return Get<uint32_t>(*impl_->control, IdOf("GridColor")); }
void Control::SetGridColor(uint32_t colour) { Put(*impl_->control, IdOf("GridColor"), colour); }
uint32_t Control::ScaleColor() const { return Get<uint32_t>(*impl_->control, IdOf("ScaleColor")); }
void Control::SetScaleColor(uint32_t colour) { Put(*impl_->control, IdOf("ScaleColor"), colour); }
uint32_t Control::TextColor() const { return Get<uint32_t>(*impl_->control, IdOf("TextColor")); }
void Control::SetTextColor(uint32_t colour) { Put(*impl_->control, IdOf("TextColor"), colour); }
uint32_t Control::LineColorLeft() const { return Get<uint32_t>(*impl_->control, IdOf("LineColorLeft")); }
void Control::SetLineColorLeft(uint32_t colour) { Put(*impl_->control, IdOf("LineColorLeft"), colour); }
uint32_t Control::LineColorRight() const { return Get<uint32_t>(*impl_->control, IdOf("LineColorRight")); }
void Control::SetLineColorRight(uint32_t colour) { Put(*impl_->control, IdOf("LineColorRight"), colour); }

int32_t Control::VisType() const { return Get<int32_t>(*impl_->control, IdOf("VisType")); }
void Control::SetVisType(int32_t type) { Put(*impl_->control, IdOf("VisType"), type); }
int32_t Control::BorderStyle() const { return Get<int32_t>(*impl_->control, IdOf("BorderStyle")); }
void Control::SetBorderStyle(int32_t style) { Put(*impl_->control, IdOf("BorderStyle"), style); }
int32_t Control::WindowFFTType() const { return Get<int32_t>(*impl_->control, IdOf("WindowFFTType")); }
void Control::SetWindowFFTType(int32_t window) { Put(*impl_->control, IdOf("WindowFFTType"), window); }
int32_t Control::WindowArraySize() const { return Get<int32_t>(*impl_->control, IdOf("WindowArraySize")); }
void Control::SetWindowArraySize(int32_t size) { Put(*impl_->control, IdOf("WindowArraySize"), size); }
int32_t Control::GridYMin() const { return Get<int32_t>(*impl_->control, IdOf("GridYMin")); }
void Control::SetGridYMin(int32_t percent) { Put(*impl_->control, IdOf("GridYMin"), percent); }
int32_t Control::GridYMax() const { return Get<int32_t>(*impl_->control, IdOf("GridYMax")); }
void Control::SetGridYMax(int32_t percent) { Put(*impl_->control, IdOf("GridYMax"), percent); }

bool Control::GridVisible() const { return Get<VariantBool>(*impl_->control, IdOf("GridVisible")) != kFalse; }
void Control::SetGridVisible(bool visible) { Put(*impl_->control, IdOf("GridVisible"), visible ? kTrue : kFalse); }
bool Control::ScaleXVisible() const { return Get<VariantBool>(*impl_->control, IdOf("ScaleXVisible")) != kFalse; }
void Control::SetScaleXVisible(bool visible) { Put(*impl_->control, IdOf("ScaleXVisible"), visible ? kTrue : kFalse); }
bool Control::ScaleYVisible() const { return Get<VariantBool>(*impl_->control, IdOf("ScaleYVisible")) != kFalse; }
void Control::SetScaleYVisible(bool visible) { Put(*impl_->control, IdOf("ScaleYVisible"), visible ? kTrue : kFalse); }

ScaleFontInfo Control::ScaleFont() const {
    try {
        const auto font = Get<platform::RefPtr<platform::FontObject>>(*impl_->control, IdOf("ScaleFont"));
        if (!font) return {};
        return font->Description();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void Control::SetScaleFont(const ScaleFontInfo& font) {
    try {
        const auto object = platform::CreateFontObject(font);
        Put(*impl_->control, IdOf("ScaleFont"), object);
    } catch (const std::bad_alloc&) {
        // The scale font stays as it was.
    }
}

std::vector<std::string_view> Control::PropertyNames() {
    std::vector<std::string_view> names;
    for (const PropertyRow& row : kPropertyTable) names.push_back(row.name);
    return names;
}

std::optional<int64_t> Control::Property(std::string_view name) const {
    const PropertyRow* row = ScalarRow(name);
    if (!row) return std::nullopt;
    PropertyValue value;
    if (!platform::Succeeded(impl_->control->ReadProperty(*row, value))) return std::nullopt;
    return std::visit(
        [](const auto& read) -> std::optional<int64_t> {
            if constexpr (std::is_integral_v<std::decay_t<decltype(read)>>) {
                return int64_t{read};
            } else {
                return std::nullopt;
            }
        },
        value);
}

bool Control::SetProperty(std::string_view name, int64_t value) {
    const PropertyRow* row = ScalarRow(name);
    if (!row || !row->IsWritable()) return false;
    // The value in the alternative of the row's kind, when it fits there.
    const auto fits = [value]<typename T>(T) { return std::in_range<T>(value); };
    PropertyValue given;
    switch (row->kind) {
        case PropertyKind::Colour:
            if (!fits(uint32_t{})) return false;
            given = static_cast<uint32_t>(value);
            break;
        case PropertyKind::Boolean:
            if (!fits(VariantBool{})) return false;
            given = static_cast<VariantBool>(value);
            break;
        case PropertyKind::Enumeration:
        case PropertyKind::Long:
            if (!fits(int32_t{})) return false;
            given = static_cast<int32_t>(value);
            break;
        case PropertyKind::Font: return false;
    }
    return platform::Succeeded(impl_->control->WriteProperty(*row, given));
}

void Control::SetFormat(int32_t frequency, int32_t channels) { impl_->control->SetFormatArray(frequency, channels); }
int32_t Control::ArrayFrequency() const { return Get<int32_t>(*impl_->control, IdOf("ArrayFrequency")); }
int32_t Control::ArrayChannels() const { return Get<int32_t>(*impl_->control, IdOf("ArrayChannels")); }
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
    try {
        PersistedSpectrel2 persisted(*impl_->control);
        uint64_t bytes = 0;
        if (automation::SetSize(persisted, impl_->Layout(), &bytes) != platform::kOk) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

SettingsStatus Control::SaveSettings(std::vector<uint8_t>& bytes, AfterSave after) {
    return Guarded([&] {
        automation::MemorySink sink;
        const SettingsStatus status = impl_->Save(sink, after);
        if (status == SettingsStatus::Ok) {
            const auto& saved = sink.Bytes();
            bytes.resize(saved.size());
            std::transform(saved.begin(), saved.end(), bytes.begin(),
                           [](std::byte b) { return std::to_integer<uint8_t>(b); });
        }
        return status;
    });
}

SettingsStatus Control::LoadSettings(std::span<const uint8_t> bytes) {
    return Guarded([&] {
        automation::MemorySource source(std::as_bytes(bytes));
        return impl_->Load(source);
    });
}

SettingsStatus Control::SaveSettings(std::ostream& out, AfterSave after) {
    return Guarded([&] {
        automation::StdOutputSink sink(out);
        return impl_->Save(sink, after);
    });
}

SettingsStatus Control::LoadSettings(std::istream& in) {
    return Guarded([&] {
        automation::StdInputSource source(in);
        return impl_->Load(source);
    });
}

SettingsStatus Control::SaveSettingsFile(const std::string& path, AfterSave after) {
    return Guarded([&] {
        // The set is made first: a set that cannot be saved leaves the file
        // alone, and the dirty flag clears only once the file holds the set.
        automation::MemorySink set;
        const SettingsStatus status = impl_->Save(set, AfterSave::KeepDirty);
        if (status != SettingsStatus::Ok) return status;
        const SettingsStatus written = FromCompound(platform::WriteCompoundStream(path, kContentsStream, set.Bytes()),
                                                  SettingsStatus::Unwritable);
        if (written == SettingsStatus::Ok && after == AfterSave::ClearDirty) impl_->control->SetDirty(false);
        return written;
    });
}

SettingsStatus Control::LoadSettingsFile(const std::string& path) {
    return Guarded([&] {
        // Read once, to its end: a pipe or a FIFO cannot be read again.
        std::vector<std::byte> file;
        if (!ReadWholeSettingsFile(path, &file)) return SettingsStatus::Unreadable;
        if (!StartsLikeCompoundFile(file)) {
            automation::MemorySource source(file);
            return impl_->Load(source);
        }
        std::vector<std::byte> contents;
        const platform::CompoundResult read = platform::ReadCompoundStream(file, kContentsStream, &contents);
        // The file starts as a compound file does: one that libgsf takes for
        // none is one cut short or broken.
        if (read == platform::CompoundResult::NotCompound) return SettingsStatus::Unreadable;
        if (read != platform::CompoundResult::Ok) return FromCompound(read, SettingsStatus::Unreadable);
        automation::MemorySource source(contents);
        return impl_->Load(source);
    });
}

Frame Control::CaptureFrame(int32_t width, int32_t height) { return impl_->control->CaptureFrame(width, height); }

std::optional<PointerValue> Control::MapPointer(int32_t width, int32_t height, int32_t x, int32_t y) const {
    const auto value = impl_->control->MapPointerInFrame({width, height}, {x, y});
    if (!value) return std::nullopt;
    return PointerValue{value->xValue, value->yValue};
}

bool Control::ActivateHeadless(int32_t width, int32_t height, TickSource ticks) {
    Deactivate();
    if (!IsFrameSize(width, height)) return false;
    try {
        impl_->UseHeadlessSite();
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
    SetExtentFor(width, height);
    const platform::Rect position{0, 0, width, height};
    if (!platform::Succeeded(control.InPlaceActivate(platform::verb::InPlaceActivate, &position))) return false;
    // A new window is invalid as a whole: the window system's first paint.
    Deliver(platform::msg::Paint, 0);
    return true;
}

bool Control::ActivateInWindow(const HostWindow& parent, const Placement& placement) {
    Deactivate();
    if (!IsFrameSize(placement.width, placement.height)) return false;
    try {
        if (impl_->ActivateIn(parent, placement)) return true;
    } catch (const std::bad_alloc&) {
    }
    Deactivate();
    return false;
}

bool Control::Impl::ActivateIn(const HostWindow& parent, const Placement& placement) {
    platform::SiteRequest request;
    request.kind = platform::BackendKind::X11;
    request.parentWindow = parent.id;
    request.display = parent.display;
    auto native = platform::CreateSite(request);
    if (!native) return false;
    Queue();  // this thread's, before the site's events are added to it
    UseSite(std::move(native));
    control->SetMessageQueue(queue);
    SetExtentFor(placement.width, placement.height);
    const platform::Rect position{placement.x, placement.y, placement.x + placement.width,
                                  placement.y + placement.height};
    // No paint here: the window system exposes the new window when it shows it.
    return platform::Succeeded(control->InPlaceActivate(platform::verb::InPlaceActivate, &position));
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
    const auto events = impl_->site->WindowSystemEvents();
    return events && impl_->control->IsInPlaceActive() ? events->Descriptor() : -1;
}

void Control::DispatchPendingMessages() {
    try {
        impl_->Queue().DispatchWaiting();
    } catch (const std::bad_alloc&) {
        // Without a queue of its own this thread has nothing to carry out.
    }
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
