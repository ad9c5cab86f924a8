#pragma once

// The saved property set of a control (little-endian): the version word
// 0x00000700, the extent as two raw 32-bit integers (hundredths of a
// millimetre), then one record per saved property in list order (see
// saved_records.hpp). The properties are read and applied by dispatch
// identifier, so loading goes through the same setters as every other call.
//
// The dirty flag: a new set sets it; a successful load clears it, and so does a
// successful save asked to clear it; property changes leave it alone.

#include <cstdint>
#include <span>

#include "automation/byte_stream.hpp"
#include "automation/saved_records.hpp"
#include "automation/variant.hpp"
#include "platform/geometry.hpp"

namespace spectrel2::automation {

using DispatchId = int32_t;

constexpr uint32_t kSetVersion = 0x00000700;

enum class PutKind : uint8_t { Value, Reference };
enum class ClearDirty : uint8_t { No, Yes };

// What the codec needs of a control.
class PersistedControl {
public:
    virtual ~PersistedControl() = default;
    virtual platform::Size Extent() const = 0;
    // Straight into the framework's extent: no notification, no redraw.
    virtual void SetExtent(platform::Size extent) = 0;
    // A property get by dispatch identifier, the value in its declared type.
    [[nodiscard]] virtual Status GetProperty(DispatchId id, Variant* value) = 0;
    // A property put: the value converted to the property's declared type,
    // then its setter, with the setter's side effects.
    [[nodiscard]] virtual Status PutProperty(DispatchId id, const Variant& value, PutKind kind) = 0;
    virtual bool IsDirty() const = 0;
    virtual void SetDirty(bool dirty) = 0;
};

// The saved list and how its records' objects are written and created.
struct SetLayout {
    std::span<const DispatchId> properties;
    ObjectPersistence& objects;
};

// A new set: sets the dirty flag; nothing else changes.
void InitNew(PersistedControl& control);
// Stops at the first failure and returns its status: a read's, or kFailure
// when a value cannot be applied or the version is above 0x700 (then nothing
// is applied). What was applied before a failure stays; the dirty flag keeps
// its value unless the load succeeds.
[[nodiscard]] Status LoadSet(PersistedControl& control, const SetLayout& layout, ByteSource& source);
// A property that cannot be read fails with kFailure, a write with its own
// status; what was written stays in the stream.
[[nodiscard]] Status SaveSet(PersistedControl& control, const SetLayout& layout, ByteSink& sink, ClearDirty clear);
// The bytes SaveSet would write now; kFailure when a property cannot be read.
[[nodiscard]] Status SetSize(PersistedControl& control, const SetLayout& layout, uint64_t* bytes);

}  // namespace spectrel2::automation
