#include "apps/spectrel2/control_host.hpp"

#include <utility>

#include "control/refresh_thread.hpp"
#include "platform/message_queue.hpp"
#include "platform/ref_counted.hpp"

namespace spectrel2::app {
namespace {

// What the refresh thread drives here: the facade's tick. Once the control
// is activated in place in a headless window it runs its own refresh thread,
// and this stand-in goes.
class Ticker final : public platform::RefCounted, public TickTarget {
public:
    Ticker(Control& control, std::shared_ptr<platform::MessageQueue> queue, std::function<void()> afterTick)
        : control_(control), queue_(std::move(queue)), afterTick_(std::move(afterTick)), refresh_(*this) {}

    platform::Status _OnTimer() override {
        control_.Tick();
        if (afterTick_) afterTick_();
        return platform::kOk;
    }
    std::shared_ptr<platform::MessageQueue> TickQueue() const override { return queue_; }
    uint32_t AddRef() const override { return RefCounted::AddRef(); }
    uint32_t Release() const override { return RefCounted::Release(); }

    RefreshThread& Refresh() { return refresh_; }

private:
    Control& control_;
    std::shared_ptr<platform::MessageQueue> queue_;
    std::function<void()> afterTick_;
    RefreshThread refresh_;
};

}  // namespace

struct ControlHost::Ticking {
    platform::RefPtr<Ticker> ticker;
};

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

ControlHost::~ControlHost() { StopTicking(); }

void ControlHost::SetFormat(int32_t rate, int32_t channels) { control_.SetFormat(rate, channels); }
int32_t ControlHost::BlockFrames() const { return control_.WindowArraySize(); }
void ControlHost::Send(std::span<const int16_t> samples) { control_.Send(samples); }
void ControlHost::Tick() { control_.Tick(); }
Frame ControlHost::Capture() { return control_.CaptureFrame(width_, height_); }

void ControlHost::StartTicking(std::shared_ptr<platform::MessageQueue> queue, std::function<void()> afterTick) {
    StopTicking();
    ticking_ = std::make_unique<Ticking>();
    ticking_->ticker = platform::MakeRef<Ticker>(control_, std::move(queue), std::move(afterTick));
    ticking_->ticker->Refresh().StartRefresh(RefreshThread::kTickPeriodMs);
}

void ControlHost::StopTicking() {
    if (!ticking_) return;
    ticking_->ticker->Refresh().StopRefresh();
    ticking_.reset();
}

}  // namespace spectrel2::app
