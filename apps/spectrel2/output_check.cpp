/*
 * Decides whether a set of outputs may be written, giving the first reason against it as text, or
 * nothing. CheckOutputs collects what the inputs are, tests each output file and each frame
 * already in a frame folder against them, and then compares the outputs with one another. Two
 * kinds of comparison are needed: device and inode recognise an existing file under another name
 * or link, while resolved paths also cover outputs that do not exist yet.
 */
#include "apps/spectrel2/output_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

#include "platform/file_target.hpp"

namespace spectrel2::app {
namespace {

namespace fs = std::filesystem;

// These three must agree with the format string in SequenceFileName, which spells the same name
// out again.
constexpr std::string_view kFramePrefix = "frame-";
constexpr std::string_view kFrameSuffix = ".png";
constexpr std::size_t kFrameDigits = 6;

// An inode number is unique only within its device, so both are compared.
struct Identity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// "-" asks the open descriptor, so standard input redirected from a file has that file's identity.
// stat follows symbolic links. A path that cannot be examined, such as one not created yet, has no
// identity.
std::optional<Identity> IdentityOf(const std::string& path) {
    struct stat info {};
    const int status = path == "-" ? fstat(STDIN_FILENO, &info) : stat(path.c_str(), &info);
    if (status != 0) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// The path as the file system resolves it, for comparing names of files
// that need not exist yet.
std::string Resolved(const std::string& path) {
    std::error_code error;
    // Links in the part that exists are followed and the rest is only tidied as text; if that
    // fails, the whole path is tidied as text.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path(path).lexically_normal().string() : resolved.string();
}

struct InputFile {
    std::string name;
    Identity identity;
};

std::optional<std::string> IsAnInput(const std::string& output, const std::vector<InputFile>& inputs) {
    const auto identity = IdentityOf(output);
    // An output that does not exist yet cannot be one of the inputs.
    if (!identity) return std::nullopt;
    for (const InputFile& input : inputs) {
        if (input.identity == *identity) {
            return "output '" + output + "' is the input '" + input.name + "'; refusing to overwrite it";
        }
    }
    return std::nullopt;
}

// Why nothing may be written at `path` (a folder, a file of several names,
// ...), or nothing.
std::optional<std::string> Unwritable(const std::string& path) {
    const auto target = platform::FindFileTarget(path);
    if (const auto* refusal = std::get_if<std::string>(&target)) return "'" + path + "' " + *refusal;
    return std::nullopt;
}

}  // namespace

// True, for example, when the shell redirects standard output to the file also named as the video.
// A path that does not exist has no identity and so never matches.
bool WritesToStandardOutput(const OutputTargets& targets) {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0) return false;
    const Identity standardOutput{out.st_dev, out.st_ino};
    return std::ranges::any_of(std::array{&targets.apngPath, &targets.videoPath}, [&](const std::string* path) {
        return !path->empty() && IdentityOf(*path) == standardOutput;
    });
}

// Six digits are a minimum: 7 gives "frame-000007.png", 1000000 gives "frame-1000000.png". The
// longest 64-bit number still fits the buffer.
std::string SequenceFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
}

bool IsSequenceFileName(const std::string& name) {
    // At least 6 + 6 + 4 = 16 characters, which also keeps the subtraction below from wrapping
    // around. "frame-12.png" is too short; seven digits pass.
    if (name.size() < kFramePrefix.size() + kFrameDigits + kFrameSuffix.size()) return false;
    if (!name.starts_with(kFramePrefix) || !name.ends_with(kFrameSuffix)) return false;
    const auto digits = std::string_view(name).substr(kFramePrefix.size(),
                                                      name.size() - kFramePrefix.size() - kFrameSuffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::optional<std::string> CheckOutputs(const std::vector<std::string>& inputs, const std::vector<OutputTargets>& outputs,
                                        const SettingsFiles& settings) {
    std::vector<InputFile> files;
    std::vector<std::string> read = inputs;
    if (!settings.load.empty()) read.push_back(settings.load);
    for (const std::string& input : read) {
        // An input that cannot be examined is left out here without an error.
        if (const auto identity = IdentityOf(input)) files.push_back({input == "-" ? "standard input" : input, *identity});
    }

    struct Named {
        std::string given;
        std::string resolved;
    };
    std::vector<Named> singleFiles, folders;
    std::vector<const std::string*> filePaths;
    if (!settings.save.empty()) filePaths.push_back(&settings.save);
    for (const OutputTargets& target : outputs) {
        for (const std::string* path : {&target.apngPath, &target.videoPath}) {
            if (!path->empty()) filePaths.push_back(path);
        }
    }
    for (const std::string* path : filePaths) {
        // "clips/" ends in a separator and has no file name; an existing folder given as "clips"
        // gets past this test.
        if (fs::path(*path).filename().empty()) return "'" + *path + "' is a folder, not a file name";
        if (auto refusal = IsAnInput(*path, files)) return refusal;
        if (auto refusal = Unwritable(*path)) return refusal;
        singleFiles.push_back({*path, Resolved(*path)});
    }
    for (const OutputTargets& target : outputs) {
        if (target.sequenceDir.empty()) continue;
        folders.push_back({target.sequenceDir, Resolved(target.sequenceDir)});
        std::error_code error;
        // Frames left by an earlier run may be replaced, so each is tested like a named output. A
        // folder that does not exist sets the error and the loop does not run.
        for (fs::directory_iterator it(target.sequenceDir, error), end; !error && it != end; it.increment(error)) {
            if (!IsSequenceFileName(it->path().filename().string())) continue;
            if (auto refusal = IsAnInput(it->path().string(), files)) return refusal;
            if (auto refusal = Unwritable(it->path().string())) return refusal;
        }
    }

    for (std::size_t i = 0; i < singleFiles.size(); ++i) {
        for (std::size_t j = i + 1; j < singleFiles.size(); ++j) {
            if (singleFiles[i].resolved == singleFiles[j].resolved) {
                return "'" + singleFiles[j].given + "' is given as two outputs";
            }
        }
        const fs::path resolved(singleFiles[i].resolved);
        for (const Named& folder : folders) {
            // With frame folder "out", "out/frame-000012.png" is refused however few frames there
            // will be, while "out/cover.png" passes.
            if (resolved.parent_path() == fs::path(folder.resolved) && IsSequenceFileName(resolved.filename().string())) {
                return "'" + singleFiles[i].given + "' would be overwritten by a frame of '" + folder.given + "'";
            }
            if (singleFiles[i].resolved == folder.resolved) {
                return "'" + singleFiles[i].given + "' is given both as a file and as a frame folder";
            }
        }
    }
    // Frame names carry only an index, so two sequences in one folder would use the same names.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (std::size_t j = i + 1; j < folders.size(); ++j) {
            if (folders[i].resolved == folders[j].resolved) return "'" + folders[j].given + "' is given as two frame folders";
        }
    }
    return std::nullopt;
}

}  // namespace spectrel2::app
