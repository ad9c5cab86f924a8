// The component's saved property set through the platform's persistence
// interfaces: the bytes of a new control (those of the Linux library), the
// dirty flag, storages with their stream "Contents", the property pages, and
// the look of tests/interop/data saved by Linux loading unchanged.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/saved_sets.hpp"
#include "tests/windows/component.hpp"

namespace spectrel2::windows::test {
namespace {

using spectrel2::testing::kNewControlSet;
using spectrel2::testing::SetBytes;

// Saves and loads the control's property set and compares the result with known bytes, with files
// in the data directory or with property values read back. Create makes a control already asked
// for the persistence interface a test needs, and the stream and storage helpers give it memory to
// write to or a file to read. Sets travel as SetBytes: StreamOf turns bytes into a stream ready to
// load, and BytesOf turns a saved stream back into bytes. Tests damage or alter a copy of the new
// control's set to reach the failure paths.
class Persistence : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_TRUE(module.getClassObject);
    }
    // Asks the factory for T directly, so a control that lacks the interface already fails here
    // and leaves the pointer empty.
    template <class T>
    ComPtr<T> Create() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(module.getClassObject(CLSID_Spectrel2, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<T> control;
        EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(T), control.PutVoid()), S_OK);
        return control;
    }
    // With no memory handle given the stream allocates its own, and TRUE frees it on the last
    // release.
    static ComPtr<IStream> NewStream() {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
        return stream;
    }
    static ComPtr<IStream> StreamOf(const SetBytes& bytes) {
        ComPtr<IStream> stream = NewStream();
        ULONG written = 0;
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
        // Writing leaves the position at the end, where a Load would find nothing to read.
        Rewind(*stream.Get());
        return stream;
    }
    static void Rewind(IStream& stream) {
        const LARGE_INTEGER start{};
        stream.Seek(start, STREAM_SEEK_SET, nullptr);
    }
    // Takes the length from Stat, then reads from the start, so the position the caller left does
    // not matter; afterwards it stands at the end. The result is cut to what was really read.
    static SetBytes BytesOf(IStream& stream) {
        STATSTG stat{};
        // Without this flag Stat would allocate a name that the caller must free.
        stream.Stat(&stat, STATFLAG_NONAME);
        SetBytes bytes(size_t(stat.cbSize.QuadPart));
        Rewind(stream);
        ULONG got = 0;
        stream.Read(bytes.data(), ULONG(bytes.size()), &got);
        bytes.resize(got);
        return bytes;
    }
    // A compound file held in memory; TRUE again ties the memory to the last release.
    static ComPtr<IStorage> NewStorage() {
        ComPtr<ILockBytes> memory;
        EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, memory.Put()), S_OK);
        ComPtr<IStorage> storage;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(memory.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                               storage.Put()),
                  S_OK);
        return storage;
    }

    // A compound file of tests/interop/data, read only.
    static ComPtr<IStorage> OpenDataFile(const char* name) {
        const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
        const std::string path = std::string(source ? source : ".") + "/tests/interop/data/" + name;
        // Wine maps the root of the Unix file system to Z: by default. With /src as the source
        // directory, linux-look.ole becomes Z:\src\tests\interop\data\linux-look.ole.
        std::wstring windowsPath = L"Z:";
        for (const char c : path) windowsPath.push_back(c == '/' ? L'\\' : wchar_t(c));
        ComPtr<IStorage> storage;
        StgOpenStorage(windowsPath.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, storage.Put());
        return storage;
    }

    Module module;
};

TEST_F(Persistence, ANewControlSavesTheBytesOfEveryPlatform) {
    const ComPtr<IPersistStreamInit> persist = Create<IPersistStreamInit>();
    ASSERT_TRUE(persist);
    CLSID classId{};
    ASSERT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_Spectrel2));
    ASSERT_EQ(persist->InitNew(), S_OK);
    const ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(BytesOf(*stream.Get()), kNewControlSet);
    ULARGE_INTEGER size{};
    // For a new control the maximum is the exact length saved, not a rounded estimate.
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, kNewControlSet.size());
}

TEST_F(Persistence, TheDirtyFlagFollowsNewSetsSavesAndLoads) {
    const ComPtr<IPersistStreamInit> persist = Create<IPersistStreamInit>();
    ASSERT_EQ(persist->InitNew(), S_OK);
    // A fresh set has never been saved, so it counts as dirty from the start.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // FALSE asks for a copy without clearing the flag; only the save with TRUE below makes the
    // control clean.
    ASSERT_EQ(persist->Save(NewStream().Get(), FALSE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(NewStream().Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Makes the control dirty again, so that the S_FALSE after loading is the load's doing.
    ASSERT_EQ(persist->InitNew(), S_OK);
    ASSERT_EQ(persist->Load(StreamOf(kNewControlSet).Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    // Setting a property does not raise the flag: it follows whole sets being made, saved and
    // loaded.
    persist.As<ISpectrel2>()->put_BackColor(0x00FFFFFF);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Cut off after GridVisible: what came before is applied, the flag stays.
    ASSERT_EQ(persist->InitNew(), S_OK);
    SetBytes cut(kNewControlSet.begin(), kNewControlSet.begin() + spectrel2::testing::kGridVisibleEnd);
    // Marks the low byte of BackColor, which is stored lowest byte first. Reading back 0x00000011
    // below proves that this part was applied although the load failed.
    cut[14] = 0x11;
    EXPECT_TRUE(FAILED(persist->Load(StreamOf(cut).Get())));
    // InitNew had raised the flag, and a failed load must not clear it.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    OLE_COLOR back = 0;
    persist.As<ISpectrel2>()->get_BackColor(&back);
    EXPECT_EQ(back, 0x00000011u);
}

TEST_F(Persistence, ForeignObjectsAndLaterVersionsAreRefused) {
    const ComPtr<IPersistStreamInit> persist = Create<IPersistStreamInit>();
    SetBytes later = kNewControlSet;
    later[0] = 0x10;  // 0x710
    EXPECT_EQ(persist->Load(StreamOf(later).Get()), E_FAIL);
    SetBytes foreign = kNewControlSet;
    // One flipped bit turns the font's class identifier into that of another class, which the
    // control must not accept.
    foreign[spectrel2::testing::kFontClassAt] ^= 1;
    EXPECT_TRUE(FAILED(persist->Load(StreamOf(foreign).Get())));
}

TEST_F(Persistence, StoragesHoldTheSetInContentsReplacedOnEverySave) {
    const ComPtr<IPersistStorage> persist = Create<IPersistStorage>();
    ASSERT_TRUE(persist);
    const ComPtr<IStorage> storage = NewStorage();
    ASSERT_EQ(persist->InitNew(storage.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(storage.Get(), TRUE), S_OK);
    // After a save the object may not write to its storage until this call. Null means that it
    // keeps the storage it already has.
    ASSERT_EQ(persist->SaveCompleted(nullptr), S_OK);
    // Changed between the two saves, so the value loaded later tells which of them the storage
    // holds.
    persist.As<ISpectrel2>()->put_VisType(vtFFTGlass);
    ASSERT_EQ(persist->Save(storage.Get(), TRUE), S_OK);
    // Makes the control let go of the storage before the test looks into it.
    EXPECT_EQ(persist->HandsOffStorage(), S_OK);

    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, elements.Put()), S_OK);
    STATSTG element{};
    ULONG count = 0, fetched = 0;
    while (elements->Next(1, &element, &fetched) == S_OK) {
        EXPECT_EQ(std::wstring(element.pwcsName), L"Contents");
        // The enumerator allocates each name and leaves it to the caller to free.
        CoTaskMemFree(element.pwcsName);
        ++count;
    }
    // Two saves but one element: the second replaced the stream and left no temporary one beside
    // it.
    EXPECT_EQ(count, 1u);

    // A second control has only the storage to learn from, so the glass type must come from the
    // later save.
    const ComPtr<IPersistStorage> copy = Create<IPersistStorage>();
    ASSERT_EQ(copy->Load(storage.Get()), S_OK);
    VisTypeConstants type{};
    copy.As<ISpectrel2>()->get_VisType(&type);
    EXPECT_EQ(type, vtFFTGlass);
    EXPECT_EQ(copy->Load(NewStorage().Get()), STG_E_FILENOTFOUND) << "a storage without Contents";
}

TEST_F(Persistence, ThePropertyPagesAreTheStockColourThenFontPage) {
    const ComPtr<ISpecifyPropertyPages> pages = Create<ISpecifyPropertyPages>();
    ASSERT_TRUE(pages);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(list.cElems, 2u);
    constexpr CLSID kColour = {0x7ebdaae1, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};
    constexpr CLSID kFont = {0x7ebdaae0, 0x8120, 0x11cf, {0x89, 0x9f, 0x00, 0xaa, 0x00, 0x68, 0x8b, 0x10}};
    EXPECT_TRUE(IsEqualCLSID(list.pElems[0], kColour));
    EXPECT_TRUE(IsEqualCLSID(list.pElems[1], kFont));
    // GetPages allocates the array and the caller owns it.
    CoTaskMemFree(list.pElems);
}

// The look the Linux library saved (tests/interop) loads into the component
// with every property equal.
TEST_F(Persistence, ALookSavedOnLinuxLoadsUnchanged) {
    const ComPtr<IStorage> storage = OpenDataFile("linux-look.ole");
    ASSERT_TRUE(storage);
    const ComPtr<IPersistStorage> persist = Create<IPersistStorage>();
    ASSERT_EQ(persist->Load(storage.Get()), S_OK);
    const ComPtr<IDispatch> control = persist.As<IDispatch>();
    // The wide value keeps 0x80000010 positive, as 2147483664, because the literal is unsigned.
    // ScaleXVisible is expected as VARIANT_TRUE, which is -1, while ScaleYVisible is a plain 1, so
    // the two are not interchangeable.
    const struct {
        const wchar_t* name;
        LONGLONG value;
    } look[] = {
        {L"BackColor", 0x00102030},  {L"GridColor", 0x80000010},     {L"ScaleColor", 0x00ABCDEF},
        {L"TextColor", 0x00010203},  {L"LineColorLeft", 0x00FF0000}, {L"LineColorRight", 0x000000FF},
        {L"BorderColor", 0x00808080}, {L"VisType", vtFFTFire},       {L"GridVisible", 0},
        {L"ScaleXVisible", -1},      {L"ScaleYVisible", 1},          {L"BorderStyle", bRaised},
        {L"WindowArraySize", 4096},  {L"GridYMin", -20},             {L"GridYMax", 80},
        {L"WindowFFTType", fftWindowHanning},
    };
    for (const auto& property : look) EXPECT_EQ(GetProperty(*control.Get(), property.name), property.value) << property.name;
}

// The same look set through the component and saved by it gives the bytes of
// the set Linux loads (tests/interop/data/windows-look.ole), but for the
// extent and the font's data (below).
TEST_F(Persistence, TheLookSavedByTheComponentIsTheOneLinuxLoads) {
    const ComPtr<ISpectrel2> control = Create<ISpectrel2>();
    control->put_BackColor(0x00102030);
    control->put_GridColor(0x80000010);
    control->put_ScaleColor(0x00ABCDEF);
    control->put_TextColor(0x00010203);
    control->put_LineColorLeft(0x00FF0000);
    control->put_LineColorRight(0x000000FF);
    control->put_BorderColor(0x00808080);
    control->put_VisType(vtFFTFire);
    control->put_GridVisible(VARIANT_FALSE);
    // ScaleYVisible is not set here, so the saved bytes rely on the value a new control starts
    // with.
    control->put_ScaleXVisible(VARIANT_TRUE);
    control->put_BorderStyle(bRaised);
    control->put_WindowArraySize(4096);
    control->put_GridYMin(-20);
    control->put_GridYMax(80);
    control->put_WindowFFTType(fftWindowHanning);
    FONTDESC font{};
    font.cbSizeofstruct = sizeof font;
    font.lpstrName = const_cast<LPOLESTR>(L"DejaVu Sans");
    // A currency value counts ten-thousandths, so 120000 is 12 points.
    font.cySize.int64 = 120000;
    font.sWeight = 700;
    font.fItalic = TRUE;
    font.fStrikethrough = TRUE;
    ComPtr<IFontDisp> standard;
    ASSERT_EQ(OleCreateFontIndirect(&font, IID_IFontDisp, standard.PutVoid()), S_OK);
    ASSERT_EQ(control->putref_ScaleFont(standard.Get()), S_OK);

    const ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(control.As<IPersistStreamInit>()->Save(stream.Get(), TRUE), S_OK);
    const ComPtr<IStorage> storage = OpenDataFile("windows-look.ole");
    ASSERT_TRUE(storage);
    ComPtr<IStream> contents;
    ASSERT_EQ(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.Put()), S_OK);
    SetBytes expected = BytesOf(*contents.Get());
    // The component has no extent of its own to set yet: it saves 5080 x 5080.
    const SetBytes newExtent(kNewControlSet.begin() + 4, kNewControlSet.begin() + 12);
    // The extent fills bytes 4 to 11, right after the four of the version. Overwriting it in the
    // expected set lets the comparison from byte 0 run straight through.
    std::copy(newExtent.begin(), newExtent.end(), expected.begin() + 4);
    // This build realises fonts with the built-in faces, and the scale font's
    // getter describes the font realised: the font's own data names a
    // built-in face until the component realises the platform's fonts. All
    // around it, up to the font's class identifier and from the record after
    // it on, the bytes are the same.
    const SetBytes saved = BytesOf(*stream.Get());
    // A class identifier takes 16 bytes, so the font's own data begins right behind it.
    constexpr size_t kFontDataAt = spectrel2::testing::kFontClassAt + 16;
    constexpr size_t kAfterFont = 4 * 6;  // the four value records after it
    // Keeps the iterators below in range, and the compared head and tail from overlapping.
    ASSERT_GT(saved.size(), kFontDataAt + kAfterFont);
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + kFontDataAt, expected.begin()));
    // Counted back from each end because the font data may differ in length, for instance through
    // a longer face name, which shifts everything after it. The last 24 bytes still line up.
    EXPECT_TRUE(std::equal(saved.end() - kAfterFont, saved.end(), expected.end() - kAfterFont));
}

}  // namespace
}  // namespace spectrel2::windows::test
