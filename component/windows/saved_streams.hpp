#pragma once

// A host's streams as the saved property set's codec reads and writes them,
// and the font records inside it as the platform's standard font object
// saves and loads itself, straight in the host's stream.

#include <objidl.h>

#include <span>

#include "automation/byte_stream.hpp"
#include "automation/saved_records.hpp"

namespace spectrel2::windows {

// Every byte asked for, or a failure (kReadFault at the stream's end).
class StreamSource final : public automation::ByteSource {
public:
    explicit StreamSource(IStream& stream) : stream_(stream) {}
    platform::Status Read(std::span<std::byte> into) override;

private:
    IStream& stream_;
};

class StreamSink final : public automation::ByteSink {
public:
    explicit StreamSink(IStream& stream) : stream_(stream) {}
    platform::Status Write(std::span<const std::byte> bytes) override;

private:
    IStream& stream_;
};

// Font records in `stream`, the one the set is read from or written to: a
// font leaves as a new standard font object that saves itself, and arrives
// as a standard font object loaded from the stream, behind the control's font
// interface.
class StandardFontRecords final : public automation::ObjectPersistence {
public:
    explicit StandardFontRecords(IStream* stream) : stream_(stream) {}
    platform::Status Save(automation::ByteSink& sink, const platform::FontObject& font) override;
    platform::Status SavedSize(const platform::FontObject& font, uint64_t* bytes) override;
    platform::Status LoadStandardFont(automation::ByteSource& source, automation::ObjectRef* font) override;

private:
    IStream* stream_;
};

}  // namespace spectrel2::windows
