#include "control/property_table.hpp"

#include <algorithm>
#include <cstddef>
#include <variant>

#include "control/spectrel2.hpp"

namespace spectrel2 {

namespace {

using platform::Status;

// What the control's generic store and read rely on.
constexpr bool RowsAreConsistent() {
    for (std::size_t i = 0; i < kPropertyTable.size(); ++i) {
        const PropertyRow& row = kPropertyTable[i];
        // The field holds the kind's value: a colour, 32 bits of a number or a
        // boolean, or the font the control keeps itself.
        const bool fieldFits = row.kind == PropertyKind::Colour ? std::holds_alternative<HostColour PropertySet::*>(row.field)
                               : row.kind == PropertyKind::Font ? std::holds_alternative<std::monostate>(row.field)
                                                                : std::holds_alternative<int32_t PropertySet::*>(row.field);
        if (!fieldFits) return false;
        if ((row.kind == PropertyKind::Enumeration) == row.enumeration.empty()) return false;
        if (row.kind == PropertyKind::Enumeration && !IsEnumerationName(row.enumeration)) return false;
        if ((row.setter == Setter::None) == row.IsWritable()) return false;
        // The font's setter takes a font, the buffers' setters a number.
        if ((row.setter == Setter::TakeFont) != (row.kind == PropertyKind::Font)) return false;
        const bool number = row.kind == PropertyKind::Long || row.kind == PropertyKind::Enumeration;
        if ((row.setter == Setter::ResetBuffersOnTypeCrossing || row.setter == Setter::SettleAndReallocate) && !number) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const PropertyRow& other = kPropertyTable[j];
            if (other.id == row.id || other.name == row.name) return false;
            if (row.field.index() != 0 && other.field == row.field) return false;
        }
    }
    return true;
}
static_assert(RowsAreConsistent(), "every row names its own field of its kind, a setter that takes its kind, and its own id and name");

// The saved list: every saved row has an entry of its own after the extent's
// two, and together they number the entries from 3 without a gap.
constexpr bool SavedEntriesFollowOneAnother() {
    for (std::size_t i = 0; i < kSavedRows.size(); ++i) {
        if (kSavedRows[i]->savedEntry != static_cast<int32_t>(i) + 3) return false;
    }
    return true;
}
static_assert(SavedEntriesFollowOneAnother(), "the saved entries number 3, 4, ... in the saved order");

}  // namespace

Status GetProperty(const Spectrel2& control, DispatchId id, PropertyValue& value) {
    const PropertyRow* row = FindProperty(id);
    return row ? control.ReadProperty(*row, value) : platform::kMemberNotFound;
}

Status SetProperty(Spectrel2& control, DispatchId id, const PropertyValue& value) {
    const PropertyRow* row = FindProperty(id);
    // Read-only rows are found here, but WriteProperty refuses them with the same kMemberNotFound.
    return row ? control.WriteProperty(*row, value) : platform::kMemberNotFound;
}

}  // namespace spectrel2
