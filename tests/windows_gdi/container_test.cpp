// A container of our own embeds the component in a real window (needs a
// display): it gives the control a client site and an in-place site,
// activates it, sets properties and sends blocks through its interface, lets
// the refresh thread animate it and reads the window's pixels, which agree
// with the frame the Linux build composes for the same input where no text
// is drawn; drawing into a memory context, into a metafile and through the
// data object gives the same picture. Deactivation while ticks are in flight,
// two activations, a host that lets go of an active control and one that
// never activates it leave nothing behind.

#include "platform/windows/gdi/windows_api.hpp"

#include "tests/windows/component.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "control/spectrel2.hpp"
#include "platform/windows/gdi/gdi_surface.hpp"
#include "tests/lifecycle/tone.hpp"
#include "tests/windows_gdi/host_surfaces.hpp"
#include "tests/windows_gdi/pixel_diff.hpp"
#include "tests/windows_gdi/windows_pump.hpp"

namespace spectrel2::windows::test {
namespace {

using spectrel2::testing::ComparePixels;
using spectrel2::testing::Describe;
using spectrel2::testing::HostBitmap;
using spectrel2::testing::HostWindow;
using spectrel2::testing::PixelDiff;
using spectrel2::testing::PumpMessagesUntil;

// The initial extent, 5080 hundredths of a millimetre, at 96 pixels per inch.
constexpr platform::Size kSize{192, 192};

// The container's site: a client site and an in-place site in one, on the
// test's stack (its count only checks that the control gives back what it takes).
class Site final : public IOleClientSite, public IOleInPlaceSite, public IOleControlSite {
public:
    explicit Site(HWND host) : host_(host) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleControlSite)) {
            *out = static_cast<IOleControlSite*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    // IOleClientSite.
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite.
    STDMETHODIMP GetWindow(HWND* out) override {
        *out = host_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        ++activations;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT, LPRECT,
                                  LPOLEINPLACEFRAMEINFO) override {
        if (frame) *frame = nullptr;
        if (document) *document = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        ++deactivations;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleControlSite.
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtendedControl(IDispatch** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override {
        if (!showsPropertyFrame) return E_NOTIMPL;
        ++propertyFrames;
        return S_OK;
    }

    ULONG references = 0;
    bool showsPropertyFrame = false;
    int propertyFrames = 0;
    int activations = 0;
    int deactivations = 0;

private:
    HWND host_;
};

// A 32-bit picture a context draws into, read back.
// Writes `pixels` (0x00RRGGBB, rows from the top) as a 24-bit bitmap file.
void WriteBitmapFile(const char* path, const std::vector<uint32_t>& pixels, platform::Size size) {
    const int32_t rowBytes = (size.width * 3 + 3) / 4 * 4;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes * size.height);
    info.biSize = sizeof info;
    info.biWidth = size.width;
    info.biHeight = size.height;  // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::vector<uint8_t> rows(static_cast<std::size_t>(rowBytes * size.height), 0);
    for (int32_t y = 0; y < size.height; ++y) {
        uint8_t* row = &rows[static_cast<std::size_t>((size.height - 1 - y) * rowBytes)];
        for (int32_t x = 0; x < size.width; ++x) {
            const uint32_t p = pixels[static_cast<std::size_t>(y * size.width + x)];
            row[3 * x] = uint8_t(p), row[3 * x + 1] = uint8_t(p >> 8), row[3 * x + 2] = uint8_t(p >> 16);
        }
    }
    if (FILE* out = std::fopen(path, "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(rows.data(), 1, rows.size(), out);
        std::fclose(out);
    }
}

std::vector<uint32_t> WindowPixels(HWND window) {
    HostBitmap picture{kSize};
    HDC source = GetDC(window);
    BitBlt(picture.dc, 0, 0, kSize.width, kSize.height, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    return picture.Pixels();
}

// A block of 16-bit samples as hosts pass it.
struct SampleArray {
    explicit SampleArray(const std::vector<int16_t>& samples)
        : array(SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(samples.size()))) {
        std::copy(samples.begin(), samples.end(), static_cast<int16_t*>(array->pvData));
    }
    ~SampleArray() { SafeArrayDestroy(array); }
    SAFEARRAY* array;
};

class Container : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_NE(host.Get(), nullptr) << "no window: is there a display?";
        ASSERT_NE(module.getClassObject, nullptr);
        // The refresh thread's ticks travel through the registered type
        // library's marshaller.
        ASSERT_EQ(module.registerServer(), S_OK);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(module.getClassObject(CLSID_Spectrel2, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, object.PutVoid()), S_OK);
        control = object.As<ISpectrel2>();
        ASSERT_TRUE(control);
    }
    void TearDown() override {
        control = nullptr;
        object = nullptr;
        EXPECT_EQ(site.references, 0u) << "the control gave back every reference to its site";
        EXPECT_EQ(module.canUnloadNow(), S_OK) << "no control or lock left";
        EXPECT_EQ(module.unregisterServer(), S_OK);
        ComponentTest::TearDown();
    }

    void Activate(LONG verb = OLEIVERB_INPLACEACTIVATE) {
        const RECT position{0, 0, kSize.width, kSize.height};
        ASSERT_EQ(object->DoVerb(verb, nullptr, &site, 0, host.Get(), &position), S_OK);
    }
    HWND Window() {
        HWND window = nullptr;
        object.As<IOleInPlaceObject>()->GetWindow(&window);
        return window;
    }
    // No scale strips, so no text: the fonts of the two builds differ.
    static void Configure(ISpectrel2& c) {
        c.put_ScaleXVisible(VARIANT_FALSE);
        c.put_ScaleYVisible(VARIANT_FALSE);
        c.put_BorderStyle(::bSingle);
        c.put_BorderColor(0x0000A0FFu);
        c.put_VisType(::vtFFTLinear);
        c.SetFormatArray(::FQ_44_KHZ, ::MONO);
    }
    static void Configure(Spectrel2& c) {
        c.Put<"ScaleXVisible">(0);
        c.Put<"ScaleYVisible">(0);
        c.Put<"BorderStyle">(spectrel2::bSingle);
        c.Put<"BorderColor">(0x0000A0FFu);
        c.Put<"VisType">(spectrel2::vtFFTLinear);
        c.SetFormatArray(spectrel2::testing::kToneRate, spectrel2::MONO);
    }

    Module module;
    HostWindow host{{320, 240}};
    Site site{host.Get()};
    ComPtr<IOleObject> object;
    ComPtr<ISpectrel2> control;
};

TEST_F(Container, AnimatesInItsWindowLikeTheLinuxBuildAndDrawsTheSamePictureEverywhere) {
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    Configure(*control.Get());
    Activate();
    EXPECT_EQ(site.activations, 1);
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), host.Get());

    const auto tone = spectrel2::testing::ToneBlock(1024);
    SampleArray block(tone);
    ASSERT_EQ(control->SendArray(&block.array), S_OK);
    // The refresh thread animates the picture until it settles: it stays the
    // same over several ticks.
    std::vector<uint32_t> shown = WindowPixels(window);
    DWORD lastRead = GetTickCount();
    int unchanged = 0;
    ASSERT_TRUE(PumpMessagesUntil([&] {
        if (GetTickCount() - lastRead < 100) return false;
        lastRead = GetTickCount();
        std::vector<uint32_t> now = WindowPixels(window);
        unchanged = now == shown ? unchanged + 1 : 0;
        shown = std::move(now);
        return unchanged >= 3;
    }));

    auto reference = platform::MakeRef<Spectrel2>();
    Configure(*reference);
    reference->SendArray(tone);
    for (int tick = 0; tick < 400; ++tick) reference->_OnTimer();
    const Frame linux = reference->CaptureFrame(kSize.width, kSize.height);
    std::vector<uint32_t> composed(linux.rgb.size() / 3);
    for (std::size_t i = 0; i < composed.size(); ++i) {
        composed[i] = platform::Rgb{linux.rgb[3 * i], linux.rgb[3 * i + 1], linux.rgb[3 * i + 2]}.Pixel();
    }
    const PixelDiff againstLinux = ComparePixels(composed, shown, kSize);
    EXPECT_EQ(againstLinux.count, 0) << Describe(againstLinux);

    // Into a memory context.
    const ComPtr<IViewObject> view = object.As<IViewObject>();
    ASSERT_TRUE(view);
    const RECTL bounds{0, 0, kSize.width, kSize.height};
    HostBitmap memory{kSize};
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory.dc, &bounds, nullptr, nullptr, 0),
              S_OK);
    PixelDiff diff = ComparePixels(shown, memory.Pixels(), kSize);
    EXPECT_EQ(diff.count, 0) << "memory: " << Describe(diff);

    // Into a metafile, played back.
    const RECT frame{0, 0, 5080, 5080};
    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, recording, &bounds, nullptr, nullptr, 0),
              S_OK);
    HENHMETAFILE recorded = CloseEnhMetaFile(recording);
    const RECT target{0, 0, kSize.width, kSize.height};
    HostBitmap played{kSize};
    PlayEnhMetaFile(played.dc, recorded, &target);
    DeleteEnhMetaFile(recorded);
    diff = ComparePixels(shown, played.Pixels(), kSize);
    EXPECT_EQ(diff.count, 0) << "metafile: " << Describe(diff);

    // The data object's metafile.
    const ComPtr<IDataObject> data = object.As<IDataObject>();
    ASSERT_TRUE(data);
    FORMATETC format{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_ENHMF));
    HostBitmap transferred{kSize};
    PlayEnhMetaFile(transferred.dc, medium.hEnhMetaFile, &target);
    ReleaseStgMedium(&medium);
    diff = ComparePixels(shown, transferred.Pixels(), kSize);
    EXPECT_EQ(diff.count, 0) << "data object: " << Describe(diff);
    FORMATETC bitmap{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    EXPECT_EQ(data->QueryGetData(&bitmap), DV_E_FORMATETC);

    // Deactivated while ticks are in flight: the window goes, the site hears it.
    ASSERT_EQ(control->SendArray(&block.array), S_OK);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(45));
    ASSERT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(site.deactivations, 1);
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
}

// The refresh thread's ticks are calls through a proxy that the registered
// type library's marshaller builds: without the registration nothing ticks.
// They run on this thread, so only while it dispatches, and a deactivation
// with a tick in flight carries that tick out and completes.
TEST_F(Container, TicksTravelThroughTheMarshallerToTheControlsThreadAndADeactivationWithOneInFlightCompletes) {
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    Configure(*control.Get());
    SampleArray block(spectrel2::testing::ToneBlock(1024));
    const auto animates = [&](HWND window, std::chrono::milliseconds patience) {
        const std::vector<uint32_t> still = WindowPixels(window);
        return PumpMessagesUntil([&] { return WindowPixels(window) != still; }, patience);
    };

    ASSERT_EQ(module.unregisterServer(), S_OK);
    Activate();
    ASSERT_EQ(control->SendArray(&block.array), S_OK);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));  // the first paint
    EXPECT_FALSE(animates(Window(), std::chrono::milliseconds(300))) << "a tick arrived without the marshaller";
    ASSERT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);

    ASSERT_EQ(module.registerServer(), S_OK);
    Activate();
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(control->SendArray(&block.array), S_OK);
    EXPECT_TRUE(animates(window, std::chrono::seconds(3))) << "the ticks reach the window";

    // Several periods pass without this thread dispatching: a tick is sent
    // and waits, and nothing is drawn meanwhile.
    ASSERT_EQ(control->SendArray(&block.array), S_OK);
    const std::vector<uint32_t> before = WindowPixels(window);
    Sleep(150);
    EXPECT_EQ(WindowPixels(window), before) << "a tick ran off the control's thread";
    EXPECT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(site.deactivations, 2);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
}

TEST_F(Container, TwoActivationsMakeOneWindowAndAReleaseWhileTickingStopsIt) {
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    Activate(OLEIVERB_SHOW);
    HWND window = Window();
    Activate(OLEIVERB_UIACTIVATE);
    EXPECT_EQ(Window(), window);
    EXPECT_EQ(site.activations, 1);

    SampleArray block(spectrel2::testing::ToneBlock(2048));
    control->SendArray(&block.array);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    // The host lets go of the active control while it animates.
    control = nullptr;
    object = nullptr;
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(site.deactivations, 1);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(60));
}

// An event sink that only counts its references.
class EventSink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
            !IsEqualIID(iid, DIID__ISpectrel2Events)) {
            return E_NOINTERFACE;
        }
        AddRef();
        *out = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Records each event: its dispatch identifier, then its arguments in
    // declared order (they arrive last first).
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
        std::vector<LONG> call{id};
        for (UINT i = parameters ? parameters->cArgs : 0; i-- > 0;) {
            const VARIANT& argument = parameters->rgvarg[i];
            call.push_back(argument.vt == VT_I4 ? argument.lVal : -1);
        }
        calls.push_back(std::move(call));
        return S_OK;
    }
    bool Received(DISPID id) const {
        return std::any_of(calls.begin(), calls.end(), [id](const auto& call) { return call[0] == id; });
    }
    ULONG references = 0;
    std::vector<std::vector<LONG>> calls;
};

// Real pointer input over the control's window reaches a connected sink as
// the mouse events, carrying the signal under the pointer: without scale
// strips the axes span the whole 192 x 192 window, so its centre is half of
// the 22000 Hz scale and half of the 90 dB range.
TEST_F(Container, RealPointerInputRaisesTheMouseEventsWithTheSignalUnderThePointer) {
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    Configure(*control.Get());
    Activate();
    EventSink sink;
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(object.As<IConnectionPointContainer>()->FindConnectionPoint(DIID__ISpectrel2Events, point.Put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    POINT centre{96, 96};
    ClientToScreen(Window(), &centre);
    SetCursorPos(centre.x, centre.y);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
    EXPECT_TRUE(PumpMessagesUntil([&] { return sink.Received(4); }, std::chrono::seconds(3)));

    const std::vector<LONG> move{1, 96, 96, 11000, -45};
    EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), move), sink.calls.end()) << "a move to the centre";
    // The press, the release and the click, whatever moves the system adds.
    std::vector<std::vector<LONG>> buttons;
    std::copy_if(sink.calls.begin(), sink.calls.end(), std::back_inserter(buttons),
                 [](const auto& call) { return call[0] != 1; });
    const std::vector<std::vector<LONG>> expected{{3, 96, 96, 11000, -45}, {2, 96, 96, 11000, -45}, {4, 96, 96}};
    EXPECT_EQ(buttons, expected);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
    EXPECT_EQ(sink.references, 0u);
}

// Quick activation hands the site and the event sink over in one call; the
// control then activates as usual. The event-freeze count is the host's.
TEST_F(Container, QuickActivationHandsOverTheSiteAndTheEventSink) {
    EventSink sink;
    QACONTAINER container{};
    container.cbSize = sizeof container;
    container.pClientSite = &site;
    container.pUnkEventSink = &sink;
    QACONTROL answer{};
    answer.cbSize = sizeof answer;
    ASSERT_EQ(object.As<IQuickActivate>()->QuickActivate(&container, &answer), S_OK);
    EXPECT_NE(answer.dwEventCookie, 0u);
    EXPECT_EQ(answer.dwViewStatus, static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
    EXPECT_GT(sink.references, 0u);
    ComPtr<IOleClientSite> given;
    ASSERT_EQ(object->GetClientSite(given.Put()), S_OK);
    EXPECT_EQ(given.Get(), static_cast<IOleClientSite*>(&site));
    given = nullptr;

    const ComPtr<IOleControl> control = object.As<IOleControl>();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->FreezeEvents(TRUE), S_OK);
    EXPECT_EQ(control->FreezeEvents(FALSE), S_OK);
    CONTROLINFO info{};
    info.cb = sizeof info;
    EXPECT_EQ(control->GetControlInfo(&info), S_OK);
    EXPECT_EQ(info.cAccel, 0);

    Activate();
    EXPECT_NE(Window(), nullptr);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(object.As<IConnectionPointContainer>()->FindConnectionPoint(DIID__ISpectrel2Events, point.Put()), S_OK);
    EXPECT_EQ(point->Unadvise(answer.dwEventCookie), S_OK);
    EXPECT_EQ(sink.references, 0u);
    EXPECT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
}

// The properties verb, and the primary verb in a designer, first ask the
// container for a property frame of its own; they activate nothing.
TEST_F(Container, ThePropertiesVerbShowsTheContainersFrameWhenItHasOne) {
    site.showsPropertyFrame = true;
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, &site, 0, host.Get(), nullptr), S_OK);
    EXPECT_EQ(site.propertyFrames, 1);
    EXPECT_EQ(site.activations, 0);
    EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
}

TEST_F(Container, AControlNeverActivatedGoesQuietly) {
    ASSERT_EQ(object->SetClientSite(&site), S_OK);
    EXPECT_EQ(object.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(object.As<IOleInPlaceObject>()->GetWindow(&window), E_FAIL);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(site.activations, 0);
}

// The platform's own control host (the window class "AtlAxWin" of atl.dll)
// creates the registered control by its program identifier in a window and
// activates it there; the control animates in it.
TEST_F(Container, ThePlatformsControlHostAnimatesItByProgramIdentifier) {
    HMODULE atl = LoadLibraryW(L"atl.dll");
    ASSERT_NE(atl, nullptr);
    using WinInit = BOOL(WINAPI*)();
    using GetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
    const auto winInit = reinterpret_cast<WinInit>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
    const auto getControl =
        reinterpret_cast<GetControl>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
    ASSERT_TRUE(winInit && getControl);
    ASSERT_TRUE(winInit());
    HWND hostWindow =
        CreateWindowExW(0, L"AtlAxWin", L"OmbrixSpectrel2.Spectrel2", WS_CHILD | WS_VISIBLE, 0, 0, kSize.width,
                        kSize.height, host.Get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hostWindow, nullptr);
    {
        ComPtr<IUnknown> hosted;
        ASSERT_EQ(getControl(hostWindow, hosted.Put()), S_OK);
        const ComPtr<ISpectrel2> spectrel2 = hosted.As<ISpectrel2>();
        ASSERT_TRUE(spectrel2);
        HWND window = nullptr;
        ASSERT_EQ(hosted.As<IOleWindow>()->GetWindow(&window), S_OK);
        EXPECT_TRUE(IsChild(hostWindow, window));

        Configure(*spectrel2.Get());
        // Wine's host sets an extent of 200 x 200 hundredths of a millimetre
        // (8 pixels), which the next redraw fits the window to; the test
        // sizes the control as a form designer would.
        SIZEL extent{5080, 5080};
        ASSERT_EQ(hosted.As<IOleObject>()->SetExtent(DVASPECT_CONTENT, &extent), S_OK);
        const std::vector<uint32_t> still = WindowPixels(window);
        SampleArray block(spectrel2::testing::ToneBlock(1024));
        ASSERT_EQ(spectrel2->SendArray(&block.array), S_OK);
        EXPECT_TRUE(PumpMessagesUntil([&] { return WindowPixels(window) != still; }, std::chrono::seconds(3)))
            << "the refresh thread's ticks reach the window";

        // With SPECTREL2_SCREENSHOT set: a picture of the control in this
        // host, with its scales, as the README shows it.
        if (const char* screenshot = std::getenv("SPECTREL2_SCREENSHOT")) {
            spectrel2->put_ScaleXVisible(VARIANT_TRUE);
            spectrel2->put_ScaleYVisible(VARIANT_TRUE);
            spectrel2->put_VisType(::vtFFTFire);
            spectrel2->put_BorderStyle(::bRaised);
            SampleArray music(spectrel2::testing::ToneBlock(1024));
            spectrel2->SendArray(&music.array);
            PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(400));
            WriteBitmapFile(screenshot, WindowPixels(window), kSize);
        }
    }
    DestroyWindow(hostWindow);
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    FreeLibrary(atl);
}

}  // namespace
}  // namespace spectrel2::windows::test
