#pragma once

// The control as the saved property set's codec reads and applies it: by
// dispatch identifier, through the property table's generic access, which
// goes through the same accessors as every other call.

#include <span>

#include "automation/property_set.hpp"
#include "control/spectrel2.hpp"

namespace spectrel2 {

// The dispatch identifiers of the saved list, in the order of the set.
[[nodiscard]] std::span<const automation::DispatchId> SavedDispatchIds();

class PersistedSpectrel2 final : public automation::PersistedControl {
public:
    explicit PersistedSpectrel2(Spectrel2& control) : control_(control) {}

    platform::Size Extent() const override { return control_.Extent(); }
    void SetExtent(platform::Size extent) override { control_.SetExtent(extent); }
    // The value in the property's declared type: a colour as UInt32, an
    // enumeration or long as Int32, a boolean as Bool, the font as Dispatch.
    automation::Status GetProperty(automation::DispatchId id, automation::Variant* value) override;
    // Converts to the declared type, then puts through the property's
    // setter. Only the font is assigned by reference, and only so: any other
    // combination fails with kMemberNotFound, as dispatch does.
    automation::Status PutProperty(automation::DispatchId id, const automation::Variant& value,
                                   automation::PutKind kind) override;
    bool IsDirty() const override { return control_.IsDirty(); }
    void SetDirty(bool dirty) override { control_.SetDirty(dirty); }

private:
    Spectrel2& control_;
};

}  // namespace spectrel2
