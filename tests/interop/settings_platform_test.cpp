// Settings between the platforms. The look below is saved as the Windows
// component saves it, fonts by the platform's standard font object, into a
// storage made by the platform's compound files: that must give the bytes of
// tests/interop/data/windows-look.ole, which the Linux tests load. The Linux
// library's file of the same look, data/linux-look.ole, must load here with
// every property equal.
//
// SPECTREL2_INTEROP_OUT=DIR writes this side's file into DIR instead of
// comparing, to renew data/windows-look.ole after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "automation/property_set.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/saved_streams.hpp"
#include "control/persistence.hpp"
#include "control/property_table.hpp"
#include "stream_bytes.hpp"

namespace spectrel2::automation {
namespace {

using windows::ComPtr;

struct LookValue {
    DispatchId id;
    PropertyValue value;
};

// Every saved property away from its default, booleans as a host sets them.
const LookValue kLook[] = {
    {IdOf("BackColor"), uint32_t{0x00102030}},
    {IdOf("GridColor"), uint32_t{0x80000010}},
    {IdOf("ScaleColor"), uint32_t{0x00ABCDEF}},
    {IdOf("TextColor"), uint32_t{0x00010203}},
    {IdOf("LineColorLeft"), uint32_t{0x00FF0000}},
    {IdOf("LineColorRight"), uint32_t{0x000000FF}},
    {IdOf("BorderColor"), uint32_t{0x00808080}},
    {IdOf("VisType"), int32_t{vtFFTFire}},
    {IdOf("GridVisible"), int16_t{0}},
    {IdOf("ScaleXVisible"), int16_t{-1}},
    {IdOf("BorderStyle"), int32_t{bRaised}},
    {IdOf("WindowArraySize"), int32_t{4096}},
    {IdOf("GridYMin"), int32_t{-20}},
    {IdOf("GridYMax"), int32_t{80}},
    {IdOf("WindowFFTType"), int32_t{fftWindowHanning}},
};
// 16 pixels at 96 pixels per inch.
const platform::FontObjectDescription kLookFont{"DejaVu Sans", 120000, 700, 0, true, false, true};
constexpr platform::Size kLookExtent{7620, 5080};

std::wstring WindowsPath(const std::string& path) {
    std::wstring out = L"Z:";
    for (const char c : path) out.push_back(c == '/' ? L'\\' : wchar_t(c));
    return out;
}

std::wstring TemporaryPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

std::string DataFile(const char* name) {
    const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/interop/data/" + name;
}

// The stream "Contents" of a compound file, through the platform's storage,
// which lives as long as its stream is used.
struct Contents {
    ComPtr<IStorage> storage;
    ComPtr<IStream> stream;
};

Contents OpenContents(const std::wstring& path) {
    Contents contents;
    if (SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                 contents.storage.Put())))
        contents.storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.stream.Put());
    return contents;
}

std::vector<std::byte> ContentsOf(const std::wstring& path) {
    const Contents contents = OpenContents(path);
    return contents.stream ? windows::StreamBytes(*contents.stream.Get()) : std::vector<std::byte>{};
}

// The control as the Windows component offers it to the codec. This build
// realises every font with a built-in face, whose description would stand in
// for the scale font; the component's getter describes the installed font it
// realised, which at a whole-pixel size is the assigned description itself.
class ComponentStandIn final : public PersistedControl {
public:
    explicit ComponentStandIn(Spectrel2& control) : inner_(control) {}
    platform::Size Extent() const override { return inner_.Extent(); }
    void SetExtent(platform::Size extent) override { inner_.SetExtent(extent); }
    Status GetProperty(DispatchId id, Variant* value) override {
        if (id != IdOf("ScaleFont") || !font) return inner_.GetProperty(id, value);
        *value = Variant::Object(font);
        return platform::kOk;
    }
    Status PutProperty(DispatchId id, const Variant& value, PutKind kind) override {
        const Status status = inner_.PutProperty(id, value, kind);
        if (id == IdOf("ScaleFont") && status == platform::kOk && value.object) font = value.object;
        return status;
    }
    bool IsDirty() const override { return inner_.IsDirty(); }
    void SetDirty(bool dirty) override { inner_.SetDirty(dirty); }

    ObjectRef font;

private:
    PersistedSpectrel2 inner_;
};

class SettingsPlatformTest : public ::testing::Test {
protected:
    SettingsPlatformTest() { CoInitialize(nullptr); }
    ~SettingsPlatformTest() override { CoUninitialize(); }

    platform::RefPtr<Spectrel2> control = platform::MakeRef<Spectrel2>();
    ComponentStandIn component{*control};
};

TEST_F(SettingsPlatformTest, TheWindowsSideWritesTheLookOfItsDataFile) {
    for (const LookValue& v : kLook) ASSERT_EQ(SetProperty(*control, v.id, v.value), platform::kOk);
    ASSERT_EQ(component.PutProperty(IdOf("ScaleFont"), Variant::Object(platform::CreateFontObject(kLookFont)),
                                    PutKind::Reference),
              platform::kOk);
    control->SetExtent(kLookExtent);

    const char* out = std::getenv("SPECTREL2_INTEROP_OUT");
    const std::wstring path = out ? WindowsPath(std::string(out) + "/windows-look.ole") : TemporaryPath(L"look.ole");
    {
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Put()),
                  S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(
            storage->CreateStream(L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()),
            S_OK);
        windows::StandardFontRecords fonts(stream.Get());
        windows::StreamSink sink(*stream.Get());
        ASSERT_EQ(SaveSet(component, {SavedDispatchIds(), fonts}, sink, ClearDirty::Yes), platform::kOk);
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }
    const std::vector<std::byte> written = ContentsOf(path);
    ASSERT_FALSE(written.empty());
    if (out) GTEST_SKIP() << "wrote " << out << "/windows-look.ole";
    EXPECT_EQ(written, ContentsOf(WindowsPath(DataFile("windows-look.ole"))));
    DeleteFileW(path.c_str());
}

TEST_F(SettingsPlatformTest, TheLinuxFileLoadsWithEveryPropertyEqual) {
    const Contents contents = OpenContents(WindowsPath(DataFile("linux-look.ole")));
    ASSERT_TRUE(contents.stream);
    windows::StandardFontRecords fonts(contents.stream.Get());
    windows::StreamSource source(*contents.stream.Get());
    ASSERT_EQ(LoadSet(component, {SavedDispatchIds(), fonts}, source), platform::kOk);

    EXPECT_EQ(control->Extent(), kLookExtent);
    for (const LookValue& v : kLook) {
        PropertyValue read;
        ASSERT_EQ(GetProperty(*control, v.id, read), platform::kOk);
        EXPECT_EQ(read, v.value) << FindProperty(v.id)->name;
    }
    ASSERT_TRUE(component.font);
    EXPECT_EQ(component.font->Description(), kLookFont) << "the font as the platform's font object read it";
    EXPECT_TRUE(control->ScaleFontHandle()) << "and the control took it";
}

}  // namespace
}  // namespace spectrel2::automation
