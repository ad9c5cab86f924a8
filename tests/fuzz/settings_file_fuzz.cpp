// The saved look's file path on arbitrary bytes. A bare set loads from the
// file as from its bytes and from a stream, with the same outcome and the same
// look; a compound file loads as the bytes of its "Contents". Saving over the
// file either keeps every other stream and storage as it was and puts the new
// set in "Contents", or refuses and leaves the file byte for byte as it was.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/compound_file.hpp"
#include "spectrel2/control.hpp"

namespace {

namespace fs = std::filesystem;
using spectrel2::Control;
using spectrel2::SettingsStatus;

// Every stream of a compound file by its path ("Pictures/First"), storages
// as their path with a trailing '/'; nothing when the file does not read
// whole.
using Tree = std::map<std::string, std::string>;

struct Unref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};

bool Collect(GsfInfile* storage, const std::string& prefix, Tree* tree) {
    for (int i = 0; i < gsf_infile_num_children(storage); ++i) {
        const char* name = gsf_infile_name_by_index(storage, i);
        std::unique_ptr<GsfInput, Unref> child(gsf_infile_child_by_index(storage, i));
        if (!name || !child) return false;
        const std::string path = prefix + name;
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            (*tree)[path + "/"] = {};
            if (!Collect(GSF_INFILE(child.get()), path + "/", tree)) return false;
            continue;
        }
        std::string bytes(static_cast<std::size_t>(gsf_input_size(child.get())), '\0');
        if (!bytes.empty() && !gsf_input_read(child.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data()))) {
            return false;
        }
        (*tree)[path] = std::move(bytes);
    }
    return true;
}

std::optional<Tree> TreeOf(const std::string& bytes) {
    std::unique_ptr<GsfInput, Unref> input(
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE));
    std::unique_ptr<GsfInfile, Unref> ole(input ? gsf_infile_msole_new(input.get(), nullptr) : nullptr);
    Tree tree;
    if (!ole || !Collect(ole.get(), "", &tree)) return std::nullopt;
    return tree;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> SetOf(Control& control) {
    std::vector<uint8_t> set;
    SPECTREL2_FUZZ_CHECK(control.SaveSettings(set, spectrel2::AfterSave::KeepDirty) == SettingsStatus::Ok);
    return set;
}

bool IsCompound(std::span<const uint8_t> bytes) {
    return bytes.size() >= spectrel2::platform::kCompoundSignature.size() &&
           std::equal(spectrel2::platform::kCompoundSignature.begin(), spectrel2::platform::kCompoundSignature.end(),
                      bytes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file the runs share, gone with the process.
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("spectrel2-fuzz-settings-file-" + std::to_string(getpid()));
        Folder() {
            gsf_init();
            fs::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    const fs::path path = folder.path / "look.ole";
    const std::string original(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << original;
        SPECTREL2_FUZZ_CHECK(file.flush().good());  // a full disk is no finding
    }

    Control fromFile;
    const SettingsStatus fileStatus = fromFile.LoadSettingsFile(path.string());
    const std::span bytes(data, size);
    if (!IsCompound(bytes)) {
        Control fromBytes, fromStream;
        std::istringstream stream(original);
        SPECTREL2_FUZZ_CHECK(fromBytes.LoadSettings(bytes) == fileStatus);
        SPECTREL2_FUZZ_CHECK(fromStream.LoadSettings(stream) == fileStatus);
        SPECTREL2_FUZZ_CHECK(SetOf(fromBytes) == SetOf(fromFile));
        SPECTREL2_FUZZ_CHECK(SetOf(fromStream) == SetOf(fromFile));
    } else {
        SPECTREL2_FUZZ_CHECK(fileStatus != SettingsStatus::NotCompound);
        std::vector<std::byte> contents;
        if (spectrel2::platform::ReadCompoundStream(path.string(), "Contents", &contents) ==
            spectrel2::platform::CompoundResult::Ok) {
            Control fromContents;
            const auto set = std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
            SPECTREL2_FUZZ_CHECK(fromContents.LoadSettings(set) == fileStatus);
            SPECTREL2_FUZZ_CHECK(SetOf(fromContents) == SetOf(fromFile));
        }
    }

    Control saver;
    saver.SetBackColor(0x00ABCDEF);
    const SettingsStatus saved = saver.SaveSettingsFile(path.string());
    const std::string after = Slurp(path);
    if (saved != SettingsStatus::Ok) {
        SPECTREL2_FUZZ_CHECK(after == original);
        return 0;
    }
    auto newTree = TreeOf(after);
    SPECTREL2_FUZZ_CHECK(newTree.has_value());
    const std::vector<uint8_t> set = SetOf(saver);
    const auto contents = newTree->find("Contents");
    SPECTREL2_FUZZ_CHECK(contents != newTree->end() && contents->second == std::string(set.begin(), set.end()));
    newTree->erase(contents);
    // Only a compound file is saved into, and only one that reads whole.
    SPECTREL2_FUZZ_CHECK(IsCompound(bytes));
    auto oldTree = TreeOf(original);
    SPECTREL2_FUZZ_CHECK(oldTree.has_value());
    // Names of a compound file compare without regard to case.
    std::erase_if(*oldTree, [](const auto& entry) {
        return std::ranges::equal(entry.first, std::string_view("contents"),
                                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
    SPECTREL2_FUZZ_CHECK(*oldTree == *newTree);
    return 0;
}
