#pragma once

// What a host draws the control into: a plain top-level window, and a memory
// context with a bitmap of its own.

#include "platform/windows/gdi/windows_api.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"

namespace spectrel2::testing {

// A visible, clipping top-level window of `size` at the screen's origin; Get
// is null when the system gives none (no display).
class HostWindow {
public:
    explicit HostWindow(platform::Size size) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Spectrel2TestHost";
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  size.width, size.height, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow() {
        if (window_) DestroyWindow(window_);
    }
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// A memory context with a bitmap of `size` selected into it.
struct HostBitmap {
    explicit HostBitmap(platform::Size size)
        : size(size), image(platform::gdi::GdiImage::Create(size.width, size.height)), dc(CreateCompatibleDC(nullptr)) {
        previous = SelectObject(dc, image->Bitmap());
    }
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;
    ~HostBitmap() {
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
        EXPECT_TRUE(image->ReadPixels(pixels));
        return pixels;
    }
    platform::Size size;
    std::shared_ptr<platform::gdi::GdiImage> image;
    HDC dc;
    HGDIOBJ previous;
};

}  // namespace spectrel2::testing
