// Our font record against the platform's standard font object: for installed
// fonts at whole-pixel sizes, both write the same bytes, and each reads what
// the other wrote. A set moves between the platforms unchanged only so.

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "automation/byte_stream.hpp"
#include "automation/standard_font.hpp"
#include "platform_streams.hpp"

namespace spectrel2::automation {
namespace {

class StandardFontPlatformTest : public ::testing::Test {
protected:
    StandardFontPlatformTest() { CoInitialize(nullptr); }
    ~StandardFontPlatformTest() override { CoUninitialize(); }
};

// Installed fonts (the system's, which Wine finds through fontconfig) at sizes
// that are whole pixels at 96 pixels per inch: 9, 12 and 16 pixels. A font the
// platform has to replace reports its replacement once loaded.
const platform::FontObjectDescription kFonts[] = {
    {"DejaVu Sans", 67500, 400, 0, false, false, false},
    {"DejaVu Sans Mono", 90000, 700, 0, false, false, false},
    {"DejaVu Sans", 90000, 700, 0, true, false, false},
    {"DejaVu Sans", 120000, 400, 0, false, true, false},
    {"DejaVu Sans Mono", 67500, 400, 0, false, false, true},
    {"DejaVu Serif", 120000, 700, 0, true, true, true},
};

Released<IFont> PlatformFont(const platform::FontObjectDescription& d) {
    Released<IFont> font;
    EXPECT_EQ(CreatePlatformFont(d, IID_IFont, reinterpret_cast<void**>(&font)), S_OK);
    return font;
}

TEST_F(StandardFontPlatformTest, BothWriteTheSameBytes) {
    for (const auto& d : kFonts) {
        SCOPED_TRACE(d.face + " " + std::to_string(d.size));
        Released<IFont> font = PlatformFont(d);
        ASSERT_TRUE(font.p);
        Released<IPersistStream> persist;
        ASSERT_EQ(font->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
        CLSID classId{};
        ASSERT_EQ(persist->GetClassID(&classId), S_OK);
        EXPECT_EQ(0, std::memcmp(&classId, kStandardFontClass.data(), sizeof classId));

        Released<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        ASSERT_EQ(persist->Save(stream.p, TRUE), S_OK);
        MemorySink ours;
        ASSERT_EQ(WriteStandardFont(ours, d), platform::kOk);
        EXPECT_EQ(StreamBytes(stream.p), ours.Bytes());
        ULARGE_INTEGER size{};
        ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
        EXPECT_EQ(size.QuadPart, *StandardFontSize(d));
    }
}

TEST_F(StandardFontPlatformTest, EachReadsWhatTheOtherWrote) {
    for (const auto& d : kFonts) {
        SCOPED_TRACE(d.face + " " + std::to_string(d.size));
        // The platform's bytes through our reader.
        Released<IFont> font = PlatformFont(d);
        Released<IPersistStream> persist;
        ASSERT_EQ(font->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
        Released<IStream> theirs;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &theirs), S_OK);
        ASSERT_EQ(persist->Save(theirs.p, TRUE), S_OK);
        const LARGE_INTEGER start{};
        theirs->Seek(start, STREAM_SEEK_SET, nullptr);
        PlatformSource source(theirs.p);
        platform::FontObjectDescription read;
        ASSERT_EQ(ReadStandardFont(source, &read), platform::kOk);
        EXPECT_EQ(read, d);

        // Our bytes into a new platform font object.
        Released<IStream> ours;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &ours), S_OK);
        PlatformSink sink(ours.p);
        ASSERT_EQ(WriteStandardFont(sink, d), platform::kOk);
        ours->Seek(start, STREAM_SEEK_SET, nullptr);
        Released<IPersistStream> loaded;
        ASSERT_EQ(CoCreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream,
                                   reinterpret_cast<void**>(&loaded)),
                  S_OK);
        ASSERT_EQ(loaded->Load(ours.p), S_OK);
        Released<IFont> loadedFont;
        ASSERT_EQ(loaded->QueryInterface(IID_IFont, reinterpret_cast<void**>(&loadedFont)), S_OK);
        EXPECT_EQ(DescriptionOf(loadedFont.p), d);
    }
}

}  // namespace
}  // namespace spectrel2::automation
