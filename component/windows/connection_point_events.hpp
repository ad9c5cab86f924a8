#pragma once

// The control's mouse events on their way to the hosts' sinks of
// _ISpectrel2Events: one sink of the control's event source that invokes
// each event on every sink connected to the component's connection point.

#include "component/windows/connection_points.hpp"
#include "input/mouse_event_source.hpp"

namespace spectrel2::windows {

class ConnectionPointEvents final : public input::MouseEventSink {
public:
    // `point` is the connection point of _ISpectrel2Events; it must outlive
    // the connection of this sink.
    explicit ConnectionPointEvents(const ConnectionPoint& point) : point_(point) {}

    // The member with the event's dispatch identifier, invoked with the
    // event's arguments as 32-bit integers (VT_I4), last first.
    void OnMouseEvent(const MouseEvent& event) override;

private:
    const ConnectionPoint& point_;
};

}  // namespace spectrel2::windows
