#pragma once

// The control's saved property set: the saved list, and the control as the
// set's codec reads and applies it, by dispatch identifier, through the same
// accessors as every other call.

#include <span>

#include "automation/property_set.hpp"
#include "control/spectrel2.hpp"

namespace spectrel2 {

// The saved properties, in the order of the set.
[[nodiscard]] std::span<const automation::DispatchId> SavedProperties();

class PersistedSpectrel2 final : public automation::PersistedControl {
public:
    explicit PersistedSpectrel2(Spectrel2& control) : control_(control) {}

    platform::Size Extent() const override { return control_.Extent(); }
    void SetExtent(platform::Size extent) override { control_.SetExtent(extent); }
    automation::Status GetProperty(automation::DispatchId id, automation::Variant* value) override;
    automation::Status PutProperty(automation::DispatchId id, const automation::Variant& value,
                                   automation::PutKind kind) override;
    bool IsDirty() const override { return control_.IsDirty(); }
    void SetDirty(bool dirty) override { control_.SetDirty(dirty); }

private:
    Spectrel2& control_;
};

}  // namespace spectrel2
