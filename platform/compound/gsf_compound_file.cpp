// Compound files through libgsf. libgsf cannot change a file in place, so a
// stream is replaced by writing a new file beside the old one, with the other
// streams and storages copied, and renaming it over.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/ascii.hpp"
#include "platform/compound_file.hpp"

namespace spectrel2::platform {

namespace {

constexpr size_t kClassIdBytes = 16;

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

// Both public functions call this before any other libgsf call; call_once makes threads arriving
// together wait until gsf_init has finished.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// The type check alone does not tell the two apart, as a stream's child object can be an infile
// too; its child count is then negative. An empty storage counts 0 and is still a storage.
bool IsStorage(GsfInput* child) { return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0; }

// Does nothing when either side is not a compound-file object or the source gives no class id.
void CopyClassId(GsfInput* from, GsfOutput* to) {
    guint8 classId[kClassIdBytes];
    if (GSF_IS_INFILE_MSOLE(from) && GSF_IS_OUTFILE_MSOLE(to) &&
        gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), classId))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), classId);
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

// Members are destroyed in reverse order, so `ole` is released before the input it reads from.
struct OpenedFile {
    GsfRef<GsfInput> input;
    GsfRef<GsfInfile> ole;
};

// Tells a file that cannot be opened (Failed) from one that opens but does not parse as a compound
// file (NotCompound).
CompoundResult Open(const std::string& path, OpenedFile* file) {
    ErrorSlot error;
    file->input.reset(gsf_input_stdio_new(path.c_str(), &error));
    if (!file->input) return CompoundResult::Failed;
    ErrorSlot oleError;
    file->ole.reset(gsf_infile_msole_new(file->input.get(), &oleError));
    return file->ole ? CompoundResult::Ok : CompoundResult::NotCompound;
}

// A new file's name beside `path`, created empty; empty when that fails.
std::string MakeTemporaryBeside(const std::string& path) {
    std::string name = path + ".new-XXXXXX";
    // mkstemp replaces the six X in place and creates the file, which reserves the name. Being in
    // the same directory as `path`, it can later be renamed over it without crossing file systems.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return {};
    close(descriptor);
    return name;
}

// Writes a complete compound file to `target`: the class id and children of `old` first, then
// `name` with the new bytes. With `old` null the stream is the only child.
bool WriteNewFile(const std::string& target, OpenedFile* old, const std::string& name,
                  std::span<const std::byte> bytes) {
    ErrorSlot error;
    GsfRef<GsfOutput> sink(gsf_output_stdio_new(target.c_str(), &error));
    if (!sink) return false;
    GsfRef<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!ole) return false;
    bool written = true;
    if (old && old->ole) {
        CopyClassId(GSF_INPUT(old->ole.get()), GSF_OUTPUT(ole.get()));
        written = CopyChildren(old->ole.get(), ole.get(), name);
    }
    // The old stream of this name was left out of the copy, so adding it here does not make a
    // duplicate. It is closed before its container below.
    if (written) {
        GsfRef<GsfOutput> stream(gsf_outfile_new_child(ole.get(), name.c_str(), FALSE));
        written = stream && gsf_output_write(stream.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        if (stream && !gsf_output_close(stream.get())) written = false;
    }
    // Closing the compound file closes the file it writes to as well.
    if (!gsf_output_close(GSF_OUTPUT(ole.get()))) written = false;
    return written;
}

}  // namespace

// `*bytes` is assigned only on success; every other result leaves the caller's vector as it was. A
// storage of that name counts as NoStream.
CompoundResult ReadCompoundStream(const std::string& path, const std::string& name, std::vector<std::byte>* bytes) {
    InitialiseOnce();
    OpenedFile file;
    const CompoundResult opened = Open(path, &file);
    if (opened != CompoundResult::Ok) return opened;
    GsfRef<GsfInput> stream(gsf_infile_child_by_name(file.ole.get(), name.c_str()));
    if (!stream || IsStorage(stream.get())) return CompoundResult::NoStream;
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0) return CompoundResult::Failed;
    std::vector<std::byte> content(static_cast<size_t>(size));
    // An empty stream skips the read and gives an empty vector with Ok.
    if (size > 0 && !gsf_input_read(stream.get(), content.size(), reinterpret_cast<guint8*>(content.data())))
        return CompoundResult::Failed;
    *bytes = std::move(content);
    return CompoundResult::Ok;
}

CompoundResult WriteCompoundStream(const std::string& path, const std::string& name, std::span<const std::byte> bytes) {
    InitialiseOnce();
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    OpenedFile old;
    // An existing file must open as a compound file; otherwise its result is returned before
    // anything is written, and the file stays as it is.
    if (exists) {
        const CompoundResult opened = Open(path, &old);
        if (opened != CompoundResult::Ok) return opened;
    }
    const std::string temporary = MakeTemporaryBeside(path);
    if (temporary.empty()) return CompoundResult::Failed;
    const bool written = WriteNewFile(temporary, exists ? &old : nullptr, name, bytes);
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. It is
    // needed because mkstemp creates the file readable and writable by its owner only.
    const mode_t mode = exists ? existing.st_mode & 07777 : 0644;
    // The order matters: the mode is set before the rename, so the file appears under `path`
    // complete and with its final permissions. A failure at any step removes the temporary file
    // and leaves the old one in place.
    if (!written || chmod(temporary.c_str(), mode) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return CompoundResult::Failed;
    }
    return CompoundResult::Ok;
}

}  // namespace spectrel2::platform
