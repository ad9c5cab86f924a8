#pragma once

// The control's mouse events: the sinks hosts connect to hear them, and the
// pointer messages of the control's window that raise them.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "input/pointer_mapping.hpp"
#include "input/sink_slots.hpp"
#include "platform/message_map.hpp"
#include "platform/ref_counted.hpp"
#include "spectrel2/mouse_events.hpp"

namespace spectrel2::input {

// A host's listener for the mouse events; reference counted, as the
// connection holds it and every call holds it again.
class MouseEventSink : public platform::RefCounted {
public:
    // May call back into the control: read or set properties, connect or
    // disconnect sinks. A sink that throws has failed; its exception goes no
    // further and the sinks after it are still called.
    virtual void OnMouseEvent(const MouseEvent& event) = 0;
};

class EventSource {
public:
    [[nodiscard]] Connection Connect(platform::RefPtr<MouseEventSink> sink) { return sinks_.Connect(std::move(sink)); }
    bool Disconnect(Connection connection) { return sinks_.Disconnect(connection); }
    std::size_t SlotCount() const { return sinks_.SlotCount(); }

    // Calls the sinks in slot order, each after the one before has returned
    // (SinkSlots::ForEachSink says which sinks a change of the list meanwhile
    // reaches); what a sink does or throws is its own.
    void Raise(const MouseEvent& event) const;

private:
    SinkSlots<platform::RefPtr<MouseEventSink>> sinks_;
};

// What a pointer message raises. The left button is not captured: a release
// over the window raises Up and Click whether or not the press was over it.
// The second press of a double click arrives as the double-click message, so
// a double click raises Down, Up, Click, DoubleClick, Up, Click.
enum class Mapping : uint8_t { None, Pointer };
struct PointerRule {
    platform::MessageId message = 0;
    Mapping mapping = Mapping::None;
    std::array<MouseEventKind, 2> raises{};
    std::size_t raiseCount = 0;
    std::span<const MouseEventKind> Raises() const { return {raises.data(), raiseCount}; }
};
// In the order of the control's message map.
inline constexpr std::array<PointerRule, 4> kPointerRules = {{
    {platform::msg::LeftButtonDoubleClick, Mapping::None, {MouseEventKind::DoubleClick}, 1},
    {platform::msg::LeftButtonDown, Mapping::Pointer, {MouseEventKind::Down}, 1},
    {platform::msg::LeftButtonUp, Mapping::Pointer, {MouseEventKind::Up, MouseEventKind::Click}, 2},
    {platform::msg::MouseMove, Mapping::Pointer, {MouseEventKind::Move}, 1},
}};

// Null for a message that is not a pointer message.
const PointerRule* FindPointerRule(platform::MessageId message);

// Carries out the pointer message `message`: maps its position with `map`
// (once, where the rule asks), then raises the rule's events in order. A
// mapping that gives no value raises none of the events that carry one.
using PointerMap = std::function<std::optional<SignalValue>(platform::Point)>;
void RaisePointerEvents(const PointerRule& rule, const platform::WindowMessage& message, const PointerMap& map,
                        const EventSource& events);

// The pointer entries of a control's message map, in order, each to
// `handler` (which looks the rule up and reports the message handled, 0).
template <class Owner>
constexpr std::array<platform::MessageEntry<Owner>, kPointerRules.size()> PointerMessageEntries(
    typename platform::MessageEntry<Owner>::Handler handler) {
    std::array<platform::MessageEntry<Owner>, kPointerRules.size()> entries{};
    for (std::size_t i = 0; i < kPointerRules.size(); ++i) {
        entries[i] = platform::OnMessage<Owner>(kPointerRules[i].message, handler);
    }
    return entries;
}

}  // namespace spectrel2::input
