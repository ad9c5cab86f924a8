#pragma once

// A counted interface pointer, for the Windows back ends and the component
// alike.

#include <objbase.h>

#include <cstddef>
#include <utility>

namespace spectrel2::windows {

// Holds one reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() {
        if (object_) object_->Release();
    }

    // Takes over a reference the caller owns.
    static ComPtr Adopt(T* object) {
        ComPtr ref;
        ref.object_ = object;
        return ref;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Empties the pointer and gives its address to a call that fills it.
    T** Put() {
        *this = nullptr;
        return &object_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Gives the reference to a call that takes it over.
    T* Detach() { return std::exchange(object_, nullptr); }
    // A new reference for an out parameter.
    T* Copy() const {
        if (object_) object_->AddRef();
        return object_;
    }

    // The object's interface U, or empty when it has none.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> other;
        if (object_) object_->QueryInterface(__uuidof(U), other.PutVoid());
        return other;
    }

private:
    T* object_ = nullptr;
};

}  // namespace spectrel2::windows
