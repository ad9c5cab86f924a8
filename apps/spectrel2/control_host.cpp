#include "apps/spectrel2/control_host.hpp"

namespace spectrel2::app {

ControlHost::ControlHost(const ControlSettings& s) : width_(s.width), height_(s.height) {
    control_.SetWindowArraySize(s.transformSize);
    control_.SetWindowFFTType(s.window);
    control_.SetBorderStyle(s.border);
    control_.SetGridVisible(s.grid);
    control_.SetScaleXVisible(s.scaleX);
    control_.SetScaleYVisible(s.scaleY);
    if (s.rangeMin) control_.SetGridYMin(*s.rangeMin);
    if (s.rangeMax) control_.SetGridYMax(*s.rangeMax);
    if (s.backColor) control_.SetBackColor(*s.backColor);
    if (s.borderColor) control_.SetBorderColor(*s.borderColor);
    if (s.gridColor) control_.SetGridColor(*s.gridColor);
    if (s.scaleColor) control_.SetScaleColor(*s.scaleColor);
    if (s.textColor) control_.SetTextColor(*s.textColor);
    if (s.lineColorLeft) control_.SetLineColorLeft(*s.lineColorLeft);
    if (s.lineColorRight) control_.SetLineColorRight(*s.lineColorRight);
    // Last: a change of type resets the buffers to that type's fill.
    control_.SetVisType(s.visType);
}

bool ControlHost::Activate(TickSource ticks) { return control_.ActivateHeadless(width_, height_, ticks); }
void ControlHost::Deactivate() { control_.Deactivate(); }

void ControlHost::SetFormat(int32_t rate, int32_t channels) { control_.SetFormat(rate, channels); }
int32_t ControlHost::BlockFrames() const { return control_.WindowArraySize(); }
void ControlHost::Send(std::span<const int16_t> samples) { control_.Send(samples); }
void ControlHost::Tick() { control_.Tick(); }

void ControlHost::DispatchUntil(std::chrono::steady_clock::time_point deadline) {
    control_.DispatchMessagesUntil(deadline);
}

Frame ControlHost::Capture() const { return control_.WindowFrame(); }

}  // namespace spectrel2::app
