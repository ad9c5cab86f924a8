// What a host of the registered component relies on, whichever module of the
// two architectures registered it and whichever was removed since: the class
// is created by its program identifier, and a tick through the marshaller,
// from a thread of another apartment as the refresh thread makes it, moves
// the picture on. Run alone too, after registrations and removals of both
// modules (both_views.cmake).

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

constexpr LONG kSide = 64;

// The control's picture, drawn through its view into a memory surface.
std::vector<uint32_t> Picture(ISpectrel2& control) {
    ComPtr<IViewObject> view;
    EXPECT_EQ(control.QueryInterface(IID_IViewObject, view.PutVoid()), S_OK);
    if (!view) return {};
    BITMAPINFO format{};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const RECTL bounds{0, 0, kSide, kSide};
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
    GdiFlush();
    const auto* first = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> pixels(first, first + kSide * kSide);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// `ticks` ticks of the control from a thread of its own apartment, through
// a reference marshalled to it; this thread takes messages meanwhile, so the
// calls run here. The first failing tick's status, or the last one's.
HRESULT TickThroughTheMarshaller(ISpectrel2& control, int ticks) {
    IStream* stream = nullptr;
    const HRESULT marshalled = CoMarshalInterThreadInterfaceInStream(__uuidof(ISpectrel2), &control, &stream);
    if (FAILED(marshalled)) return marshalled;
    std::atomic<HRESULT> ticked{E_PENDING};
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread refresh([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            ComPtr<ISpectrel2> tick;
            const HRESULT unmarshalled = CoGetInterfaceAndReleaseStream(stream, __uuidof(ISpectrel2), tick.PutVoid());
            HRESULT status = unmarshalled;
            for (int i = 0; i < ticks && SUCCEEDED(status); ++i) status = tick->_OnTimer();
            ticked = status;
        }
        CoUninitialize();
        SetEvent(ended);
    });
    while (MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    refresh.join();
    CloseHandle(ended);
    return ticked;
}

class Survivor : public ComponentTest {};

TEST_F(Survivor, IsCreatedByItsProgramIdentifierAndATickThroughTheMarshallerAnimatesIt) {
    const ComPtr<ISpectrel2> control = CreateByProgramId();
    ASSERT_TRUE(control);
    SIZEL extent{kSide * 2540 / 96, kSide * 2540 / 96};
    ASSERT_EQ(control.As<IOleObject>()->SetExtent(DVASPECT_CONTENT, &extent), S_OK);

    // A tone: its spectrum rises toward the levels over the coming ticks.
    constexpr ULONG kFrames = 1024;
    SAFEARRAY* block = SafeArrayCreateVector(VT_I2, 0, kFrames * 2);
    ASSERT_NE(block, nullptr);
    auto* samples = static_cast<int16_t*>(block->pvData);
    for (ULONG i = 0; i < kFrames * 2; ++i) {
        samples[i] = static_cast<int16_t>(20000 * std::sin(2 * std::numbers::pi * 32 * (i / 2) / kFrames));
    }
    EXPECT_EQ(control->SendArray(&block), S_OK);
    SafeArrayDestroy(block);

    // The displayed levels start far below the plot: a few ticks bring them in.
    const std::vector<uint32_t> before = Picture(*control.Get());
    ASSERT_EQ(TickThroughTheMarshaller(*control.Get(), 6), S_OK);
    EXPECT_NE(Picture(*control.Get()), before) << "the ticks moved the displayed levels";
}

}  // namespace
}  // namespace spectrel2::windows::test
