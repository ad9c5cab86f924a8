// The saved property set of a whole control: the bytes of a new control, the
// dirty-flag rules, and loading through the setters with their side effects.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/persistence.hpp"
#include "control_fixture.hpp"
#include "spectrel2/control.hpp"
#include "tests/support/saved_sets.hpp"

namespace spectrel2::testing {
namespace {

using Bytes = SetBytes;

// The set of a new control with one stretch of bytes replaced.
Bytes Patched(size_t at, const Bytes& with, size_t replacing) {
    // The two lengths need not match: the bytes behind the patch move up or down when `with` is
    // shorter or longer than the stretch it replaces. Erasing first keeps `at` the right place for
    // the insertion, and at + replacing must not pass the end of the set.
    Bytes set = kNewControlSet;
    set.erase(set.begin() + std::ptrdiff_t(at), set.begin() + std::ptrdiff_t(at + replacing));
    set.insert(set.begin() + std::ptrdiff_t(at), with.begin(), with.end());
    return set;
}

// A failed save is reported but the bytes are still returned, since a fatal ASSERT cannot be used
// in a function that returns a value. The default mode clears the dirty flag, so a test that looks
// at the flag has to choose the mode with care.
Bytes Saved(Control& control, AfterSave after = AfterSave::ClearDirty) {
    Bytes bytes;
    EXPECT_EQ(control.SaveSettings(bytes, after), SettingsStatus::Ok);
    return bytes;
}

// A control whose every saved property differs from its default.
void ChangeEverything(Control& control) {
    control.SetBackColor(0x00102030);
    // The high bit marks a system colour, here index 16, so the round trip covers that form as
    // well as plain colours.
    control.SetGridColor(0x80000010);
    control.SetScaleColor(0x00ABCDEF);
    control.SetTextColor(0x00010203);
    control.SetLineColorLeft(0x00FF0000);
    control.SetLineColorRight(0x000000FF);
    control.SetBorderColor(0x00808080);
    control.SetVisType(vtFFTFire);
    control.SetGridVisible(false);
    control.SetScaleXVisible(true);
    control.SetBorderStyle(bRaised);
    control.SetScaleFont({"DejaVu Sans", 90000, 700, 0, true, false, true});
    // A power of four within the setter's range, so it is stored as given; 4000 would be read back
    // as 4096.
    control.SetWindowArraySize(4096);
    control.SetGridYMin(-20);
    control.SetGridYMax(80);
    control.SetWindowFFTType(fftWindowHanning);
}

TEST(Settings, ANewControlSavesTheFixedBytesAroundItsFont) {
    Control control;
    control.NewSettings();
    EXPECT_EQ(Saved(control), kNewControlSet);
    EXPECT_EQ(control.SettingsSize(), kNewControlSet.size());
    // The 120 bytes are 4 of version, 8 of extent, 42 for seven colours, 6 for VisType, 12 for
    // three booleans, 6 for BorderStyle, 18 in front of the font's own data and 24 for the last
    // four numbers. A record is a two-byte prefix followed by its value, which is where offsets
    // such as 12 + 2 come from.
    EXPECT_EQ(kNewControlSet.size(), 120 + kNewControlFont.size());
}

TEST(Settings, ASavedSetLoadsIntoANewControlWithEveryValueEqual) {
    Control original;
    original.NewSettings();
    ChangeEverything(original);
    const Bytes saved = Saved(original);
    EXPECT_EQ(original.SettingsSize(), saved.size());

    Control copy;
    ASSERT_EQ(copy.LoadSettings(saved), SettingsStatus::Ok);
    EXPECT_EQ(copy.BackColor(), 0x00102030u);
    EXPECT_EQ(copy.GridColor(), 0x80000010u);
    EXPECT_EQ(copy.ScaleColor(), 0x00ABCDEFu);
    EXPECT_EQ(copy.TextColor(), 0x00010203u);
    EXPECT_EQ(copy.LineColorLeft(), 0x00FF0000u);
    EXPECT_EQ(copy.LineColorRight(), 0x000000FFu);
    EXPECT_EQ(copy.BorderColor(), 0x00808080u);
    EXPECT_EQ(copy.VisType(), vtFFTFire);
    EXPECT_FALSE(copy.GridVisible());
    EXPECT_TRUE(copy.ScaleXVisible());
    EXPECT_EQ(copy.BorderStyle(), bRaised);
    EXPECT_EQ(copy.WindowArraySize(), 4096);
    EXPECT_EQ(copy.GridYMin(), -20);
    EXPECT_EQ(copy.GridYMax(), 80);
    EXPECT_EQ(copy.WindowFFTType(), fftWindowHanning);
    // The font and the extent are not read back above; comparing the bytes of a second save covers
    // them too.
    EXPECT_EQ(Saved(copy), saved) << "the same properties save to the same bytes";
}

TEST(Settings, TheDirtyFlagFollowsNewSetsSavesAndLoadsOnly) {
    Control control;
    control.NewSettings();
    EXPECT_TRUE(control.IsDirty());
    Saved(control, AfterSave::KeepDirty);
    EXPECT_TRUE(control.IsDirty());
    Saved(control, AfterSave::ClearDirty);
    EXPECT_FALSE(control.IsDirty());

    // Marks the control changed again, so that the cleared flag below can only come from the load.
    control.NewSettings();
    ASSERT_EQ(control.LoadSettings(kNewControlSet), SettingsStatus::Ok);
    EXPECT_FALSE(control.IsDirty());
    control.SetBackColor(0x00FFFFFF);
    EXPECT_FALSE(control.IsDirty()) << "setters do not mark the control changed";

    control.NewSettings();
    // 30 bytes hold the 12 of version and extent and three colour records of 6, so this load fails
    // after it has already begun to read properties.
    EXPECT_NE(control.LoadSettings(Bytes(kNewControlSet.begin(), kNewControlSet.begin() + 30)), SettingsStatus::Ok);
    EXPECT_TRUE(control.IsDirty()) << "a failed load keeps the flag";
}

TEST(Settings, EdgeCasesOfTheSet) {
    const struct {
        const char* name;
        Bytes set;
        SettingsStatus status;
        int32_t windowArraySize;
        bool fontKept;
    } cases[] = {
        {"version 0x600 reads like 0x700", Patched(0, {0x00, 0x06, 0x00, 0x00}, 4), SettingsStatus::Ok, 256, false},
        {"version 0x710 is refused", Patched(0, {0x10, 0x07, 0x00, 0x00}, 4), SettingsStatus::Invalid, 64, true},
        {"version 0xFFFFFFFF compares unsigned", Patched(0, {0xff, 0xff, 0xff, 0xff}, 4), SettingsStatus::Invalid, 64, true},
        {"a stream ending within the version", Bytes{0x00, 0x07}, SettingsStatus::Unreadable, 64, true},
        {"16 zero bytes for the font", Patched(kFontClassAt, Bytes(16, 0), 16 + kNewControlFont.size()),
         SettingsStatus::Ok, 256, true},
    };
    // Each case starts from a control with size 64 and a font of its own, both unlike those in the
    // set. A refused set leaves the 64 in place; an accepted one gives 256 and replaces the font,
    // unless zero bytes stand in the font's place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes set = c.set;
        // WindowArraySize 256 instead of 1024, so that applying it shows.
        const size_t sizeAt = set.size() - 24 + 2;
        // WindowArraySize opens the last 24 bytes, so its value is found from the end and the
        // offset stays right when the font record is shorter. For the two-byte set the unsigned
        // subtraction wraps to a huge offset, and this condition then leaves the set alone.
        if (c.set.size() > sizeAt) set[sizeAt] = 0x00, set[sizeAt + 1] = 0x01;
        Control control;
        control.SetWindowArraySize(64);
        control.SetScaleFont({"DejaVu Sans Mono", 120000});
        const ScaleFontInfo fontBefore = control.ScaleFont();
        EXPECT_EQ(control.LoadSettings(set), c.status);
        EXPECT_EQ(control.WindowArraySize(), c.windowArraySize);
        EXPECT_EQ(control.ScaleFont() == fontBefore, c.fontKept);
    }
}

TEST(Settings, WindowArraySizeIsSettledByItsSetter) {
    Bytes set = kNewControlSet;
    const size_t sizeAt = set.size() - 24 + 2;
    set[sizeAt] = 0xe8, set[sizeAt + 1] = 0x03;  // 1000
    Control control;
    // 64 is neither the stored 1000 nor the expected result, so the 1024 must come from the load:
    // sizes from 512 to 2047 settle there.
    control.SetWindowArraySize(64);
    ASSERT_EQ(control.LoadSettings(set), SettingsStatus::Ok);
    EXPECT_EQ(control.WindowArraySize(), 1024);
}

TEST(Settings, ASetCutOffAfterGridVisibleKeepsWhatWasApplied) {
    Bytes set(kNewControlSet.begin(), kNewControlSet.begin() + kGridVisibleEnd);
    // Values are stored lowest byte first; 12 bytes of version and extent and 2 of prefix put this
    // one at offset 14.
    set[14] = 0x11;  // BackColor
    set[62] = 0x00;  // GridVisible false
    Control control;
    control.NewSettings();
    // False is not the default, so it would show if the failed load reset the properties it did
    // not reach.
    control.SetScaleXVisible(false);
    // Values are applied as they are read and are not rolled back, so a failure leaves a mix of
    // loaded and earlier values.
    EXPECT_EQ(control.LoadSettings(set), SettingsStatus::Unreadable);
    EXPECT_EQ(control.BackColor(), 0x00000011u);
    EXPECT_FALSE(control.GridVisible());
    EXPECT_FALSE(control.ScaleXVisible()) << "not reached";
    EXPECT_TRUE(control.IsDirty());
}

TEST(Settings, TheFormatIsNotPartOfTheSet) {
    Control control;
    // Both values differ from the defaults of 44100 and STEREO, so a load that reset the format
    // would show.
    control.SetFormat(48000, MONO);
    ASSERT_EQ(control.LoadSettings(kNewControlSet), SettingsStatus::Ok);
    EXPECT_EQ(control.ArrayFrequency(), 48000);
    EXPECT_EQ(control.ArrayChannels(), MONO);
}

TEST(Settings, AForeignClassStopsTheLoadAtTheFontRecord) {
    Bytes set = kNewControlSet;
    // One flipped bit is enough to name another class. The result is Invalid rather than
    // Unreadable: the bytes are all there but are not accepted.
    set[kFontClassAt] ^= 0x01;
    set[12 + 2] = 0x44;  // BackColor, before the font
    Control control;
    // The set carries the default of 100, so 50 survives only if the load stops before this
    // record.
    control.SetGridYMax(50);
    EXPECT_EQ(control.LoadSettings(set), SettingsStatus::Invalid);
    EXPECT_EQ(control.BackColor(), 0x00000044u);
    EXPECT_EQ(control.GridYMax(), 50) << "nothing after the foreign object is read as records";
}

TEST(Settings, EveryTruncationFailsAndKeepsTheFlag) {
    for (size_t cut = 0; cut < kNewControlSet.size(); ++cut) {
        // Each length gets a new control, because a failed load can leave behind the values it had
        // already applied. The first round, with a cut of 0, loads an empty set.
        Control control;
        control.NewSettings();
        ASSERT_EQ(control.LoadSettings(Bytes(kNewControlSet.begin(), kNewControlSet.begin() + std::ptrdiff_t(cut))),
                  SettingsStatus::Unreadable)
            << cut;
        ASSERT_TRUE(control.IsDirty());
    }
}

TEST(Settings, StreamsCarryExactlyTheSet) {
    Control original;
    ChangeEverything(original);
    std::stringstream stream;
    ASSERT_EQ(original.SaveSettings(stream), SettingsStatus::Ok);
    // The load has to stop at the last byte of the set; a reader that took the stream to its end
    // would swallow this word.
    stream << "after";
    Control copy;
    ASSERT_EQ(copy.LoadSettings(stream), SettingsStatus::Ok);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "after");
    EXPECT_EQ(Saved(copy), Saved(original));

    // 100 bytes are fewer than the 120 a set takes even without font data, so the stream ends
    // inside the set.
    std::istringstream cut(std::string(kNewControlSet.begin(), kNewControlSet.begin() + 100));
    EXPECT_EQ(copy.LoadSettings(cut), SettingsStatus::Unreadable);
}

TEST(Settings, AnActiveControlSurvivesAnyExtent) {
    // Zero, the largest and smallest signed values, -1, and 40000 inches, which at 96 pixels an
    // inch come to 3840000 pixels a side.
    for (const uint32_t extent : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 2540u * 40000}) {
        SCOPED_TRACE(extent);
        Control control;
        ASSERT_TRUE(control.ActivateHeadless(64, 64, TickSource::Host));
        Bytes set = kNewControlSet;
        // Width is at offset 4 and height at 8, lowest byte first: 0x7FFFFFFF is written as FF FF
        // FF 7F. The multiplication binds tighter than the shift, so byte i is shifted by 8 * i
        // bits.
        for (int i = 0; i < 4; ++i) set[4 + i] = set[8 + i] = uint8_t(extent >> 8 * i);
        EXPECT_EQ(control.LoadSettings(set), SettingsStatus::Ok);
        EXPECT_EQ(uint32_t(control.ExtentWidth()), extent);
        // Nothing is expected of the picture; the test passes if an active control with such an
        // extent gets through a tick.
        control.Tick();
    }
}

// Through the control object: each value goes through its setter.
TEST_F(ControlTest, LoadingAppliesEachValueThroughItsSetter) {
    Activate();
    // Counting from here keeps out any frames drawn by the activation. The set holds 17 properties
    // and WindowFFTType draws nothing, which leaves 17 - 1 = 16 frames.
    const int32_t before = FramesDrawn();
    PersistedSpectrel2 persisted(*control);
    automation::FontFormPersistence fonts;
    Bytes set = kNewControlSet;
    set[54 + 2] = 0x00;  // VisType 0: from vtFFTNormal to the oscilloscope resets the buffers
    automation::MemorySource source(std::as_bytes(std::span(set)));
    ASSERT_EQ(automation::LoadSet(persisted, {SavedDispatchIds(), fonts}, source), platform::kOk);
    // Every setter but WindowFFTType's redraws.
    EXPECT_EQ(FramesDrawn() - before, 16);
    EXPECT_EQ(control->Properties().VisType, vtAnalog);
    EXPECT_EQ(control->Buffers().Size(), 1024);
    EXPECT_TRUE(control->ScaleFontHandle()) << "the loaded font object realised the scale font";
}

}  // namespace
}  // namespace spectrel2::testing
