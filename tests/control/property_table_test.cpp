// The property table against the control: every row reaches its own field
// with its kind of value, the saved list is complete and in order, and the
// native facade's access by name walks the same rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <variant>

#include "control/property_table.hpp"
#include "control_fixture.hpp"
#include "spectrel2/control.hpp"
#include "spectrel2/properties.hpp"

namespace spectrel2::testing {
namespace {

// A value of the row's kind, different for every row.
PropertyValue DistinctValue(const PropertyRow& row) {
    switch (row.kind) {
        case PropertyKind::Colour: return uint32_t(0x00010203u * uint32_t(row.id));
        case PropertyKind::Enumeration:
        case PropertyKind::Long:
            // The transform size settles to a power of four: one it keeps.
            return row.setter == Setter::SettleAndReallocate ? int32_t{4096} : int32_t{1000 + row.id};
        case PropertyKind::Boolean: return int16_t(-row.id);
        case PropertyKind::Font: return platform::CreateFontObject({"Row", 120000 + row.id});
    }
    return {};
}

TEST(PropertyTableTest, RowsFollowTheInterfaceAndTheSavedList) {
    std::set<DispatchId> ids;
    std::set<std::string_view> names;
    DispatchId previous = 0;
    for (const PropertyRow& row : kPropertyTable) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(row.id, previous);  // the interface's order
        previous = row.id;
        EXPECT_TRUE(ids.insert(row.id).second);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(FindProperty(row.id), &row);
        EXPECT_EQ(row.setter == Setter::None, !row.IsWritable());
        EXPECT_EQ(row.access == PropertyAccess::GetPutRef, row.kind == PropertyKind::Font);
        EXPECT_EQ(row.DefaultValue().has_value(), row.kind != PropertyKind::Font);
        // A saved property can be read back and applied on load.
        EXPECT_TRUE(!row.IsSaved() || row.IsWritable());
        const SavedAs expected = row.kind == PropertyKind::Colour    ? SavedAs::UInt32
                                 : row.kind == PropertyKind::Boolean ? SavedAs::Boolean
                                 : row.kind == PropertyKind::Font    ? SavedAs::Object
                                                                     : SavedAs::Int32;
        EXPECT_EQ(row.savedAs, row.IsSaved() ? expected : SavedAs::NotSaved);
        EXPECT_EQ(row.page == PropertyPage::StockColour, row.kind == PropertyKind::Colour);
        EXPECT_EQ(row.page == PropertyPage::StockFont, row.kind == PropertyKind::Font);
    }
    EXPECT_EQ(FindProperty(dispid::OnTimer), nullptr);
    EXPECT_EQ(FindProperty(0), nullptr);

    // Entries 3 to 19 of the saved list, back to back; only the two format
    // properties are left out.
    const auto saved = SavedProperties();
    ASSERT_EQ(saved.size(), 17u);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i]->savedEntry, int32_t(i) + 3) << saved[i]->name;
    EXPECT_FALSE(FindProperty(IdOf("ArrayFrequency"))->IsSaved());
    EXPECT_FALSE(FindProperty(IdOf("ArrayChannels"))->IsSaved());
}

TEST_F(ControlTest, EveryRowReadsItsDefaultAndWritesThroughItsOwnAccessor) {
    for (const PropertyRow& row : kPropertyTable) {
        SCOPED_TRACE(row.name);
        PropertyValue value;
        ASSERT_EQ(GetProperty(*control, row.id, value), platform::kOk);
        if (const auto expected = row.DefaultValue()) {
            const int64_t read = std::visit(
                [](const auto& v) -> int64_t {
                    if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>) return v;
                    return -1;
                },
                value);
            EXPECT_EQ(read, *expected);
        }
    }
    // Each writable row given its own value; read back afterwards, every row
    // still holds its own, so no two rows share a field or an accessor.
    for (const PropertyRow& row : kPropertyTable) {
        if (!row.IsWritable()) continue;
        EXPECT_EQ(SetProperty(*control, row.id, DistinctValue(row)), platform::kOk) << row.name;
    }
    for (const PropertyRow& row : kPropertyTable) {
        SCOPED_TRACE(row.name);
        PropertyValue value;
        ASSERT_EQ(GetProperty(*control, row.id, value), platform::kOk);
        if (!row.IsWritable()) continue;
        const PropertyValue given = DistinctValue(row);
        if (row.kind == PropertyKind::Font) {
            // The font taken describes itself as the realised one.
            EXPECT_TRUE(std::get<platform::RefPtr<platform::FontObject>>(value));
            EXPECT_TRUE(control->ScaleFontHandle());
        } else {
            EXPECT_TRUE(value == given);
        }
    }
    // The named accessors saw the same writes.
    HostColour back = 0;
    control->Get<"BackColor">(&back);
    EXPECT_EQ(back, std::get<uint32_t>(DistinctValue(*FindProperty(IdOf("BackColor")))));
}

TEST_F(ControlTest, GenericAccessRefusesWhatTheInterfaceRefuses) {
    PropertyValue value;
    EXPECT_EQ(GetProperty(*control, dispid::OnTimer, value), platform::kMemberNotFound);
    EXPECT_EQ(SetProperty(*control, 99, int32_t{1}), platform::kMemberNotFound);
    // The format properties have no setter; SetFormatArray sets both.
    EXPECT_EQ(SetProperty(*control, IdOf("ArrayFrequency"), int32_t{8000}), platform::kMemberNotFound);
    EXPECT_EQ(SetProperty(*control, IdOf("ArrayChannels"), int32_t{1}), platform::kMemberNotFound);
    EXPECT_EQ(control->Properties().ArrayFrequency, 44100);
    // A value of another kind changes nothing.
    EXPECT_EQ(SetProperty(*control, IdOf("BackColor"), int32_t{5}), platform::kTypeMismatch);
    EXPECT_EQ(SetProperty(*control, IdOf("GridVisible"), int32_t{0}), platform::kTypeMismatch);
    EXPECT_EQ(control->Properties().BackColor, 0u);
    EXPECT_EQ(control->Properties().GridVisible, 1);
    EXPECT_EQ(Redraws(), 0);
    // A null font assigned by reference is ignored without a redraw, as the
    // named accessor does.
    EXPECT_EQ(SetProperty(*control, IdOf("ScaleFont"), platform::RefPtr<platform::FontObject>()), platform::kOk);
    EXPECT_EQ(Redraws(), 0);
}

TEST(NativeControlTest, GenericAccessByNameWalksTheTable) {
    Control control;
    const auto names = Control::PropertyNames();
    ASSERT_EQ(names.size(), kPropertyTable.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const PropertyRow& row = kPropertyTable[i];
        EXPECT_EQ(names[i], row.name);
        const auto read = control.Property(row.name);
        if (row.kind == PropertyKind::Font) {
            EXPECT_FALSE(read) << row.name;
        } else {
            EXPECT_EQ(read, row.DefaultValue()) << row.name;
        }
    }

    const struct {
        std::string_view name;
        int64_t value;
        bool taken;
        int64_t readBack;  // when taken
    } cases[] = {
        {"BackColor", 0x80000005, true, 0x80000005},
        {"BackColor", 0x1'0000'0000, false, 0},  // beyond 32 bits
        {"BackColor", -1, false, 0},
        {"GridVisible", 0, true, 0},
        {"ScaleXVisible", 40000, false, 0},  // beyond 16 bits
        {"ScaleYVisible", 5, true, 5},       // stored as given, as the named setter does
        {"WindowArraySize", 700, true, 1024},  // the setter's hook settles N
        {"BorderStyle", bRaised, true, bRaised},
        {"GridYMax", int64_t{1} << 40, false, 0},
        {"ArrayFrequency", 8000, false, 0},  // read-only
        {"ScaleFont", 1, false, 0},
        {"NoSuchProperty", 1, false, 0},
        {"backcolor", 1, false, 0},  // names are exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = control.Property(c.name);
        EXPECT_EQ(control.SetProperty(c.name, c.value), c.taken);
        if (c.taken) {
            EXPECT_EQ(control.Property(c.name), c.readBack);
        } else {
            EXPECT_EQ(control.Property(c.name), before);
        }
    }
    // The named facade reads the same store.
    EXPECT_EQ(control.BackColor(), 0x80000005u);
    EXPECT_FALSE(control.GridVisible());
    EXPECT_EQ(control.WindowArraySize(), 1024);
}

// The hosts' catalogue is the table seen from outside: each entry reads, sets
// and refuses exactly as the facade does, so a host that offers the catalogue
// offers every property with its real range and default.
TEST(NativeControlTest, TheHostsCatalogueDescribesWhatTheFacadeDoes) {
    Control control;
    ASSERT_EQ(Properties().size(), Control::PropertyNames().size());
    for (const PropertyInfo& info : Properties()) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(FindPropertyInfo(info.name), &info);
        if (info.type == PropertyType::Font) {
            EXPECT_FALSE(control.Property(info.name));
            continue;
        }
        EXPECT_EQ(control.Property(info.name), info.defaultValue);
        EXPECT_EQ(info.type == PropertyType::Enumeration, info.enumeration != nullptr);
        if (!info.writable) {
            EXPECT_FALSE(control.SetProperty(info.name, info.defaultValue));
            continue;
        }
        EXPECT_FALSE(control.SetProperty(info.name, info.maximum + 1));
        EXPECT_FALSE(control.SetProperty(info.name, info.minimum - 1));
        EXPECT_TRUE(control.SetProperty(info.name, info.maximum));
        EXPECT_TRUE(control.SetProperty(info.name, info.minimum));
        EXPECT_TRUE(control.SetProperty(info.name, info.defaultValue));
    }
    EXPECT_EQ(FindPropertyInfo("backcolor"), nullptr);

    const PropertyInfo* type = FindPropertyInfo("VisType");
    ASSERT_TRUE(type && type->enumeration);
    EXPECT_EQ(type->enumeration->name, "VisTypeConstants");
    ASSERT_EQ(type->enumeration->members.size(), 6u);
    EXPECT_EQ(type->enumeration->members[3].name, "vtFFTFire");
    EXPECT_EQ(type->enumeration->members[3].value, vtFFTFire);
    EXPECT_EQ(Enumerations().size(), 5u);
    EXPECT_EQ(FindPropertyInfo("GridVisible")->type, PropertyType::Boolean);
    EXPECT_EQ(FindPropertyInfo("ScaleFont")->type, PropertyType::Font);
}

}  // namespace

}  // namespace spectrel2::testing
