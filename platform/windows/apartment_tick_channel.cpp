#include "platform/windows/gdi/windows_api.hpp"

#include "platform/windows/apartment_tick_channel.hpp"

#include <objbase.h>

#include <utility>

#include "platform/windows/com_ptr.hpp"

namespace spectrel2::windows {
namespace {

// A call that the channel itself failed to carry, as opposed to a tick that
// ran and returned a failure: the control's apartment is gone or refuses.
bool NotDelivered(HRESULT status) {
    return HRESULT_FACILITY(status) == FACILITY_RPC || status == CO_E_OBJNOTCONNECTED;
}

class ApartmentTickChannel final : public platform::TickChannel {
public:
    ApartmentTickChannel(ComPtr<IStream> stream, const IID& iid, ProxyTick tick)
        : stream_(std::move(stream)), iid_(iid), tick_(tick) {}
    ApartmentTickChannel(const ApartmentTickChannel&) = delete;
    ApartmentTickChannel& operator=(const ApartmentTickChannel&) = delete;
    // A stream never taken over (the thread did not start) gives its
    // marshalled reference back here, on the control's thread.
    ~ApartmentTickChannel() override {
        if (!stream_) return;
        const LARGE_INTEGER start{};
        if (SUCCEEDED(stream_->Seek(start, STREAM_SEEK_SET, nullptr))) CoReleaseMarshalData(stream_.Get());
    }

    void EnterThread() override { entered_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void LeaveThread() override {
        if (entered_) CoUninitialize();
        entered_ = false;
    }
    bool TakeOver() override {
        if (!stream_) return false;
        // The stream is released whether or not the proxy comes out of it.
        void* proxy = nullptr;
        if (FAILED(CoGetInterfaceAndReleaseStream(stream_.Detach(), iid_, &proxy))) return false;
        proxy_ = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(proxy));
        return static_cast<bool>(proxy_);
    }
    bool Tick() override { return proxy_ && !NotDelivered(tick_(*proxy_.Get())); }
    void Release() override {
        // Emptied before the reference goes: the release may destroy the
        // object, which owns this thread.
        ComPtr<IUnknown> last = std::move(proxy_);
    }

private:
    ComPtr<IStream> stream_;
    IID iid_;
    ProxyTick tick_;
    ComPtr<IUnknown> proxy_;
    bool entered_ = false;
};

}  // namespace

std::unique_ptr<platform::TickChannel> MarshalTickChannel(IUnknown& object, REFIID iid, ProxyTick tick) {
    ComPtr<IStream> stream;
    if (FAILED(CoMarshalInterThreadInterfaceInStream(iid, &object, stream.Put()))) return nullptr;
    return std::make_unique<ApartmentTickChannel>(std::move(stream), iid, tick);
}

}  // namespace spectrel2::windows
