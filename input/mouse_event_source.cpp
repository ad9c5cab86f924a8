#include "input/mouse_event_source.hpp"

#include <algorithm>

namespace spectrel2::input {

void EventSource::Raise(const MouseEvent& event) const {
    sinks_.ForEachSink([&event](const platform::RefPtr<MouseEventSink>& sink) {
        try {
            sink->OnMouseEvent(event);
        } catch (...) {
            // A failing sink keeps neither the others nor the window from
            // their work; its failure is not the control's to report.
        }
    });
}

const PointerRule* FindPointerRule(platform::MessageId message) {
    const auto* rule = std::find_if(kPointerRules.begin(), kPointerRules.end(),
                                    [message](const PointerRule& r) { return r.message == message; });
    return rule == kPointerRules.end() ? nullptr : rule;
}

void RaisePointerEvents(const PointerRule& rule, const platform::WindowMessage& message, const PointerMap& map,
                        const EventSource& events) {
    // Messages carry their position as signed 16-bit halves.
    const platform::Point at = platform::PointFromLParam(message.lParam);
    SignalValue value;
    if (rule.mapping == Mapping::Pointer) {
        const std::optional<SignalValue> mapped = map(at);
        // Up and Click go together: a release raises both or neither.
        if (!mapped) return;
        value = *mapped;
    }
    for (const MouseEventKind kind : rule.Raises()) {
        MouseEvent event{kind};
        if (ArgumentCount(kind) >= 2) {
            event.x = at.x;
            event.y = at.y;
        }
        if (ArgumentCount(kind) >= 4) {
            event.xValue = value.xValue;
            event.yValue = value.yValue;
        }
        events.Raise(event);
    }
}

}  // namespace spectrel2::input
