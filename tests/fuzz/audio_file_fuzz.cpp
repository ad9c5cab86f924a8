// The render command's audio-file path: any bytes as an input file, opened as
// the command opens its inputs (libsndfile for plain PCM, FFmpeg's decoders
// for the rest), then read as a render reads it. A file either opens with a
// usable format or is refused with a message; reading a source never fails,
// never leaves its frames, and finds the end.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "apps/spectrel2/audio_source.hpp"
#include "apps/spectrel2/media_source.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// The bytes as a file in memory, named by its descriptor.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, std::size_t size) : fd_(memfd_create("spectrel2-audio-fuzz", MFD_CLOEXEC)) {
        SPECTREL2_FUZZ_CHECK(fd_ >= 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            SPECTREL2_FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace

// FFmpeg's probing allocates and frees large buffers for every file; in
// AddressSanitizer's default quarantine of freed memory they reach gigabytes
// of resident memory before any is reused, and libFuzzer stops at 2 GB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace spectrel2::app;
    const MemoryFile file(data, size);
    // A few seconds are all a case needs; more only costs memory.
    constexpr double kSeconds = 4;
    auto opened = OpenAudio(file.Path(), DecodeChoice{{}, kSeconds});
    if (const auto* error = std::get_if<std::string>(&opened)) {
        SPECTREL2_FUZZ_CHECK(error->rfind("cannot read", 0) == 0 || error->find("'") != std::string::npos);
        return 0;
    }
    AudioSource& source = *std::get<std::unique_ptr<AudioSource>>(opened);
    SPECTREL2_FUZZ_CHECK(source.Rate() > 0);
    SPECTREL2_FUZZ_CHECK(source.Channels() == 1 || source.Channels() == 2);
    SPECTREL2_FUZZ_CHECK(source.Frames() >= 0);
    // Blocks forward to the end as a render reads them, a second reader
    // behind; then across the end, now known, and past it.
    constexpr std::size_t kBlockFrames = 256;
    constexpr int64_t kStep = 300;
    std::vector<int16_t> block(kBlockFrames * static_cast<std::size_t>(source.Channels()));
    const std::unique_ptr<AudioSource> behind = source.Share();
    int64_t start = 0;
    for (int64_t audio = 1; audio > 0; start += kStep) {
        audio = source.Read(start, block);
        SPECTREL2_FUZZ_CHECK(audio >= 0 && audio <= static_cast<int64_t>(kBlockFrames));
        behind->Read(start / 2, block);
    }
    const int64_t frames = source.Frames();
    SPECTREL2_FUZZ_CHECK(frames != AudioSource::kUnknownFrames && frames < start);
    for (const int64_t at : {frames / 2, frames - 10, frames + 1000}) source.Read(at, block);
    return 0;
}
