// Compound files through libgsf. libgsf cannot change a file in place, so a
// stream is replaced by building the whole new file, with the other streams
// and storages copied, and putting it in place of the old one.
//
// libgsf reads what it can of a damaged file and says what it could not in
// log messages. Those never reach the host's terminal: they are counted, and
// a file that made any while it was read counts as damaged.

#include <fcntl.h>
#include <unistd.h>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/compound_file.hpp"
#include "platform/file_target.hpp"

namespace spectrel2::platform {

namespace {

constexpr size_t kClassIdBytes = 16;
// The log domains of libgsf's readers and writers.
constexpr const char* kGsfLogDomains[] = {"libgsf", "libgsf:msole", "libgsf:utils"};

// libgsf objects are reference counted GObjects, so letting go of one drops a reference instead of
// deleting it.
struct Unref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GsfRef = std::unique_ptr<T, Unref>;

// Passed as `&error` where the library wants a GError**: the overloaded operator hands out the
// inner pointer, and the destructor frees whatever error was stored there. The callers here look
// only at the returned object.
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    GError** operator&() { return &error; }
};

// While this thread works on a compound file, what libgsf logs is counted
// here and goes nowhere else; outside, a message goes where it went before.
thread_local int watchedOperations = 0;
thread_local uint64_t gsfComplaints = 0;
// Set once, before any message can come.
GLogFunc previousDefaultHandler = nullptr;

void TakeComplaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (watchedOperations > 0) {
        ++gsfComplaints;
    } else if (previousDefaultHandler) {
        previousDefaultHandler(domain, level, message, nullptr);
    }
}

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        constexpr auto kEveryLevel =
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char* domain : kGsfLogDomains) g_log_set_handler(domain, kEveryLevel, TakeComplaint, nullptr);
        // Some of libgsf logs without a domain, through the default handler.
        previousDefaultHandler = g_log_set_default_handler(TakeComplaint, nullptr);
        if (previousDefaultHandler == TakeComplaint) previousDefaultHandler = g_log_default_handler;
    });
}

// One operation on a compound file: whether libgsf complained during it.
class ComplaintWatch {
public:
    ComplaintWatch() { ++watchedOperations; }
    ~ComplaintWatch() { --watchedOperations; }
    ComplaintWatch(const ComplaintWatch&) = delete;
    ComplaintWatch& operator=(const ComplaintWatch&) = delete;
    bool Heard() const { return gsfComplaints != start_; }

private:
    uint64_t start_ = gsfComplaints;
};

// The compound file's own directory, read without libgsf, which on some
// broken directories keeps what it allocated for them (an entry naming one
// that does not exist, or one met twice) and enumerates only what it can
// reach without saying what it could not.
struct DirectoryShape {
    size_t reached = 0;  // streams and storages reached from the root
    size_t held = 0;     // streams and storages the directory holds
};

class DirectoryReader {
public:
    // Nothing when the directory's sector chain loops or leaves the file, or
    // its tree of entries is broken.
    static std::optional<DirectoryShape> Read(std::span<const guint8> file) { return DirectoryReader(file).Shape(); }

private:
    static constexpr size_t kHeaderBytes = 512;
    static constexpr size_t kSectorShiftAt = 0x1E, kFatSectorsAt = 0x2C, kDirectoryStartAt = 0x30;
    static constexpr size_t kDifatStartAt = 0x44, kDifatInHeaderAt = 0x4C, kDifatInHeader = 109;
    static constexpr uint16_t kSmallSectorShift = 9, kLargeSectorShift = 12;
    static constexpr uint32_t kLastSectorNumber = 0xFFFFFFFA;  // above: end of chain, free, table sectors
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;
    static constexpr size_t kEntryBytes = 128, kEntryTypeAt = 66;
    static constexpr size_t kLeftAt = 68, kRightAt = 72, kChildAt = 76;
    static constexpr uint8_t kStorageEntry = 1, kStreamEntry = 2, kRootEntry = 5;

    explicit DirectoryReader(std::span<const guint8> bytes) : bytes_(bytes) {}

    uint32_t Word(size_t offset) const {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value |= uint32_t{bytes_[offset + i]} << (8 * i);
        return value;
    }
    // Where sector `n` starts, or nothing when it is not wholly in the file.
    std::optional<size_t> SectorAt(uint32_t n) const {
        if (n > kLastSectorNumber) return std::nullopt;
        // The header takes the place of one sector (of 4096 bytes, it is
        // padded to that).
        const size_t start = (size_t{n} + 1) << shift_;
        if (start + (size_t{1} << shift_) > bytes_.size()) return std::nullopt;
        return start;
    }

    // The sector chain table.
    std::optional<std::vector<uint32_t>> Table() const {
        const size_t sectorBytes = size_t{1} << shift_;
        const size_t fatSectors = Word(kFatSectorsAt);
        if (fatSectors > bytes_.size() / sectorBytes) return std::nullopt;
        // The table's own sectors: in the header, then in a chain of sectors.
        std::vector<uint32_t> tableSectors;
        for (size_t i = 0; i < std::min(fatSectors, kDifatInHeader); ++i) tableSectors.push_back(Word(kDifatInHeaderAt + 4 * i));
        for (uint32_t next = Word(kDifatStartAt); tableSectors.size() < fatSectors;) {
            const auto at = SectorAt(next);
            if (!at) return std::nullopt;
            for (size_t i = 0; i + 1 < sectorBytes / 4 && tableSectors.size() < fatSectors; ++i)
                tableSectors.push_back(Word(*at + 4 * i));
            next = Word(*at + sectorBytes - 4);
        }
        std::vector<uint32_t> table;
        for (const uint32_t sector : tableSectors) {
            const auto at = SectorAt(sector);
            if (!at) return std::nullopt;
            for (size_t i = 0; i < sectorBytes / 4; ++i) table.push_back(Word(*at + 4 * i));
        }
        return table;
    }

    std::optional<DirectoryShape> Shape() {
        if (bytes_.size() < kHeaderBytes) return std::nullopt;
        shift_ = static_cast<uint16_t>(bytes_[kSectorShiftAt] | bytes_[kSectorShiftAt + 1] << 8);
        if (shift_ != kSmallSectorShift && shift_ != kLargeSectorShift) return std::nullopt;
        const auto table = Table();
        if (!table) return std::nullopt;
        // The directory's chain, each sector once; where each entry starts.
        std::vector<size_t> entries;
        std::vector<bool> seen(table->size());
        for (uint32_t sector = Word(kDirectoryStartAt); sector <= kLastSectorNumber; sector = (*table)[sector]) {
            const auto at = SectorAt(sector);
            if (!at || sector >= table->size() || seen[sector]) return std::nullopt;
            seen[sector] = true;
            for (size_t entry = 0; entry < (size_t{1} << shift_) / kEntryBytes; ++entry)
                entries.push_back(*at + entry * kEntryBytes);
        }
        if (entries.empty() || Type(entries[0]) != kRootEntry) return std::nullopt;
        DirectoryShape shape;
        for (const size_t entry : entries) {
            if (Type(entry) == kStorageEntry || Type(entry) == kStreamEntry) ++shape.held;
        }
        // The tree below the root: every entry named exists, is a stream or a
        // storage, and is met once.
        std::vector<bool> met(entries.size());
        std::vector<uint32_t> pending = {Word(entries[0] + kChildAt)};
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            if (index == kNoEntry) continue;
            if (index >= entries.size() || met[index]) return std::nullopt;
            met[index] = true;
            const size_t entry = entries[index];
            const uint8_t type = Type(entry);
            if (type != kStorageEntry && type != kStreamEntry) return std::nullopt;
            ++shape.reached;
            pending.push_back(Word(entry + kLeftAt));
            pending.push_back(Word(entry + kRightAt));
            if (type == kStorageEntry) pending.push_back(Word(entry + kChildAt));
        }
        return shape;
    }

    uint8_t Type(size_t entry) const { return bytes_[entry + kEntryTypeAt]; }

    std::span<const guint8> bytes_;
    uint16_t shift_ = 0;
};

// The type check alone does not tell the two apart, as a stream's child object can be an infile
// too; its child count is then negative. An empty storage counts 0 and is still a storage.
bool IsStorage(GsfInput* child) { return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0; }

bool StartsWithSignature(std::span<const guint8> file) {
    return file.size() >= kCompoundSignature.size() &&
           std::equal(kCompoundSignature.begin(), kCompoundSignature.end(), file.begin());
}

// Does nothing when either side is not a compound-file object or the source gives no class id.
void CopyClassId(GsfInput* from, GsfOutput* to) {
    guint8 classId[kClassIdBytes];
    if (GSF_IS_INFILE_MSOLE(from) && GSF_IS_OUTFILE_MSOLE(to) &&
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), classId))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), classId);
}

// Every stream of a compound file by its path ("Pictures/First") with its
// bytes, every storage by its path and a '/'.
using Tree = std::map<std::string, std::string>;

// The tree below `from`; false when any of it cannot be read.
bool Collect(GsfInfile* from, const std::string& prefix, Tree* tree) {
    const int count = gsf_infile_num_children(from);
    for (int i = 0; i < count; ++i) {
        GsfRef<GsfInput> child(gsf_infile_child_by_index(from, i));
        const char* name = gsf_infile_name_by_index(from, i);
        if (!child || !name) return false;
        const std::string path = prefix + name;
        if (IsStorage(child.get())) {
            if (!tree->emplace(path + "/", std::string()).second) return false;
            if (!Collect(GSF_INFILE(child.get()), path + "/", tree)) return false;
            continue;
        }
        const gsf_off_t size = gsf_input_size(child.get());
        if (size < 0) return false;
        std::string bytes(static_cast<size_t>(size), '\0');
        if (size > 0 && !gsf_input_read(child.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data()))) return false;
        if (!tree->emplace(path, std::move(bytes)).second) return false;
    }
    return true;
}

std::optional<Tree> TreeOf(GsfInfile* file) {
    Tree tree;
    if (!Collect(file, {}, &tree)) return std::nullopt;
    return tree;
}

std::optional<Tree> TreeOf(std::span<const guint8> bytes) {
    GsfRef<GsfInput> input(gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input) return std::nullopt;
    ErrorSlot error;
    GsfRef<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
    return ole ? TreeOf(ole.get()) : std::nullopt;
}

// Every child of `from` but the one named `skip` (empty: none), recursively.
bool CopyChildren(GsfInfile* from, GsfOutfile* to, std::string_view skip) {
    const int count = gsf_infile_num_children(from);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        // Names of a compound file compare without regard to case.
        if (!name || EqualIgnoringAsciiCase<char>(name, skip)) continue;
        GsfRef<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (!child) return false;
        const bool storage = IsStorage(child.get());
        GsfRef<GsfOutput> copy(gsf_outfile_new_child(to, name, storage));
        if (!copy) return false;
        bool copied = true;
        if (storage) {
            CopyClassId(child.get(), copy.get());
            // The skipped name applies to the top level only: with "Contents" being replaced, a
            // top-level "CONTENTS" is left out, but "Sub/Contents" is copied.
            copied = CopyChildren(GSF_INFILE(child.get()), GSF_OUTFILE(copy.get()), {});
        } else {
            copied = gsf_input_copy(child.get(), copy.get());
        }
        // Closed before `copied` is looked at, so a child whose copy failed is closed as well.
        if (!gsf_output_close(copy.get()) || !copied) return false;
    }
    return true;
}

// A compound file read whole: libgsf reads it from `bytes`, which it does not
// copy, so they live as long as the file.
struct OpenedFile {
    std::vector<guint8> bytes;
    GsfRef<GsfInput> input;
    GsfRef<GsfInfile> ole;
};

// Opens the file in `file->bytes`; `shape`, when given, receives the
// directory's shape.
CompoundResult OpenRead(OpenedFile* file, DirectoryShape* shape = nullptr) {
    if (!StartsWithSignature(file->bytes)) return CompoundResult::NotCompound;
    // libgsf is not given a directory it would lose memory over.
    const auto read = DirectoryReader::Read(file->bytes);
    if (!read) return CompoundResult::Damaged;
    if (shape) *shape = *read;
    file->input.reset(gsf_input_memory_new(file->bytes.data(), static_cast<gsf_off_t>(file->bytes.size()), FALSE));
    if (!file->input) return CompoundResult::Failed;
    ErrorSlot oleError;
    file->ole.reset(gsf_infile_msole_new(file->input.get(), &oleError));
    return file->ole ? CompoundResult::Ok : CompoundResult::Damaged;
}

CompoundResult Open(const std::string& path, OpenedFile* file, DirectoryShape* shape = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return CompoundResult::Failed;
    file->bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return CompoundResult::Failed;
    return OpenRead(file, shape);
}

// The stream `name` of the opened file.
CompoundResult ReadStream(const OpenedFile& file, const std::string& name, const ComplaintWatch& watch,
                          std::vector<std::byte>* bytes) {
    GsfRef<GsfInput> stream(gsf_infile_child_by_name(file.ole.get(), name.c_str()));
    if (!stream || IsStorage(stream.get())) return watch.Heard() ? CompoundResult::Damaged : CompoundResult::NoStream;
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0) return CompoundResult::Damaged;
    std::vector<std::byte> content(static_cast<size_t>(size));
    if (size > 0 && !gsf_input_read(stream.get(), content.size(), reinterpret_cast<guint8*>(content.data())))
        return CompoundResult::Damaged;
    if (watch.Heard()) return CompoundResult::Damaged;
    *bytes = std::move(content);
    return CompoundResult::Ok;
}

// The new compound file's bytes: `old`'s streams and storages but `name`
// (when there is an old file), then `bytes` as the stream `name`.
bool BuildFile(OpenedFile* old, const std::string& name, std::span<const std::byte> bytes, std::vector<guint8>* built) {
    GsfRef<GsfOutput> sink(gsf_output_memory_new());
    GsfRef<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!sink || !ole) return false;
    bool written = true;
    if (old && old->ole) {
        CopyClassId(GSF_INPUT(old->ole.get()), GSF_OUTPUT(ole.get()));
        written = CopyChildren(old->ole.get(), ole.get(), name);
    }
    if (written) {
        GsfRef<GsfOutput> stream(gsf_outfile_new_child(ole.get(), name.c_str(), FALSE));
        written = stream && gsf_output_write(stream.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        if (stream && !gsf_output_close(stream.get())) written = false;
    }
    // Closing the compound file closes the memory it writes to as well.
    if (!gsf_output_close(GSF_OUTPUT(ole.get())) || !written) return false;
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    const auto size = static_cast<size_t>(gsf_output_size(sink.get()));
    built->assign(data, data + (data ? size : 0));
    return true;
}

// Into a FIFO or device, in place; else a new file beside the target,
// renamed over it once complete, and removed on every failure.
bool PutInPlace(const FileTarget& target, std::span<const guint8> bytes) {
    if (target.kind == TargetKind::Stream) {
        const int descriptor = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) return false;
        const bool written = WriteWhole(descriptor, bytes);
        return close(descriptor) == 0 && written;
    }
    const NewFileBeside beside = MakeFileBeside(target.path);
    if (beside.descriptor < 0) return false;
    bool written = WriteWhole(beside.descriptor, bytes);
    if (written) KeepOwnership(beside.descriptor, target);
    if (close(beside.descriptor) != 0) written = false;
    if (!written || std::rename(beside.path.c_str(), target.path.c_str()) != 0) {
        unlink(beside.path.c_str());
        return false;
    }
    return true;
}

}  // namespace

CompoundResult ReadCompoundStream(const std::string& path, const std::string& name, std::vector<std::byte>* bytes) {
    InitialiseOnce();
    const ComplaintWatch watch;
    OpenedFile file;
    const CompoundResult opened = Open(path, &file);
    if (opened != CompoundResult::Ok) return opened;
    return ReadStream(file, name, watch, bytes);
}

CompoundResult ReadCompoundStream(std::span<const std::byte> fileBytes, const std::string& name,
                                  std::vector<std::byte>* bytes) {
    InitialiseOnce();
    const ComplaintWatch watch;
    OpenedFile file;
    const auto* first = reinterpret_cast<const guint8*>(fileBytes.data());
    file.bytes.assign(first, first + fileBytes.size());
    const CompoundResult opened = OpenRead(&file);
    if (opened != CompoundResult::Ok) return opened;
    return ReadStream(file, name, watch, bytes);
}

CompoundResult WriteCompoundStream(const std::string& path, const std::string& name, std::span<const std::byte> bytes) {
    InitialiseOnce();
    const auto found = FindFileTarget(path);
    const auto* target = std::get_if<FileTarget>(&found);
    if (!target) return CompoundResult::Failed;
    const ComplaintWatch watch;
    OpenedFile old;
    // What the new file must hold: every stream and storage of the old one,
    // read whole and all of its directory reached, and the new stream.
    Tree expected;
    if (target->kind == TargetKind::RegularFile) {
        DirectoryShape shape;
        const CompoundResult opened = Open(target->path, &old, &shape);
        if (opened != CompoundResult::Ok) return opened;
        auto tree = TreeOf(old.ole.get());
        if (!tree || watch.Heard() || shape.reached != shape.held || shape.held != tree->size()) {
            return CompoundResult::Damaged;
        }
        expected = std::move(*tree);
        std::erase_if(expected, [&](const auto& entry) { return EqualIgnoringAsciiCase<char>(entry.first, name); });
    }
    expected[name].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<guint8> built;
    if (!BuildFile(old.ole ? &old : nullptr, name, bytes, &built)) {
        return watch.Heard() ? CompoundResult::Damaged : CompoundResult::Failed;
    }
    // A name or a stream that libgsf cannot write back as it read it leaves
    // the old file alone too.
    if (watch.Heard() || TreeOf(built) != expected) return CompoundResult::Damaged;
    return PutInPlace(*target, built) ? CompoundResult::Ok : CompoundResult::Failed;
}

}  // namespace spectrel2::platform
