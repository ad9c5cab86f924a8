#pragma once

// Window messages and message maps. A window's messages are walked through one
// table from message id to handler: the framework's entries first, then the
// control's. The first handler that reports the message handled ends the walk;
// a message nobody handles goes to the window's default procedure.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/geometry.hpp"

namespace spectrel2::platform {

using MessageId = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using MessageValue = intptr_t;  // what a window procedure returns

// Identifies a window registered with a message queue; 0 is no window.
using WindowHandle = uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

// Message ids, numbered as the classic window system numbers them so that the
// Windows build can hand its own messages through the same maps.
namespace msg {
inline constexpr MessageId Move = 0x0003;
inline constexpr MessageId SetFocus = 0x0007;
inline constexpr MessageId KillFocus = 0x0008;
inline constexpr MessageId Paint = 0x000F;
inline constexpr MessageId Quit = 0x0012;
inline constexpr MessageId EraseBackground = 0x0014;
inline constexpr MessageId MouseActivate = 0x0021;
inline constexpr MessageId MouseMove = 0x0200;
inline constexpr MessageId LeftButtonDown = 0x0201;
inline constexpr MessageId LeftButtonUp = 0x0202;
inline constexpr MessageId LeftButtonDoubleClick = 0x0203;
// First id a control may use for its own messages.
inline constexpr MessageId User = 0x0400;

// The host's window sends some notifications back to the control, numbered
// this far above the message they reflect.
inline constexpr MessageId ReflectionOffset = 0x2000;
inline constexpr MessageId Command = 0x0111;
inline constexpr MessageId Notify = 0x004E;
inline constexpr MessageId HorizontalScroll = 0x0114;
inline constexpr MessageId VerticalScroll = 0x0115;
inline constexpr MessageId ColourFirst = 0x0132;  // the control-colour messages
inline constexpr MessageId ColourLast = 0x0138;
inline constexpr MessageId DrawItem = 0x002B;  // owner draw: draw, measure, delete
inline constexpr MessageId DeleteItem = 0x002D;
inline constexpr MessageId CompareItem = 0x0039;
inline constexpr MessageId ParentNotify = 0x0210;
}  // namespace msg

struct WindowMessage {
    WindowHandle window = kNoWindow;
    MessageId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// A point packed into a message parameter: x in the low 16 bits, y in the next
// 16, each a signed 16-bit value.
constexpr Point PointFromLParam(LParam lParam) {
    const auto bits = static_cast<uint32_t>(static_cast<uintptr_t>(lParam));
    return {static_cast<int16_t>(bits & 0xFFFFu), static_cast<int16_t>((bits >> 16) & 0xFFFFu)};
}
constexpr LParam LParamFromPoint(Point p) {
    const uint32_t low = static_cast<uint16_t>(p.x);
    const uint32_t high = static_cast<uint16_t>(p.y);
    return static_cast<LParam>(low | (high << 16));
}

enum class Handled : uint8_t { No, Yes };

struct MessageResult {
    Handled handled = Handled::No;
    MessageValue value = 0;
};
inline constexpr MessageResult kNotHandled{Handled::No, 0};
inline constexpr MessageResult HandledWith(MessageValue value) { return {Handled::Yes, value}; }

// One row of a map: the ids first..last (inclusive) go to `handler`.
template <class Owner>
struct MessageEntry {
    using Handler = MessageResult (Owner::*)(const WindowMessage&);
    MessageId first = 0;
    MessageId last = 0;
    Handler handler = nullptr;

    constexpr bool Takes(MessageId id) const { return id >= first && id <= last; }
};

template <class Owner>
constexpr MessageEntry<Owner> OnMessage(MessageId id, typename MessageEntry<Owner>::Handler handler) {
    return {id, id, handler};
}
template <class Owner>
constexpr MessageEntry<Owner> OnMessages(MessageId first, MessageId last,
                                         typename MessageEntry<Owner>::Handler handler) {
    return {first, last, handler};
}

// One table out of several, in order.
template <class Owner, std::size_t... Sizes>
constexpr auto JoinMessageMaps(const std::array<MessageEntry<Owner>, Sizes>&... maps) {
    std::array<MessageEntry<Owner>, (Sizes + ... + 0)> joined{};
    std::size_t at = 0;
    ((at = static_cast<std::size_t>(std::copy(maps.begin(), maps.end(), joined.begin() + at) - joined.begin())), ...);
    return joined;
}

// Walks `map` for `message`; when no entry handles it, the owner's
// DefaultWindowProcedure does. Returns the window procedure's result.
template <class Owner>
MessageValue WalkMessageMap(Owner& owner, std::span<const MessageEntry<Owner>> map, const WindowMessage& message) {
    for (const MessageEntry<Owner>& entry : map) {
        if (!entry.Takes(message.id)) continue;
        const MessageResult result = (owner.*entry.handler)(message);
        if (result.handled == Handled::Yes) return result.value;
    }
    return owner.DefaultWindowProcedure(message);
}

// The handlers the control framework puts ahead of every control's own
// entries. Paint draws and is handled; set focus, kill focus and mouse
// activation do their framework work and let the walk go on, so a click that
// activates the control still reaches the control's pointer entries. A
// reflected notification goes to the default procedure as the message it
// reflects. The framework overrides the hooks.
class FrameworkMessageHandlers {
public:
    virtual ~FrameworkMessageHandlers() = default;

    MessageResult OnFrameworkPaint(const WindowMessage& message);
    MessageResult OnFrameworkSetFocus(const WindowMessage& message);
    MessageResult OnFrameworkKillFocus(const WindowMessage& message);
    MessageResult OnFrameworkMouseActivate(const WindowMessage& message);
    MessageResult OnFrameworkReflected(const WindowMessage& message);

    virtual MessageValue DefaultWindowProcedure(const WindowMessage&) { return 0; }

protected:
    enum class Focus : uint8_t { Gained, Lost };
    virtual void PaintWindow() {}
    virtual void FocusChanged(Focus) {}
    virtual void MouseActivated() {}
};

// The framework's entries, for a control deriving from FrameworkMessageHandlers.
template <class Owner>
constexpr std::array<MessageEntry<Owner>, 11> FrameworkMessageEntries() {
    using F = FrameworkMessageHandlers;
    constexpr MessageId r = msg::ReflectionOffset;
    return {{
        OnMessage<Owner>(msg::Paint, &F::OnFrameworkPaint),
        OnMessage<Owner>(msg::SetFocus, &F::OnFrameworkSetFocus),
        OnMessage<Owner>(msg::KillFocus, &F::OnFrameworkKillFocus),
        OnMessage<Owner>(msg::MouseActivate, &F::OnFrameworkMouseActivate),
        OnMessage<Owner>(r + msg::Command, &F::OnFrameworkReflected),
        OnMessage<Owner>(r + msg::Notify, &F::OnFrameworkReflected),
        OnMessages<Owner>(r + msg::HorizontalScroll, r + msg::VerticalScroll, &F::OnFrameworkReflected),
        OnMessages<Owner>(r + msg::ColourFirst, r + msg::ColourLast, &F::OnFrameworkReflected),
        OnMessages<Owner>(r + msg::DrawItem, r + msg::DeleteItem, &F::OnFrameworkReflected),
        OnMessage<Owner>(r + msg::CompareItem, &F::OnFrameworkReflected),
        OnMessage<Owner>(r + msg::ParentNotify, &F::OnFrameworkReflected),
    }};
}

}  // namespace spectrel2::platform
