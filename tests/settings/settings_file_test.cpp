// Settings in OLE2 compound files: the set lies in the root stream "Contents";
// saving again replaces that stream and keeps every other one.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/compound_file.hpp"
#include "spectrel2/control.hpp"

namespace spectrel2 {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest() {
        gsf_init();
        folder_ = fs::temp_directory_path() / ("spectrel2-settings-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    ~SettingsFileTest() override { fs::remove_all(folder_); }
    std::string Path(const char* name) const { return (folder_ / name).string(); }

    // A compound file as another program leaves it: a stream, a storage with
    // a stream of its own, and an old "Contents".
    // `sectorBytes`: 512, or 4096 as newer writers use.
    void WriteDocument(const std::string& path, unsigned sectorBytes = 512) {
        constexpr unsigned kSmallSectorBytes = 64;
        GsfOutput* sink = gsf_output_stdio_new(path.c_str(), nullptr);
        GsfOutfile* ole = gsf_outfile_msole_new_full(sink, sectorBytes, kSmallSectorBytes);
        auto stream = [](GsfOutfile* parent, const char* name, std::string_view data) {
            GsfOutput* child = gsf_outfile_new_child(parent, name, FALSE);
            gsf_output_write(child, data.size(), reinterpret_cast<const guint8*>(data.data()));
            gsf_output_close(child);
            g_object_unref(child);
        };
        stream(ole, "Document", "the host's own data");
        GsfOutput* storage = gsf_outfile_new_child(ole, "Pictures", TRUE);
        stream(GSF_OUTFILE(storage), "First", "a picture");
        gsf_output_close(storage);
        g_object_unref(storage);
        stream(ole, "Contents", "an old set");
        gsf_output_close(GSF_OUTPUT(ole));  // closes the sink too
        g_object_unref(ole);
        g_object_unref(sink);
    }

    // Follows the names from the root down, so {"Pictures", "First"} reads the stream First in the
    // storage Pictures. If the file cannot be opened or a name is not found, the result is
    // "(missing)", which a comparison then shows.
    static std::string StreamText(const std::string& path, std::initializer_list<const char*> names) {
        GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
        GsfInfile* ole = input ? gsf_infile_msole_new(input, nullptr) : nullptr;
        std::string text = "(missing)";
        // The extra reference lets the loop release every node alike, the root included, while ole
        // itself is released at the end.
        GsfInput* node = ole ? GSF_INPUT(g_object_ref(ole)) : nullptr;
        for (const char* name : names) {
            GsfInput* child = node ? gsf_infile_child_by_name(GSF_INFILE(node), name) : nullptr;
            // The parent is released once the child has been fetched. After a failed lookup node
            // is null, and the remaining names are passed over.
            if (node) g_object_unref(node);
            node = child;
        }
        if (node) {
            text.assign(static_cast<size_t>(gsf_input_size(node)), '\0');
            gsf_input_read(node, text.size(), reinterpret_cast<guint8*>(text.data()));
            g_object_unref(node);
        }
        if (ole) g_object_unref(ole);
        if (input) g_object_unref(input);
        return text;
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Loads `bytes` as a file that can be read only once: a FIFO in the
    // test's folder, or a pipe by its /proc name (as a shell's `<(...)`).
    enum class Through { Fifo, Pipe };
    SettingsStatus LoadOnce(Control& control, const std::string& bytes, Through through) {
        auto feed = [bytes](int fd) {
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        };
        if (through == Through::Fifo) {
            const std::string fifo = Path("look.fifo");
            fs::remove(fifo);
            if (mkfifo(fifo.c_str(), 0600) != 0) return SettingsStatus::OutOfMemory;
            std::thread writer([&] { feed(open(fifo.c_str(), O_WRONLY | O_CLOEXEC)); });
            const SettingsStatus status = control.LoadSettingsFile(fifo);
            writer.join();
            return status;
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return SettingsStatus::OutOfMemory;
        std::thread writer(feed, ends[1]);
        const SettingsStatus status = control.LoadSettingsFile("/proc/self/fd/" + std::to_string(ends[0]));
        close(ends[0]);  // before the join: a writer left with bytes to write ends too
        writer.join();
        return status;
    }

private:
    fs::path folder_;
};

TEST_F(SettingsFileTest, SavingTwiceReplacesContentsAndKeepsTheOtherStreams) {
    const std::string path = Path("document.ole");
    WriteDocument(path);
    Control control;
    control.NewSettings();
    control.SetBackColor(0x00112233);
    // KeepDirty writes the file but leaves the control marked as changed; the second save omits
    // the argument and clears the mark. The two colours differ, so the final load shows which of
    // the saves is in the file.
    ASSERT_EQ(control.SaveSettingsFile(path, AfterSave::KeepDirty), SettingsStatus::Ok);
    EXPECT_TRUE(control.IsDirty());
    control.SetBackColor(0x00445566);
    ASSERT_EQ(control.SaveSettingsFile(path), SettingsStatus::Ok);
    EXPECT_FALSE(control.IsDirty());

    // Saving to memory gives the reference bytes: the stream must hold exactly this set, with
    // nothing left of the longer or shorter one it replaced.
    std::vector<uint8_t> expected;
    ASSERT_EQ(control.SaveSettings(expected), SettingsStatus::Ok);
    EXPECT_EQ(StreamText(path, {"Contents"}), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(StreamText(path, {"Document"}), "the host's own data");
    EXPECT_EQ(StreamText(path, {"Pictures", "First"}), "a picture");
    // The folder belongs to this test alone, so any other entry must come from saving.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename(), "document.ole") << "no temporary file stays behind";

    Control copy;
    ASSERT_EQ(copy.LoadSettingsFile(path), SettingsStatus::Ok);
    EXPECT_EQ(copy.BackColor(), 0x00445566u);
}

TEST_F(SettingsFileTest, SavingKeepsTheOtherStreamsWhateverTheSectorSize) {
    for (const unsigned sectorBytes : {512u, 4096u}) {
        SCOPED_TRACE(sectorBytes);
        const std::string path = Path("document.ole");
        WriteDocument(path, sectorBytes);
        Control control;
        control.SetBackColor(0x00112233);
        ASSERT_EQ(control.SaveSettingsFile(path), SettingsStatus::Ok);
        EXPECT_EQ(StreamText(path, {"Document"}), "the host's own data");
        EXPECT_EQ(StreamText(path, {"Pictures", "First"}), "a picture");
        Control copy;
        ASSERT_EQ(copy.LoadSettingsFile(path), SettingsStatus::Ok);
        EXPECT_EQ(copy.BackColor(), 0x00112233u);
    }
}

TEST_F(SettingsFileTest, LoadsCompoundFilesAndBareSets) {
    Control original;
    original.SetVisType(vtFFTGlass);
    std::vector<uint8_t> set;
    ASSERT_EQ(original.SaveSettings(set), SettingsStatus::Ok);
    {
        // The inner scope closes the file, so its bytes are written out before the load below
        // reads it.
        std::ofstream bare(Path("bare.set"), std::ios::binary);
        bare.write(reinterpret_cast<const char*>(set.data()), std::streamsize(set.size()));
    }
    // The target does not exist yet; here saving creates a new compound file instead of replacing
    // a stream.
    ASSERT_EQ(original.SaveSettingsFile(Path("new.ole")), SettingsStatus::Ok);
    for (const char* name : {"bare.set", "new.ole"}) {
        SCOPED_TRACE(name);
        // A new control for each file, so that the value cannot be left over from the one before.
        Control control;
        ASSERT_EQ(control.LoadSettingsFile(Path(name)), SettingsStatus::Ok);
        EXPECT_EQ(control.VisType(), vtFFTGlass);
    }
}

// Read once, from a FIFO or a pipe, each kind of file loads as it does from
// a regular file: the file is read to its end and its bytes decide.
TEST_F(SettingsFileTest, FilesThatCanBeReadOnlyOnceLoadAsRegularFilesDo) {
    Control original;
    original.SetVisType(vtFFTKryptonite);
    original.SetBackColor(0x00123456);
    std::vector<uint8_t> set;
    ASSERT_EQ(original.SaveSettings(set), SettingsStatus::Ok);
    ASSERT_EQ(original.SaveSettingsFile(Path("look.ole")), SettingsStatus::Ok);
    const std::string bare(set.begin(), set.end());
    const std::string compound = Slurp(Path("look.ole"));
    const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
    const std::string damaged =
        Slurp(std::string(source ? source : ".") + "/tests/fuzz/corpus/settings_file/cut-in-half.ole");
    ASSERT_FALSE(damaged.empty());
    const struct {
        const char* name;
        std::string bytes;
        SettingsStatus status;
    } cases[] = {
        {"compound file", compound, SettingsStatus::Ok},
        {"bare set", bare, SettingsStatus::Ok},
        {"damaged compound file", damaged, SettingsStatus::Unreadable},
        {"set cut short", bare.substr(0, 40), SettingsStatus::Unreadable},
        {"empty", "", SettingsStatus::Unreadable},
    };
    for (const auto& c : cases) {
        for (const Through through : {Through::Fifo, Through::Pipe}) {
            SCOPED_TRACE(std::string(c.name) + (through == Through::Fifo ? " through a FIFO" : " through a pipe"));
            Control control;
            EXPECT_EQ(LoadOnce(control, c.bytes, through), c.status);
            if (c.status == SettingsStatus::Ok) {
                EXPECT_EQ(control.VisType(), vtFFTKryptonite);
                EXPECT_EQ(control.BackColor(), 0x00123456u);
            }
        }
    }
}

// A file far larger than any settings file is refused, however it starts.
TEST_F(SettingsFileTest, AFileFarLargerThanAnySettingsFileIsUnreadable) {
    Control original;
    original.SetVisType(vtFFTGlass);
    std::vector<uint8_t> set;
    ASSERT_EQ(original.SaveSettings(set), SettingsStatus::Ok);
    const std::string path = Path("huge.set");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(set.data()), std::streamsize(set.size()));
    }
    constexpr uintmax_t kLargestSettingsFile = uintmax_t{64} << 20;
    fs::resize_file(path, kLargestSettingsFile);  // sparse: no disk taken
    Control atTheBound;
    EXPECT_EQ(atTheBound.LoadSettingsFile(path), SettingsStatus::Ok);
    EXPECT_EQ(atTheBound.VisType(), vtFFTGlass);
    fs::resize_file(path, kLargestSettingsFile + 1);
    Control beyond;
    EXPECT_EQ(beyond.LoadSettingsFile(path), SettingsStatus::Unreadable);
    EXPECT_NE(beyond.VisType(), vtFFTGlass) << "nothing applied";
}

TEST_F(SettingsFileTest, FailuresSayWhyAndLoseNothing) {
    Control control;
    EXPECT_EQ(control.LoadSettingsFile(Path("absent")), SettingsStatus::Unreadable);

    // A compound file without "Contents".
    const std::string path = Path("document.ole");
    WriteDocument(path);
    std::vector<std::byte> contents;
    // A name that does not occur and a name that belongs to a storage give the same result, since
    // neither is a stream.
    EXPECT_EQ(platform::ReadCompoundStream(path, "Absent", &contents), platform::CompoundResult::NoStream);
    EXPECT_EQ(platform::ReadCompoundStream(path, "Pictures", &contents), platform::CompoundResult::NoStream);
    // WriteDocument does put a "Contents" into the file, so the lookup succeeds and the load fails
    // on the bytes: Invalid, as opposed to Unreadable for the absent file.
    EXPECT_EQ(control.LoadSettingsFile(path), SettingsStatus::Invalid) << "an old set of the wrong shape";

    // A file that is no compound file is never overwritten.
    const std::string text = Path("notes.txt");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the save looks at it.
    std::ofstream(text) << "keep me";
    EXPECT_EQ(control.SaveSettingsFile(text), SettingsStatus::NotCompound);
    std::ifstream kept(text);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "keep me");

    // A missing file is created, but missing folders are not.
    EXPECT_EQ(control.SaveSettingsFile(Path("no/such/folder/x.ole")), SettingsStatus::Unwritable);
}

// Compound files damaged as a cut-off copy or a broken disk leaves them (the
// fuzzer's seeds): a load reports what it can and cannot read, a save into one
// is refused and leaves it byte for byte as it was, and the library reading
// them says nothing on the host's standard error. Loaded many times over,
// they leak nothing (LeakSanitizer in the sanitizer build).
TEST_F(SettingsFileTest, ADamagedCompoundFileIsReportedAndNeverRewritten) {
    const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
    const std::string seeds = std::string(source ? source : ".") + "/tests/fuzz/corpus/settings_file/";
    const struct {
        const char* name;
        SettingsStatus load;  // the set itself may still read whole
    } cases[] = {
        {"cut-in-half.ole", SettingsStatus::Unreadable},
        {"directory-chain-loops.ole", SettingsStatus::Unreadable},
        {"stream-chain-loops.ole", SettingsStatus::Ok},
        {"stream-chain-leaves-the-file.ole", SettingsStatus::Unreadable},
        // Its first entry is no root, and an entry names one past the directory's end.
        {"entries-naming-missing-ones.ole", SettingsStatus::Unreadable},
        // An empty name and one cut within a character: read, but not written back the same.
        {"names-that-do-not-write-back.ole", SettingsStatus::Ok},
    };
    constexpr int kLoads = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        fs::copy_file(seeds + c.name, path, fs::copy_options::overwrite_existing);
        std::ifstream original(path, std::ios::binary);
        const std::string before{std::istreambuf_iterator<char>(original), {}};
        ASSERT_FALSE(before.empty());

        const std::string messages = Path("stderr.txt");
        std::fflush(stderr);
        const int savedError = dup(STDERR_FILENO);
        const int capture = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(capture, STDERR_FILENO);
        std::vector<SettingsStatus> loads;
        for (int i = 0; i < kLoads; ++i) loads.push_back(Control().LoadSettingsFile(path));
        Control control;
        control.SetBackColor(0x00ABCDEF);
        const SettingsStatus saved = control.SaveSettingsFile(path);
        std::fflush(stderr);
        dup2(savedError, STDERR_FILENO);
        close(capture);
        close(savedError);

        EXPECT_EQ(std::ranges::count(loads, c.load), kLoads);
        EXPECT_EQ(saved, SettingsStatus::Unreadable);
        std::ifstream after(path, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == before) << "byte for byte as it was";
        EXPECT_EQ(fs::file_size(messages), 0u) << "the library kept quiet";
        fs::remove(messages);
    }
    for (const auto& entry : fs::directory_iterator(Path("")))
        EXPECT_TRUE(entry.path().extension() == ".ole") << "left behind: " << entry.path();
}

// The look that tests/interop saves under Wine as the Windows component saves
// it (data/windows-look.ole) loads here unchanged, and saves to the same
// bytes; our file of it (data/linux-look.ole) is what the Windows side loads.
// SPECTREL2_INTEROP_OUT=DIR writes our file into DIR instead of comparing.
TEST_F(SettingsFileTest, ALookSavedOnWindowsLoadsAndSavesUnchanged) {
    // Without the variable the data is looked up from the current directory, so the test must then
    // be started in the source root.
    const char* source = std::getenv("SPECTREL2_SOURCE_DIR");
    const std::string data = std::string(source ? source : ".") + "/tests/interop/data/";
    std::vector<std::byte> windowsSet;
    // The raw stream is read separately from the control and serves as the reference for the bytes
    // saved below.
    ASSERT_EQ(platform::ReadCompoundStream(data + "windows-look.ole", "Contents", &windowsSet),
              platform::CompoundResult::Ok);

    Control control;
    ASSERT_EQ(control.LoadSettingsFile(data + "windows-look.ole"), SettingsStatus::Ok);
    // Spot checks with readable values; the byte comparison below covers the rest of the set.
    EXPECT_EQ(control.ExtentWidth(), 7620);
    EXPECT_EQ(control.VisType(), vtFFTFire);
    EXPECT_EQ(control.WindowFFTType(), fftWindowHanning);
    EXPECT_EQ(control.ScaleFont(), (ScaleFontInfo{"DejaVu Sans", 120000, 700, 0, true, false, true}));
    std::vector<uint8_t> saved;
    ASSERT_EQ(control.SaveSettings(saved), SettingsStatus::Ok);
    // The sizes are compared first, so that a difference in length is reported with both numbers.
    // as_bytes is needed because the control saves uint8_t and the stream is read as std::byte.
    EXPECT_EQ(std::as_bytes(std::span(saved)).size(), windowsSet.size());
    EXPECT_TRUE(std::ranges::equal(std::as_bytes(std::span(saved)), windowsSet)) << "every property loaded equal";

    const char* out = std::getenv("SPECTREL2_INTEROP_OUT");
    const std::string ours = out ? std::string(out) + "/linux-look.ole" : Path("linux-look.ole");
    ASSERT_EQ(control.SaveSettingsFile(ours), SettingsStatus::Ok);
    // The file has been written by now; skipping ends the test here and reports it as skipped, not
    // as a comparison that passed.
    if (out) GTEST_SKIP() << "wrote " << ours;
    std::vector<std::byte> oursSet, committed;
    ASSERT_EQ(platform::ReadCompoundStream(ours, "Contents", &oursSet), platform::CompoundResult::Ok);
    ASSERT_EQ(platform::ReadCompoundStream(data + "linux-look.ole", "Contents", &committed), platform::CompoundResult::Ok);
    // Only the "Contents" streams are compared, so the surrounding containers may differ in
    // layout.
    EXPECT_EQ(oursSet, committed);
}

}  // namespace
}  // namespace spectrel2
