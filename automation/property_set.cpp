/*
 * Saves a control's extent and listed properties as one version-stamped run of fields, and loads
 * them back in the same order. The layout's list drives saving, loading and sizing alike: it
 * supplies the identifiers, since loading takes them from there and not from the stream. A set
 * must therefore be loaded with the list order it was saved with.
 */
#include "automation/property_set.hpp"

namespace spectrel2::automation {

namespace {

constexpr int kWordBytes = 4;
constexpr uint64_t kHeaderBytes = 3 * kWordBytes;  // version and extent

// Any successful put becomes kOk and a failed value put becomes kFailure, so the control's own
// status does not reach the caller.
Status Apply(PersistedControl& control, DispatchId id, const Variant& value) {
    // An object goes by reference first, as object properties are assigned,
    // and by value only when that fails.
    if (ShapeOf(value.type).layout == ValueLayout::Object &&
        platform::Succeeded(control.PutProperty(id, value, PutKind::Reference)))
        return platform::kOk;
    return platform::Succeeded(control.PutProperty(id, value, PutKind::Value)) ? platform::kOk : platform::kFailure;
}

}  // namespace

void InitNew(PersistedControl& control) { control.SetDirty(true); }

Status LoadSet(PersistedControl& control, const SetLayout& layout, ByteSource& source) {
    uint64_t version = 0, width = 0, height = 0;
    Status status = ReadLittleEndian(source, kWordBytes, &version);
    if (status != platform::kOk) return status;
    // Later versions may mean anything: nothing of them is applied.
    if (version > kSetVersion) return platform::kFailure;
    status = ReadLittleEndian(source, kWordBytes, &width);
    if (status == platform::kOk) status = ReadLittleEndian(source, kWordBytes, &height);
    if (status != platform::kOk) return status;
    // Casting through 32 bits restores the sign: FF FF FF FF is read as 4294967295 and becomes -1.
    // The extent is set before any record is read, so it stays changed when a record fails.
    control.SetExtent({static_cast<int32_t>(width), static_cast<int32_t>(height)});

    for (const DispatchId id : layout.properties) {
        Variant value;
        status = ReadRecord(source, layout.objects, &value);
        if (status != platform::kOk) return status;
        status = Apply(control, id, value);
        if (status != platform::kOk) return status;
    }
    control.SetDirty(false);
    return platform::kOk;
}

Status SaveSet(PersistedControl& control, const SetLayout& layout, ByteSink& sink, ClearDirty clear) {
    const platform::Size extent = control.Extent();
    Status status = WriteLittleEndian(sink, kWordBytes, kSetVersion);
    if (status == platform::kOk) status = WriteLittleEndian(sink, kWordBytes, static_cast<uint32_t>(extent.width));
    if (status == platform::kOk) status = WriteLittleEndian(sink, kWordBytes, static_cast<uint32_t>(extent.height));
    if (status != platform::kOk) return status;
    for (const DispatchId id : layout.properties) {
        Variant value;
        if (!platform::Succeeded(control.GetProperty(id, &value))) return platform::kFailure;
        status = WriteRecord(sink, layout.objects, value);
        if (status != platform::kOk) return status;
    }
    // Reached only after the last record is written, so a failed save leaves the flag as it was.
    if (clear == ClearDirty::Yes) control.SetDirty(false);
    return platform::kOk;
}

// Must add up the same fields SaveSet writes: with no properties the total is the 12 header bytes.
// *bytes is set only on success.
Status SetSize(PersistedControl& control, const SetLayout& layout, uint64_t* bytes) {
    uint64_t total = kHeaderBytes;
    for (const DispatchId id : layout.properties) {
        Variant value;
        if (!platform::Succeeded(control.GetProperty(id, &value))) return platform::kFailure;
        uint64_t record = 0;
        const Status status = RecordSize(layout.objects, value, &record);
        if (status != platform::kOk) return status;
        total += record;
    }
    *bytes = total;
    return platform::kOk;
}

}  // namespace spectrel2::automation
