#pragma once

// Calls from one thread into an object that lives on another thread, its home
// (a ControlThread). A MarshalStream carries a counted reference from the home
// thread to another thread; there it becomes a CrossThreadRef, through which
// every call is posted to the home queue and waited for, so the object only
// ever runs on its home thread and calls never overlap. The reference is given
// back on the home thread too, so a last release destroys the object there.
//
// Ref is a counted smart pointer (RefPtr<T>): copyable, empty when
// default-constructed, Get() for the object.

#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/control_thread.hpp"
#include "platform/tick_channel.hpp"
#include "platform/wake_word.hpp"

namespace spectrel2::platform {

template <class Ref>
class MarshalStream {
public:
    // Null when there is no object or no home queue to reach it through.
    [[nodiscard]] static std::unique_ptr<MarshalStream> Marshal(Ref object, std::shared_ptr<ControlThread> home) {
        if (!object || !home) return nullptr;
        return std::make_unique<MarshalStream>(std::move(object), std::move(home));
    }
    MarshalStream(Ref object, std::shared_ptr<ControlThread> home)
        : object_(std::move(object)), home_(std::move(home)) {}

    Ref TakeObject() { return std::exchange(object_, Ref{}); }
    std::shared_ptr<ControlThread> TakeHome() { return std::exchange(home_, nullptr); }

private:
    Ref object_;
    std::shared_ptr<ControlThread> home_;
};

template <class Ref>
class CrossThreadRef {
public:
    using Object = std::remove_reference_t<decltype(*std::declval<Ref>().Get())>;

    CrossThreadRef() = default;
    // Takes the reference over; the stream is released.
    static CrossThreadRef Unmarshal(std::unique_ptr<MarshalStream<Ref>> stream) {
        CrossThreadRef ref;
        if (!stream) return ref;
        ref.object_ = stream->TakeObject();
        ref.home_ = stream->TakeHome();
        if (!ref.object_ || !ref.home_) ref = CrossThreadRef{};
        return ref;
    }
    CrossThreadRef(CrossThreadRef&& other) noexcept
        : object_(std::exchange(other.object_, Ref{})), home_(std::move(other.home_)) {}
    CrossThreadRef& operator=(CrossThreadRef&& other) noexcept {
        if (this != &other) {
            Release();
            object_ = std::exchange(other.object_, Ref{});
            home_ = std::move(other.home_);
        }
        return *this;
    }
    CrossThreadRef(const CrossThreadRef&) = delete;
    CrossThreadRef& operator=(const CrossThreadRef&) = delete;
    ~CrossThreadRef() { Release(); }

    explicit operator bool() const { return static_cast<bool>(object_); }

    // For a caller that posts its own calls to the home thread, which alone
    // may use the object; this reference keeps it alive meanwhile.
    Object* Target() const { return object_ ? object_.Get() : nullptr; }
    ControlThread* Home() const { return home_.get(); }

    // Runs call(object) on the home thread and waits for its result. Empty
    // when there is no object or the home queue refused or dropped the call
    // (it has been closed). On the home thread itself the call runs directly.
    template <class Call>
    auto Invoke(Call call) -> std::optional<std::invoke_result_t<Call&, Object&>> {
        using Result = std::invoke_result_t<Call&, Object&>;
        if (!object_) return std::nullopt;
        Object* object = object_.Get();
        if (home_->IsCurrent()) return call(*object);
        auto done = std::make_shared<std::promise<Result>>();
        std::future<Result> result = done->get_future();
        // The object stays alive while this thread waits, since it holds a
        // reference: the posted call carries a plain pointer.
        if (!home_->Post([done, object, call]() mutable { done->set_value(call(*object)); })) return std::nullopt;
        try {
            return result.get();
        } catch (const std::future_error&) {
            return std::nullopt;
        }
    }

    // Gives the reference back on the home thread and waits until the home
    // thread has taken it. A refused hand-back (closed queue) releases here.
    void Release() {
        if (!object_) return;
        std::shared_ptr<ControlThread> home = std::move(home_);
        if (home->IsCurrent()) {
            object_ = Ref{};
            return;
        }
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> handedBack = taken->get_future();
        // The waiter is let go before the reference drops: a last release may
        // destroy an owner that joins this very thread.
        const bool posted = home->Post([taken, object = std::exchange(object_, Ref{})]() mutable {
            taken->set_value();
            object = Ref{};
        });
        if (!posted) return;
        try {
            handedBack.get();
        } catch (const std::future_error&) {
        }
    }

private:
    Ref object_;
    std::shared_ptr<ControlThread> home_;
};

// The portable tick channel: the control's reference travels in a
// MarshalStream and every tick is posted to the control's thread. Object has
// a `_OnTimer()` whose result does not matter to the caller. A tick allocates
// nothing: the channel posts the same call each time and sleeps on its state
// until the control's thread has run it or dropped it.
template <class Ref>
class QueueTickChannel final : public TickChannel {
public:
    // Null when there is no object or no thread to reach it through.
    [[nodiscard]] static std::unique_ptr<TickChannel> Make(Ref object, std::shared_ptr<ControlThread> home) {
        auto stream = MarshalStream<Ref>::Marshal(std::move(object), std::move(home));
        if (!stream) return nullptr;
        return std::make_unique<QueueTickChannel>(std::move(stream));
    }
    explicit QueueTickChannel(std::unique_ptr<MarshalStream<Ref>> stream) : stream_(std::move(stream)) {}

    bool TakeOver() override {
        if (stream_) ref_ = CrossThreadRef<Ref>::Unmarshal(std::move(stream_));
        tick_.object = ref_.Target();
        return static_cast<bool>(ref_);
    }
    bool Tick() override {
        SendTick();
        return AwaitTick() == TickOutcome::Returned;
    }
    void SendTick() override {
        if (!ref_) {
            tick_.outcome.Store(kLost);
            return;
        }
        ControlThread& home = *ref_.Home();
        tick_.outcome.Store(kPending);
        if (home.IsCurrent()) {
            tick_.Run();
            return;
        }
        // A refused post has been told so: the outcome is already lost.
        home.PostReusable(tick_);
    }
    TickOutcome PeekTick() const override { return static_cast<TickOutcome>(tick_.outcome.Load()); }
    TickOutcome AwaitTick() override {
        uint32_t now = tick_.outcome.Load();
        while (now == kPending) {
            tick_.outcome.WaitWhile(kPending);
            now = tick_.outcome.Load();
        }
        return static_cast<TickOutcome>(now);
    }
    TimePoint TickReturnedAt() const override { return tick_.returnedAt; }
    void Release() override {
        // Emptied before the reference goes: the release may destroy the
        // control, which may own this channel's thread.
        tick_.object = nullptr;
        CrossThreadRef<Ref> last = std::move(ref_);
        last.Release();
    }

private:
    using Object = typename CrossThreadRef<Ref>::Object;
    static constexpr uint32_t kPending = static_cast<uint32_t>(TickOutcome::Pending);
    static constexpr uint32_t kReturned = static_cast<uint32_t>(TickOutcome::Returned);
    static constexpr uint32_t kLost = static_cast<uint32_t>(TickOutcome::Lost);

    // The tick posted to the control's thread. The store of the outcome is
    // the last touch of it there: from then on the refresh thread may go on,
    // and end. The time of the return is written before it, read after.
    struct TickCall final : ReusableCall {
        Object* object = nullptr;
        TimePoint returnedAt;
        WakeWord outcome{kLost};

        void Run() override {
            object->_OnTimer();
            returnedAt = std::chrono::steady_clock::now();
            outcome.Store(kReturned);
        }
        void Dropped() override { outcome.Store(kLost); }
    };

    std::unique_ptr<MarshalStream<Ref>> stream_;
    CrossThreadRef<Ref> ref_;
    TickCall tick_;
};

}  // namespace spectrel2::platform
