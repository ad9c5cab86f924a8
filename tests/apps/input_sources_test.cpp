// The render command's inputs as users give them (files, FIFOs, pipes,
// process substitution, standard input), damaged headers, long compressed
// files under a memory limit, threads the system refuses, and signals that
// arrive while the command waits for its input.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "apps/spectrel2/pcm_layout.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The compiler defines these macros in sanitizer builds. The tests that cap the address space skip
// themselves on this flag.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A file that is missing or cannot be opened reads as an empty string, so checks on the content
// fail instead of throwing.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stream is a temporary, closed at the end of the statement, so the file is complete on disk
// when a command is started on it.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder that does not exist counts as 0 instead of throwing. Callers rely on that when they
// poll before the command has made its folder, and when no frame is expected at all.
std::size_t FilesIn(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

bool IsCompletePng(const std::string& bytes) {
    // The closing chunk begins with zero bytes, so the length must be given; without it the string
    // would end before its first character.
    static const std::string kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // The size test comes first because the later substr would start before the string if it had
    // fewer than 12 bytes.
    return bytes.size() > 20 && bytes.rfind("\x89PNG", 0) == 0 && bytes.substr(bytes.size() - 12) == kEnd;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A FLAC stream made bit by bit: every block holds one constant value per
// channel (the format's smallest kind of block, a few bytes each), so hours
// of audio take kilobytes and every sample's value is known.
class ConstantFlac {
public:
    // Block lengths are written into 16-bit fields, so `blockFrames` may be at most 65535. The
    // frame header knows only one or two channels.
    ConstantFlac(uint32_t rate, uint32_t channels, uint32_t blockFrames)
        : rate_(rate), channels_(channels), blockFrames_(blockFrames) {}

    // `damaged`: a block whose subframes are of a kind no decoder knows.
    Bytes Make(uint64_t blocks, const std::function<int16_t(uint64_t block)>& valueOf,
               std::optional<uint64_t> damaged = std::nullopt) const {
        // Bits are packed into the header in the order of the format, 42 bytes in all, after which
        // the blocks follow as whole bytes.
        Bits header;
        for (const char c : std::string("fLaC")) header.Put(static_cast<uint8_t>(c), 8);
        header.Put(1, 1);    // the last metadata block
        header.Put(0, 7);    // the stream information
        header.Put(34, 24);  // its length
        // The smallest and largest block size are both given as the same value, which declares a
        // stream of fixed blocks; the frame headers then count blocks, not samples.
        header.Put(blockFrames_, 16);
        header.Put(blockFrames_, 16);
        header.Put(0, 48);  // frame sizes unknown
        header.Put(rate_, 20);
        // Channels and bits per sample are stored less one, so that 16 bits fit in a field of
        // five.
        header.Put(channels_ - 1, 3);
        header.Put(kBitsPerSample - 1, 5);
        // The total counts samples per channel: 30 blocks of 800 give 24000, which a reader can
        // take as the expected length.
        header.Put(blocks * blockFrames_, 36);
        header.Put(0, 64);  // no checksum of the audio
        header.Put(0, 64);
        Bytes out = header.bytes;
        for (uint64_t block = 0; block < blocks; ++block) {
            // An empty `damaged` compares unequal to every block number, so by default no block is
            // spoiled.
            const Bytes frame = Frame(block, valueOf(block), block == damaged);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

private:
    static constexpr uint32_t kBitsPerSample = 16;
    // A subframe's header: a zero bit, six bits of kind, no wasted bits.
    static constexpr uint8_t kConstantSubframe = 0b0'000000'0, kReservedSubframe = 0b0'000010'0;

    struct Bits {
        Bytes bytes;
        int used = 0;  // bits of the last byte
        // Appends the lowest `count` bits of `value`, highest first. Put(1, 1) followed by Put(0,
        // 7) gives the single byte 0x80.
        void Put(uint64_t value, int count) {
            for (int i = count - 1; i >= 0; --i) {
                // A byte is added only when the last one is full, so after a whole number of bytes
                // `bytes` holds no partial one and can be checksummed as it is.
                if (used == 0) bytes.push_back(0);
                if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
                used = (used + 1) % 8;
            }
        }
    };

    // A checksum that starts at zero and takes the highest bit first; the width of T selects the
    // 8-bit or the 16-bit kind. For 16 bits each byte enters at the upper half, for 8 bits the
    // shift is 0.
    template <typename T>
    static T Crc(const Bytes& data, T polynomial) {
        constexpr int kTopBit = 8 * sizeof(T) - 1;
        T crc = 0;
        for (const uint8_t byte : data) {
            crc = static_cast<T>(crc ^ (T{byte} << (kTopBit - 7)));
            for (int i = 0; i < 8; ++i) crc = static_cast<T>((crc >> kTopBit) & 1 ? (crc << 1) ^ polynomial : crc << 1);
        }
        return crc;
    }

    // The fixed fields before the frame number add up to 32 bits and the rest are whole bytes, so
    // both checksums are taken at byte boundaries. A new field must keep that alignment.
    Bytes Frame(uint64_t number, int16_t value, bool damaged) const {
        Bits frame;
        frame.Put(0x3FFE, 14);  // sync
        frame.Put(0, 2);        // reserved; a fixed block size
        // This code says that a 16-bit size less one stands behind the frame number, which allows
        // block lengths that have no code of their own, such as 240 or 65535.
        frame.Put(0b0111, 4);   // the block size follows the frame number
        frame.Put(0, 4);        // the stream's rate
        frame.Put(channels_ == 2 ? 1 : 0, 4);
        frame.Put(0b100, 3);  // 16 bits per sample
        frame.Put(0, 1);
        // The frame number, coded as UTF-8 codes a character.
        if (number < 0x80) {
            // One byte serves up to 127. Block 159, for instance, takes the next form: 0xC0 | 2
            // and 0x80 | 31, that is 0xC2 0x9F.
            frame.Put(number, 8);
        } else if (number < 0x800) {
            frame.Put(0xC0 | (number >> 6), 8);
            frame.Put(0x80 | (number & 0x3F), 8);
        } else {
            // Three bytes reach up to block 65535. The three-hour stream needs this form, since it
            // has 7267 blocks.
            frame.Put(0xE0 | (number >> 12), 8);
            frame.Put(0x80 | ((number >> 6) & 0x3F), 8);
            frame.Put(0x80 | (number & 0x3F), 8);
        }
        frame.Put(blockFrames_ - 1, 16);
        // Covers the header bytes written so far; the argument is computed before Put appends the
        // result.
        frame.Put(Crc<uint8_t>(frame.bytes, 0x07), 8);
        for (uint32_t c = 0; c < channels_; ++c) {
            // Both checksums are computed over the damaged block as well, so they match and the
            // unknown subframe kind is the only thing a decoder can object to.
            frame.Put(damaged ? kReservedSubframe : kConstantSubframe, 8);
            frame.Put(static_cast<uint16_t>(value), kBitsPerSample);
        }
        frame.Put(Crc<uint16_t>(frame.bytes, 0x8005), 16);
        return frame.bytes;
    }

    uint32_t rate_, channels_, blockFrames_;
};

// Chunks of RIFF (little-endian sizes) or AIFF (big-endian) files.
struct Chunk {
    std::string id;
    Bytes body;
    // Lets a header lie about its size while the bytes present stay as they are.
    std::optional<uint32_t> declared = std::nullopt;  // a size other than the body's
};

// Builds the file from the inside out, since the outer size is known only once all the chunks are
// laid down. That size is the true one even where a chunk declares another.
Bytes Container(const std::string& magic, const std::string& form, const std::vector<Chunk>& chunks,
                bool bigEndian = false) {
    const auto put32 = [bigEndian](Bytes& out, uint32_t v) {
        // The shifts run 24, 16, 8, 0 for big-endian files and 0, 8, 16, 24 for little-endian
        // ones.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    Bytes body = Text(form);
    for (const Chunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        put32(body, chunk.declared.value_or(static_cast<uint32_t>(chunk.body.size())));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        // Chunks start at even offsets, so an odd body gets a zero byte that its size does not
        // count. A chunk with a declared size is left exactly as given.
        if (chunk.body.size() % 2 == 1 && !chunk.declared) body.push_back(0);
    }
    Bytes out = Text(magic);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A WAV format chunk: 16-bit PCM, mono, 8 kHz.
const Bytes kWavFormat{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
// An AIFF format chunk: mono, 16 frames of 16 bits at 8 kHz (an 80-bit float).
const Bytes kAiffFormat{0, 1, 0, 0, 0, 16, 0, 16, 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};
// The 32 sample bytes are the 16 frames of 16 bits that the format chunk announces.
const Bytes kAiffSamples = Concat({Bytes(8, 0), Bytes(32, 0x22)});  // offset, block size, samples

// The 56 bytes that kept the positional reader's open call busy for hours:
// a metadata list of a few bytes that claims 256 MiB, holding a camera
// entry that claims four gigabytes.
const Bytes kListClaimingGigabytes =
    Container("RIFF", "WAVE",
              {{"fmt ", kWavFormat}, {"LIST", Concat({Text("adtl"), Text("ever"), {0xF8, 0xFF, 0xFF, 0xFF}}), 0x10000000u}});

TEST(PcmLayout, OnlyFilesWhoseChunksFitThemGoToThePositionalReader) {
    struct Case {
        const char* what;
        Bytes file;
        bool positional;
    };
    const Chunk format{"fmt ", kWavFormat}, samples{"data", Bytes(64, 0x11)};
    // An entry of five characters with the padding byte that brings it to an even length, so a
    // correct odd-sized entry is covered too.
    const Chunk info{"LIST", Concat({Text("INFO"), Text("INAM"), {5, 0, 0, 0}, Text("title"), {0}})};
    const Chunk aiffFormat{"COMM", kAiffFormat}, aiffSamples{"SSND", kAiffSamples};
    // Among these cases only the data chunk may overrun the file: one that claims 100000 bytes and
    // holds 64 still passes, while the same lie in a format chunk, a list or a trailing chunk
    // sends the file elsewhere.
    const std::vector<Case> cases = {
        {"a plain WAV", Container("RIFF", "WAVE", {format, samples}), true},
        {"a big-endian WAV", Container("RIFX", "WAVE", {format, samples}, true), true},
        {"with a list of text", Container("RIFF", "WAVE", {format, info, samples}), true},
        {"its samples cut short", Container("RIFF", "WAVE", {format, {"data", Bytes(64, 0x11), 100000u}}), true},
        {"an AIFF file", Container("FORM", "AIFF", {aiffFormat, aiffSamples}, true), true},
        {"a list claiming gigabytes", kListClaimingGigabytes, false},
        {"an entry running past its list",
         Container("RIFF", "WAVE", {format, {"LIST", Concat({Text("INFO"), Text("INAM"), {200, 0, 0, 0}, Text("title!")})}, samples}),
         false},
        {"a list of another kind",
         Container("RIFF", "WAVE", {format, {"LIST", Concat({Text("exif"), Text("ever"), {4, 0, 0, 0}, Text("0220")})}, samples}),
         false},
        {"a list too short for its kind", Container("RIFF", "WAVE", {format, {"LIST", Text("IN")}, samples}), false},
        {"a chunk past the end before the samples", Container("RIFF", "WAVE", {{"fmt ", kWavFormat, 4000u}, samples}), false},
        {"a chunk past the end after them", Container("RIFF", "WAVE", {format, samples, {"junk", Bytes(4, 0), 999u}}), false},
        {"a few stray bytes at the end", Concat({Container("RIFF", "WAVE", {format, samples}), Bytes(3, 0)}), false},
        {"AIFF with its format past the end", Container("FORM", "AIFF", {{"COMM", kAiffFormat, 9000u}, aiffSamples}, true), false},
        {"RF64, sized elsewhere", Container("RF64", "WAVE", {format, samples}), false},
        {"a RIFF file of another form", Container("RIFF", "AVI ", {format, samples}), false},
        {"too short for a header", Text("RIFF"), false},
    };
    for (const Case& c : cases) {
        // Stands in for a file: a read is granted in full or refused. The bound subtracts instead
        // of adding, so a huge offset from a damaged header cannot wrap around and pass.
        const auto read = [&c](uint64_t offset, std::span<uint8_t> into) {
            if (offset > c.file.size() || c.file.size() - offset < into.size()) return false;
            std::copy_n(c.file.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
            return true;
        };
        EXPECT_EQ(spectrel2::app::HasWellFormedChunks(c.file.size(), read), c.positional) << c.what;
    }
}

// Two readers share one decoded stream and move through it at different steps on two threads, so
// each must find the frames it needs however far the other has gone.
TEST(DecodedStream, ReadersAtTheirOwnPlacesGetEveryFrameAndTheLengthShowsAtTheEnd) {
    using spectrel2::app::AudioSource;
    // 2 s of stereo at 8 kHz in blocks of 100 frames, each block its own value.
    constexpr uint32_t kRate = 8000, kBlock = 100, kBlocks = 160;
    constexpr int64_t kTotal = int64_t{kBlock} * kBlocks;
    // Block 0 is -10000, block 1 is -9903 and block 159 is 5423. No two blocks share a value and
    // none is 0, so a misplaced block or silence in place of audio is noticed.
    const auto valueOf = [](uint64_t block) { return static_cast<int16_t>(static_cast<int64_t>(block * 97 % 20000) - 10000); };
    const fs::path file = fs::temp_directory_path() / ("spectrel2-stream-" + std::to_string(getpid()) + ".flac");
    WriteFile(file, ConstantFlac(kRate, 2, kBlock).Make(kBlocks, valueOf));

    struct Case {
        const char* what;
        int64_t step, length;  // of the second reader's reads
        std::optional<double> seconds;
    };
    // Steps shorter than the length make successive reads overlap, so frames already delivered are
    // asked for again; equal ones read end to end.
    const std::vector<Case> cases = {
        {"chunks behind blocks", 441, 441, std::nullopt},
        {"both of a size", 240, 1024, std::nullopt},
        {"decoded only as far as asked", 300, 500, 1.0},
    };
    for (const Case& c : cases) {
        auto opened = spectrel2::app::OpenAudio(file.string(), {{}, c.seconds});
        // Asserted because the next line takes the source out of the variant, which throws if it
        // holds an error text.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AudioSource>>(opened)) << std::get<std::string>(opened);
        const std::unique_ptr<AudioSource> blocks = std::move(std::get<std::unique_ptr<AudioSource>>(opened));
        const std::unique_ptr<AudioSource> chunks = blocks->Share();
        // The length counts as unknown until decoding has reached the end, even though the header
        // states a total; that total appears only as the expected length.
        EXPECT_EQ(blocks->Frames(), AudioSource::kUnknownFrames) << c.what;
        // A limit of 1.0 s at 8 kHz ends the stream at 8001 frames, one past the second.
        const int64_t end = c.seconds ? static_cast<int64_t>(*c.seconds * kRate) + 1 : kTotal;
        EXPECT_EQ(blocks->ExpectedFrames(), end) << c.what;

        // A read against the values the file was made of.
        const auto check = [&](int64_t start, const std::vector<int16_t>& got, int64_t audio) {
            const auto frames = static_cast<int64_t>(got.size() / 2);
            // A read over the end reports only the real frames. At start 15876 with room for 1024,
            // 16000 - 15876 = 124 are audio and the rest must be zero; from the end onwards the
            // count is 0.
            EXPECT_EQ(audio, std::clamp<int64_t>(end - start, 0, frames)) << c.what << " at " << start;
            for (int64_t i = 0; i < frames; ++i) {
                const int64_t at = start + i;
                const int16_t wanted = at < end ? valueOf(static_cast<uint64_t>(at / kBlock)) : int16_t{0};
                const auto index = static_cast<std::size_t>(2 * i);
                // Stops at the first wrong frame, since one misplaced block would otherwise report
                // thousands.
                if (got[index] != wanted || got[index + 1] != wanted) {
                    ADD_FAILURE() << c.what << ": frame " << at << " is " << got[index] << ", not " << wanted;
                    return;
                }
            }
        };
        // The chunk reader on a thread of its own, the block reader on this one.
        std::thread behind([&] {
            std::vector<int16_t> chunk(static_cast<std::size_t>(c.length) * 2);
            // Runs on for one length past the end, and as no step is longer than the length, at
            // least one read begins at or after the end.
            for (int64_t start = 0; start < end + c.length; start += c.step) {
                const int64_t audio = chunks->Read(start, chunk);
                check(start, chunk, audio);
            }
        });
        std::vector<int16_t> block(std::size_t{1024} * 2);
        for (int64_t start = 0; start < end + 1024; start += 441) {
            const int64_t audio = blocks->Read(start, block);
            check(start, block, audio);
        }
        // The thread uses `chunks`, `check` and `c` by reference, so it must be joined before they
        // go out of scope and before the final lengths are compared.
        behind.join();
        EXPECT_EQ(blocks->Frames(), end) << c.what;
        EXPECT_EQ(chunks->Frames(), end) << c.what;
        EXPECT_EQ(blocks->Failure(), "") << c.what;
    }
    fs::remove(file);
}

// How a child process ended; a child still running past the patience given
// is killed and counts as hung.
struct Outcome {
    // When set, the other members keep their defaults, so the code is -1 and matches no expected
    // one.
    bool hung = false;
    bool exited = false;
    int code = -1;   // when exited
    int signal = 0;  // when a signal ended it
};

// Starts the program in the constructor and keeps only its id and the path of its error output.
// There is no destructor that ends or reaps the child, so callers end each one with a single call
// to Wait.
class ChildProcess {
public:
    struct Setup {
        std::vector<std::string> args;  // the first a path
        // A descriptor given here stays the caller's and is not closed by the constructor.
        int input = -1;                 // its standard input; -1: an empty file
        std::vector<std::pair<int, rlim_t>> limits;
    };

    ChildProcess(const Setup& setup, const fs::path& dir) : err_(dir / "stderr.txt") {
        const fs::path empty = dir / "empty-input";
        std::ofstream{empty};
        // All these descriptors close on exec, but the copies dup2 makes do not, so the program
        // starts with just its three standard streams from here.
        const int in = setup.input >= 0 ? setup.input : open(empty.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> args = setup.args;
        // Built before the fork because allocating memory is not safe after it in a threaded
        // program. The pointers lead into `args`, which must not change until execv, and the list
        // must end with a null.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork in a threaded program.
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            for (const auto& [resource, value] : setup.limits) {
                // Soft and hard limit are set together, so the command cannot raise its own again.
                // This happens in the child, so the test process keeps its limits.
                const rlimit limit{value, value};
                setrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
            }
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit leaves without running the test process's exit
            // handlers or flushing its buffered output a second time.
            _exit(127);
        }
        if (setup.input < 0) close(in);
        close(out);
        close(err);
    }

    pid_t Id() const { return pid_; }

    // Polls every 5 ms, since waitpid itself has no time limit.
    Outcome Wait(std::chrono::seconds patience) const {
        Outcome outcome;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // Collects the killed child, so that it no longer runs or writes when the folder
                // is removed.
                waitpid(pid_, &status, 0);
                outcome.hung = true;
                return outcome;
            }
            std::this_thread::sleep_for(5ms);
        }
        outcome.exited = WIFEXITED(status);
        // The exit code and the ending signal exclude each other; the one that does not apply
        // keeps its neutral value.
        outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return outcome;
    }

    // The whole text is there only once the child has ended. Children started in the same folder
    // write to the same file, so it must be read before the next one starts.
    std::string Errors() const { return Slurp(err_); }

    // The child has a handler of its own for `signal`.
    bool Catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            // The line is a hexadecimal mask in which signal n is bit n - 1: SIGINT, 2, is bit 1
            // and SIGTERM, 15, is bit 14.
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }
    // Each entry in the folder is a link to what the descriptor has open. The comparison is on the
    // text of the path, so `path` must be absolute and free of links.
    bool HasOpen(const fs::path& path) const {
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", error), end; !error && it != end;
             it.increment(error)) {
            // A descriptor can be closed between listing and reading it; the error is then
            // swallowed and the empty result matches nothing.
            std::error_code gone;
            if (fs::read_symlink(it->path(), gone) == path) return true;
        }
        return false;
    }

private:
    fs::path err_;
    pid_t pid_ = -1;
};

// Waits until `ready`, for half a minute at most.
bool WaitUntil(const std::function<bool()>& ready) {
    // The condition is tested before the clock, so one that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Far beyond what any of these commands takes; only a hang reaches it.
constexpr auto kPatience = 60s;

// Gives each test an empty folder named after the process and the test, and starts the command
// with its output kept there.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("spectrel2-inputs-" + std::to_string(getpid()) + "-" +
                                            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of a run that was cut off under the same process id would spoil the counts of
        // files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A WAV of a tone, 16-bit.
    fs::path MakeWav(int rate, double seconds, const std::string& name) {
        const fs::path path = dir_ / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // A function that returns a value cannot use ASSERT, so the failure is recorded above and
        // the path returned without a file behind it.
        if (!file) return path;
        std::vector<short> samples(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<short>(std::lround(12000 * std::sin(0.05 * static_cast<double>(i))));
        }
        sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        return path;
    }

    ChildProcess Start(std::vector<std::string> arguments, int input = -1, std::vector<std::pair<int, rlim_t>> limits = {}) {
        // The command's path has to come first, as the child process executes its first argument.
        arguments.insert(arguments.begin(), SPECTREL2_RENDER_COMMAND);
        return ChildProcess({std::move(arguments), input, std::move(limits)}, dir_);
    }
    // Through bash, for what only a shell does (process substitution).
    ChildProcess Script(const std::string& script) { return ChildProcess({{"/bin/bash", "-c", script}, -1, {}}, dir_); }

    // Keeps spaces and the like from the shell. A path that itself holds a single quote would
    // break out of the quoting.
    static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    fs::path dir_;
};

class InputSources : public CommandTest {};

TEST_F(InputSources, FifosPipesAndProcessSubstitutionAreReadFromTheOneOpenStream) {
    const fs::path wav = MakeWav(8000, 0.3, "in.wav");
    // Ten blocks of 240 samples are 2400, the same 0.3 s as the WAV, so every case must give ten
    // frames of 30 ms.
    const fs::path flac = dir_ / "in.flac";
    WriteFile(flac, ConstantFlac(8000, 1, 240).Make(10, [](uint64_t block) { return static_cast<int16_t>(block * 1000); }));
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A command that hangs is killed, and a writer it left behind ends with it.
    const std::string command = "timeout -s KILL 30 '" + std::string(SPECTREL2_RENDER_COMMAND) + "'";
    const std::string out = " -g 40x30 -q -o " + Quoted(dir_ / "seq");
    // Keeps the command's exit code, waits for the background writer, notes the writer's status
    // and exits with the kept code. A reader that opened the FIFO, closed it and opened it again
    // would break the writer, and its status would not be 0.
    const std::string writerStatus = "; r=$?; wait $!; echo $? >" + Quoted(dir_ / "writer.txt") + "; exit $r";
    struct Case {
        const char* what;
        std::string script;  // renders into seq/; a FIFO's writer leaves its status in writer.txt
    };
    // In the FIFO cases the writer goes to the background first, because opening a FIFO for
    // writing blocks until a reader has it open.
    const std::vector<Case> cases = {
        {"a WAV through a FIFO", "timeout 30 cat " + Quoted(wav) + " >" + Quoted(fifo) + " & " + command + " " +
                                     Quoted(fifo) + out + writerStatus},
        {"a FLAC through a FIFO", "timeout 30 cat " + Quoted(flac) + " >" + Quoted(fifo) + " & " + command + " " +
                                      Quoted(fifo) + out + writerStatus},
        {"process substitution", command + " <(cat " + Quoted(wav) + ")" + out},
        {"standard input", "cat " + Quoted(wav) + " | " + command + " -" + out},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that neither frames nor a writer's status of the one before
        // can pass for this one's.
        fs::remove_all(dir_ / "seq");
        fs::remove(dir_ / "writer.txt");
        const ChildProcess shell = Script(c.script);
        const Outcome o = shell.Wait(kPatience);
        ASSERT_FALSE(o.hung) << c.what;
        EXPECT_EQ(o.code, 0) << c.what << ": " << shell.Errors();
        EXPECT_EQ(FilesIn(dir_ / "seq"), 10u) << c.what;
        // Only the FIFO scripts leave this file; the other two have no writer status to check.
        if (fs::exists(dir_ / "writer.txt")) {
            EXPECT_EQ(Slurp(dir_ / "writer.txt"), "0\n") << c.what << ": the writer";
        }
    }
}

TEST_F(InputSources, ChunkSizesBeyondTheFileHoldNothingUp) {
    struct Case {
        const char* what;
        Bytes file;
        int exitCode;
        std::size_t frames;
    };
    // 0.3 s of 8 kHz mono, whose data chunk claims far more.
    const Bytes cutShort =
        Container("RIFF", "WAVE",
                  {{"fmt ", kWavFormat}, {"LIST", Concat({Text("INFO"), Text("ISFT"), {4, 0, 0, 0}, Text("test")})},
                   {"data", Bytes(4800, 0x30), 0x7FFFFFF0u}});
    // The first file has no samples at all and must be refused. The second holds 4800 bytes, that
    // is 2400 samples or 0.3 s, and must give its ten frames despite the size it claims.
    const std::vector<Case> cases = {
        {"a list claiming gigabytes", kListClaimingGigabytes, 1, 0},
        {"samples cut short", cutShort, 0, 10},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "seq");
        WriteFile(dir_ / "in.wav", c.file);
        const ChildProcess command = Start({(dir_ / "in.wav").string(), "-g", "40x30", "-q", "-o", (dir_ / "seq").string()});
        const Outcome o = command.Wait(kPatience);
        ASSERT_FALSE(o.hung) << c.what;
        EXPECT_EQ(o.code, c.exitCode) << c.what << ": " << command.Errors();
        if (c.exitCode != 0) {
            EXPECT_NE(command.Errors().find("cannot read"), std::string::npos) << command.Errors();
        }
        // A refused file may leave no folder at all, which counts as 0 here.
        EXPECT_EQ(FilesIn(dir_ / "seq"), c.frames) << c.what;
    }
}

TEST_F(InputSources, DamageMidwayFailsTheRenderAndDropsItsFiles) {
    // 3 s of 8 kHz mono; the block at 2 s cannot be decoded.
    WriteFile(dir_ / "in.flac", ConstantFlac(8000, 1, 800).Make(30, [](uint64_t block) {
        // Blocks of 800 samples last 0.1 s, so the damaged one, number 20, begins at sample 16000,
        // exactly 2 s in. The highest value, 14500, fits 16 bits.
        return static_cast<int16_t>(block * 500);
    }, 20));
    const ChildProcess command = Start({(dir_ / "in.flac").string(), "-g", "40x30", "-q", "-o", (dir_ / "seq").string(),
                                        "-a", (dir_ / "anim.png").string()});
    const Outcome o = command.Wait(kPatience);
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.code, 1) << command.Errors();
    EXPECT_NE(command.Errors().find("damaged audio data"), std::string::npos) << command.Errors();
    EXPECT_FALSE(fs::exists(dir_ / "anim.png")) << "a failed render is no animation";
    // The frames of the first two seconds stand, each a whole file.
    EXPECT_GE(FilesIn(dir_ / "seq"), 30u);
    // The full 3 s would be 100 frames, so a count below that shows that rendering stopped. Two
    // seconds are about 66; the bounds leave room for how far the work had come.
    EXPECT_LT(FilesIn(dir_ / "seq"), 100u);
}

// Signals that ask the command to stop.
class Stops : public CommandTest {};

TEST_F(Stops, AStopEndsTheCommandWhileItWaitsForInput) {
    // A WAV stream of unknown length: 20 s of 8 kHz mono (666 ticks), then
    // nothing more for as long as the writer keeps the pipe open.
    constexpr int kRate = 8000, kSeconds = 20;
    // Less than the 666 ticks the stream holds, so the wait can end while some frames are still
    // held back or in work.
    constexpr std::size_t kFramesBeforeIdle = 500;
    // The container holds the format only; the data chunk is added by hand with the largest
    // possible size, as programs do that write a WAV to a pipe before they know its length.
    Bytes stream = Concat({Container("RIFF", "WAVE", {{"fmt ", kWavFormat}}), Text("data"), {0xFF, 0xFF, 0xFF, 0xFF}});
    for (int i = 0; i < kRate * kSeconds; ++i) {
        // The conversion to an unsigned value keeps the two's complement bits, so -1 becomes
        // 0xFFFF, and the low byte goes first as WAV wants it.
        const auto sample = static_cast<uint16_t>(std::lround(9000 * std::sin(0.07 * i)));
        stream.push_back(static_cast<uint8_t>(sample & 0xFF));
        stream.push_back(static_cast<uint8_t>(sample >> 8));
    }

    enum class Input : uint8_t { FifoWithoutWriter, IdlePipe, PipeIdleMidway };
    struct Case {
        const char* what;
        Input input;
        int signal;
    };
    const std::vector<Case> cases = {
        {"a FIFO without a writer", Input::FifoWithoutWriter, SIGTERM},
        {"standard input from an idle pipe", Input::IdlePipe, SIGINT},
        {"a pipe that goes idle midway", Input::PipeIdleMidway, SIGINT},
    };
    for (const Case& c : cases) {
        const fs::path out = dir_ / ("run-" + std::to_string(static_cast<int>(c.input)));
        fs::create_directories(out);
        const fs::path fifo = out / "fifo";
        std::vector<std::string> args{"-", "-g", "40x30", "-q", "-o", (out / "seq").string(), "-a", (out / "anim.png").string()};
        // -1 marks that there is no pipe, which the cleanup below tests before closing.
        std::array<int, 2> pipeEnds{-1, -1};
        std::thread writer;
        std::optional<ChildProcess> command;
        if (c.input == Input::FifoWithoutWriter) {
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            args.front() = fifo.string();
            command.emplace(Start(args));
        } else {
            // Close-on-exec keeps the write end out of the command, which gets only the read end
            // as its standard input.
            ASSERT_EQ(pipe2(pipeEnds.data(), O_CLOEXEC), 0);
            command.emplace(Start(args, pipeEnds[0]));
            close(pipeEnds[0]);
            if (c.input == Input::PipeIdleMidway) {
                // The 320000 bytes are more than a pipe normally holds, so writing them here would
                // block this thread before it could watch for frames. The descriptor is captured
                // by value and stays open afterwards: the pipe goes idle and does not end.
                writer = std::thread([&stream, fd = pipeEnds[1]] {
                    for (std::size_t done = 0; done < stream.size();) {
                        const ssize_t n = write(fd, stream.data() + done, stream.size() - done);
                        if (n <= 0) return;
                        done += static_cast<std::size_t>(n);
                    }
                });
            }
        }
        // Once the command waits: its handler in place, the FIFO open, the frames out.
        EXPECT_TRUE(WaitUntil([&] {
            // A signal sent before the handler is in place would end the command by default
            // action, and the exit code checked below would never come.
            return command->Catches(c.signal) && (c.input != Input::FifoWithoutWriter || command->HasOpen(fifo)) &&
                   (c.input != Input::PipeIdleMidway || FilesIn(out / "seq") >= kFramesBeforeIdle);
        })) << c.what;
        kill(command->Id(), c.signal);
        const Outcome o = command->Wait(kPatience);
        // Join first, then close: closing the write end earlier could pull the descriptor away
        // from a writer still using it.
        if (writer.joinable()) writer.join();
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        EXPECT_FALSE(o.hung) << c.what << ": the stop was not seen";
        EXPECT_TRUE(o.exited) << c.what;
        // The shell's convention for a stop by signal: 130 for SIGINT and 143 for SIGTERM. The
        // command must return it itself, not die of the signal.
        EXPECT_EQ(o.code, 128 + c.signal) << c.what << ": " << command->Errors();
        if (c.input == Input::PipeIdleMidway) {
            // Frames were already out when the stop came, so what was rendered becomes a whole
            // file. In the other cases nothing was read, and no animation may appear.
            EXPECT_TRUE(IsCompletePng(Slurp(out / "anim.png"))) << c.what << ": the animation is finished";
            EXPECT_GE(FilesIn(out / "seq"), kFramesBeforeIdle) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(out / "anim.png")) << c.what;
            EXPECT_EQ(command->Errors(), "") << c.what << ": a stop is no fault of the input";
        }
    }
}

TEST_F(Stops, AWritePastTheFileSizeLimitStopsTheCommandLikeAnInterrupt) {
    // 65536 bytes for each file, not for all together, so the small pictures of the sequence fit
    // while the animation does not.
    constexpr rlim_t kLimit = 64 << 10;
    // Small frames as a sequence, and an animation that grows past the limit.
    const ChildProcess command = Start({"--demo-seconds", "30", "-t", "fire", "-g", "160x100", "-q", "-o",
                                        (dir_ / "seq").string(), "-a", (dir_ / "anim.png").string()},
                                       -1, {{RLIMIT_FSIZE, kLimit}});
    const Outcome o = command.Wait(kPatience);
    ASSERT_FALSE(o.hung);
    // Crossing the limit raises SIGXFSZ, whose default action kills the process; ending by exit
    // shows that the command dealt with it.
    ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(o.code, 128 + SIGXFSZ) << command.Errors();
    EXPECT_NE(command.Errors().find("cannot write"), std::string::npos) << command.Errors();
    EXPECT_FALSE(fs::exists(dir_ / "anim.png"));
    EXPECT_GE(FilesIn(dir_ / "seq"), 1u);
    // The stop may fall in the middle of the sequence, yet no half-written picture may be left
    // under its final name.
    for (const auto& entry : fs::directory_iterator(dir_ / "seq")) {
        EXPECT_TRUE(IsCompletePng(Slurp(entry.path()))) << entry.path();
    }
}

// What the command needs of the system, whatever its input.
class CommandLimits : public CommandTest {};

TEST_F(CommandLimits, ALongCompressedInputNeedsNoMoreMemoryThanAShortOne) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    // The command renders these in under 200 MB of address space; decoded
    // whole, the first takes 1.9 GB and the second 460 MB.
    constexpr rlim_t kAddressSpace = rlim_t{400} << 20;
    // The largest value the 16-bit field takes, which keeps the number of blocks and so the file
    // small: at most 18 bytes a block, about 130 KB for three hours.
    constexpr uint32_t kLargestBlock = 65535;
    const auto silence = [](uint64_t) { return int16_t{0}; };
    const fs::path hours = dir_ / "hours.flac", minutes = dir_ / "minutes.flac";
    // 476.28 million frames of four bytes make the 1.9 GB. The division rounds down, so the stream
    // is short of three hours by less than one block.
    WriteFile(hours, ConstantFlac(44100, 2, kLargestBlock).Make(3 * 3600 * 44100 / kLargestBlock, silence));
    WriteFile(minutes, ConstantFlac(192000, 2, kLargestBlock).Make(600 * 192000 / kLargestBlock, silence));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    // The first case stops after one frame, the second has to read its input to the end, and the
    // third holds two inputs open under the one limit.
    const std::vector<Case> cases = {
        {"one frame of three hours", {hours.string(), "-f", "1", "-j", "1", "-a", (dir_ / "one.png").string()}},
        {"all of ten minutes at 192 kHz", {minutes.string(), "--fps", "0.01", "-j", "1", "-a", (dir_ / "all.png").string()}},
        {"a batch of both", {hours.string(), minutes.string(), "-f", "1", "-j", "2", "-a", (dir_ / "{name}.png").string()}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-g", "40x30", "-q"});
        const ChildProcess command = Start(arguments, -1, {{RLIMIT_AS, kAddressSpace}});
        const Outcome o = command.Wait(kPatience);
        ASSERT_FALSE(o.hung) << c.what;
        EXPECT_EQ(o.code, 0) << c.what << ": " << command.Errors();
    }
    // The batch names its files after the inputs, hence the last two; the first two come from the
    // single runs.
    for (const char* name : {"one.png", "all.png", "hours.png", "minutes.png"}) {
        EXPECT_TRUE(IsCompletePng(Slurp(dir_ / name))) << name;
    }
}

TEST_F(CommandLimits, ThreadsTheSystemRefusesMeanFewerThreadsNotAnAbort) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    // Each thread's stack takes the stack limit of address space: room for
    // the command and a thread or two, not for sixteen.
    constexpr rlim_t kStack = rlim_t{256} << 20, kAddressSpace = rlim_t{400} << 20;
    // No input renders the built-in demo, two inputs make a batch, so both ways of starting
    // threads are tried.
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {MakeWav(8000, 0.3, "a.wav").string(), MakeWav(8000, 0.3, "b.wav").string()},
    };
    for (const std::vector<std::string>& names : inputs) {
        std::vector<std::string> arguments{"--demo-seconds", "0.3", "-g", "40x30", "-q", "-j", "16", "-o",
                                           (dir_ / "{name}").string()};
        arguments.insert(arguments.end(), names.begin(), names.end());
        // Index 8 is the value after -o. Without inputs a fixed folder replaces the {name}
        // pattern; a change to the list above must keep this index right.
        if (names.empty()) arguments[8] = (dir_ / "demo").string();
        // Sixteen stacks of 256 MiB would need 4 GiB of the 400 MiB allowed, so most of the
        // threads asked for must be refused.
        const ChildProcess command = Start(arguments, -1, {{RLIMIT_STACK, kStack}, {RLIMIT_AS, kAddressSpace}});
        const Outcome o = command.Wait(kPatience);
        ASSERT_FALSE(o.hung) << names.size() << " inputs";
        EXPECT_TRUE(o.exited) << names.size() << " inputs: ended by signal " << o.signal;
        EXPECT_EQ(o.code, 0) << names.size() << " inputs: " << command.Errors();
    }
    // Ten frames for 0.3 s in every folder: with fewer threads the work takes longer, but no frame
    // may be missing.
    for (const char* folder : {"demo", "a", "b"}) EXPECT_EQ(FilesIn(dir_ / folder), 10u) << folder;
}

}  // namespace
