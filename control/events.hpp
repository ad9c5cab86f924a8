#pragma once

// The control's outgoing events as its own code raises them. The platform
// behind it delivers each event to every sink that a host has connected, in
// the order they connected; what a sink answers is ignored. Positions are
// pixels of the control's window; values as the pointer mapping gives them.

#include <cstdint>

namespace spectrel2 {

class ControlEvents {
public:
    virtual void MouseMove(int32_t x, int32_t y, int32_t xValue, int32_t yValue) = 0;
    virtual void MouseUp(int32_t x, int32_t y, int32_t xValue, int32_t yValue) = 0;
    virtual void MouseDown(int32_t x, int32_t y, int32_t xValue, int32_t yValue) = 0;
    virtual void MouseClick(int32_t x, int32_t y) = 0;
    virtual void MouseDblClick() = 0;

protected:
    ~ControlEvents() = default;
};

}  // namespace spectrel2
