// Our font record against the platform's standard font object: for installed
// fonts at whole-pixel sizes, both write the same bytes, and each reads what
// the other wrote. A set moves between the platforms unchanged only so.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "automation/standard_font.hpp"
#include "component/windows/com_support.hpp"
#include "component/windows/saved_streams.hpp"
#include "platform/windows/font_bridge.hpp"
#include "stream_bytes.hpp"

namespace spectrel2::windows {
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

ComPtr<IPersistStream> PlatformFont(const platform::FontObjectDescription& d) {
    ComPtr<IFontDisp> font;
    EXPECT_EQ(CreateStandardFont(d, font.Put()), S_OK);
    return font.As<IPersistStream>();
}

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    return stream;
}

TEST_F(StandardFontPlatformTest, BothWriteTheSameBytes) {
    for (const auto& d : kFonts) {
        SCOPED_TRACE(d.face + " " + std::to_string(d.size));
        const ComPtr<IPersistStream> persist = PlatformFont(d);
        ASSERT_TRUE(persist);
        CLSID classId{};
        ASSERT_EQ(persist->GetClassID(&classId), S_OK);
        EXPECT_EQ(0, std::memcmp(&classId, automation::kStandardFontClass.data(), sizeof classId));

        const ComPtr<IStream> stream = NewStream();
        ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
        automation::MemorySink ours;
        ASSERT_EQ(automation::WriteStandardFont(ours, d), platform::kOk);
        EXPECT_EQ(StreamBytes(*stream.Get()), ours.Bytes());
        ULARGE_INTEGER size{};
        ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
        EXPECT_EQ(size.QuadPart, *automation::StandardFontSize(d));
    }
}

TEST_F(StandardFontPlatformTest, EachReadsWhatTheOtherWrote) {
    for (const auto& d : kFonts) {
        SCOPED_TRACE(d.face + " " + std::to_string(d.size));
        // The platform's bytes through our reader.
        const ComPtr<IStream> theirs = NewStream();
        ASSERT_EQ(PlatformFont(d)->Save(theirs.Get(), TRUE), S_OK);
        Rewind(*theirs.Get());
        StreamSource source(*theirs.Get());
        platform::FontObjectDescription read;
        ASSERT_EQ(automation::ReadStandardFont(source, &read), platform::kOk);
        EXPECT_EQ(read, d);

        // Our bytes into a new platform font object.
        const ComPtr<IStream> ours = NewStream();
        StreamSink sink(*ours.Get());
        ASSERT_EQ(automation::WriteStandardFont(sink, d), platform::kOk);
        Rewind(*ours.Get());
        StandardFontRecords records(ours.Get());
        automation::ObjectRef loaded;
        ASSERT_EQ(records.LoadStandardFont(source, &loaded), S_OK);
        EXPECT_EQ(loaded->Description(), d);
    }
}

}  // namespace
}  // namespace spectrel2::windows
