#pragma once

// Intrusive reference counting for objects that hosts share and that will be
// component objects: the control and the font object. An object starts with one
// reference, owned by the RefPtr that MakeRef returns; the last Release deletes it.
// The count is atomic because another thread (the refresh thread) holds a
// reference to the control while it runs.

#include <atomic>
#include <cstdint>
#include <utility>

namespace spectrel2::platform {

// A shared object's count of references: the one counting core of the
// portable objects and of the component's. Atomic, because another thread
// (the refresh thread, a marshalled call) may hold a reference. Both changes
// return the count after them, as component reference counts do; whoever
// sees 0 come back from Decrement destroys the object.
class RefCount {
public:
    explicit RefCount(uint32_t initial = 0) : count_(initial) {}
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    uint32_t Increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Decrement() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    uint32_t Current() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> count_;
};

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Both return the count after the change, as component reference counts do.
    uint32_t AddRef() const { return count_.Increment(); }
    uint32_t Release() const {
        const uint32_t remaining = count_.Decrement();
        if (remaining == 0) delete this;
        return remaining;
    }

    uint32_t ReferenceCount() const { return count_.Current(); }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    mutable RefCount count_{1};
};

// Holds one counted reference to T (a RefCounted).
template <typename T>
class RefPtr {
public:
    enum class Adopt { Reference };

    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Takes a new reference to `object`.
    explicit RefPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    // Takes over a reference the caller already owns.
    RefPtr(Adopt, T* object) : object_(object) {}

    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <typename U>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.Get()) {}
    template <typename U>
    RefPtr(RefPtr<U>&& other) noexcept : object_(other.Leak()) {}

    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() {
        if (object_) object_->Release();
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives the reference up to the caller, who must release it.
    [[nodiscard]] T* Leak() { return std::exchange(object_, nullptr); }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.object_ == b.object_; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

private:
    T* object_ = nullptr;
};

// Creates a T with its first reference owned by the returned pointer.
template <typename T, typename... Args>
[[nodiscard]] RefPtr<T> MakeRef(Args&&... args) {
    return RefPtr<T>(RefPtr<T>::Adopt::Reference, new T(std::forward<Args>(args)...));
}

}  // namespace spectrel2::platform
