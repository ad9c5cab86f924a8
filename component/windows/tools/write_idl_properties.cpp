// Writes what the automation interface's properties are, from the property
// table, for the type library and for the component's code. A build-time
// tool: write_idl_properties MEMBERS ACCESSORS ENUMERATIONS.
//
// MEMBERS: the interface's property members, in slot order, as the type
// library's source declares them: for each row its get accessor, then its
// put or putref one unless it is read-only.
//
// ACCESSORS: a C++ header with those same members as overrides of the
// interface, each handing the call to a template of the implementing class
// that names the row, and the interface's members by row, for a class that
// passes calls on to another object of the interface.
//
// ENUMERATIONS: the type library's enumerations with their members, in the
// table's order, as its source declares them.

#include <cstddef>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "control/property_table.hpp"

namespace {

using spectrel2::PropertyAccess;
using spectrel2::PropertyKind;
using spectrel2::PropertyRow;

// The row's type in the interface's IDL.
std::string IdlTypeOf(const PropertyRow& row) {
    switch (row.kind) {
        case PropertyKind::Colour: return "OLE_COLOR";
        case PropertyKind::Enumeration: return std::string(row.enumeration);
        case PropertyKind::Long: return "long";
        case PropertyKind::Boolean: return "VARIANT_BOOL";
        case PropertyKind::Font: return "IFontDisp*";
    }
    return {};
}

// The row's type in the header the IDL compiler writes from it.
std::string CppTypeOf(const PropertyRow& row) {
    switch (row.kind) {
        case PropertyKind::Enumeration: return "::" + std::string(row.enumeration);
        case PropertyKind::Long: return "LONG";
        default: return IdlTypeOf(row);
    }
}

// The second accessor of a writable row: put, or putref for assignment by reference.
std::string_view SetterPrefix(PropertyAccess access) {
    return access == PropertyAccess::GetPutRef ? "putref" : "put";
}

std::string IdlMember(const PropertyRow& row, std::string_view attribute, std::string_view parameter) {
    return "        [" + std::string(attribute) + ", id(" + std::to_string(row.id) + "), helpstring(\"property " +
           std::string(row.name) + "\")] HRESULT " + std::string(row.name) + "(" + std::string(parameter) + ");\n";
}

std::string IdlMembers() {
    std::string block;
    for (const PropertyRow& row : spectrel2::kPropertyTable) {
        const std::string type = IdlTypeOf(row);
        block += IdlMember(row, "propget", "[out, retval] " + type + "* pVal");
        if (row.IsWritable()) block += IdlMember(row, "prop" + std::string(SetterPrefix(row.access)), "[in] " + type);
    }
    // Without the last line break: the template's own line ends the block.
    block.pop_back();
    return block;
}

std::string Accessors() {
    std::string overrides, members;
    for (const PropertyRow& row : spectrel2::kPropertyTable) {
        const std::string name(row.name), type = CppTypeOf(row);
        const std::string quoted = "<\"" + name + "\">";
        overrides += "    STDMETHODIMP get_" + name + "(" + type + "* pVal) override { return Self().template GetProperty" +
                     quoted + "(pVal); }\n";
        members += "template <>\nstruct InterfaceAccessors" + quoted + " {\n";
        members += "    static constexpr auto Get = &ISpectrel2::get_" + name + ";\n";
        if (row.IsWritable()) {
            const std::string setter = std::string(SetterPrefix(row.access)) + "_" + name;
            const std::string call = row.access == PropertyAccess::GetPutRef ? "PutRefProperty" : "PutProperty";
            overrides += "    STDMETHODIMP " + setter + "(" + type + " newVal) override { return Self().template " +
                         call + quoted + "(newVal); }\n";
            members += "    static constexpr auto Set = &ISpectrel2::" + setter + ";\n";
        }
        members += "};\n";
    }
    return "#pragma once\n\n"
           "// Written at build time from the property table by write_idl_properties.\n\n"
           "#include \"component/windows/component_interfaces.hpp\"\n"
           "#include \"control/property_table.hpp\"\n\n"
           "namespace spectrel2::windows {\n\n"
           "// ISpectrel2 with its property accessors, each handed to a template of Derived\n"
           "// that names the row: GetProperty<\"BackColor\">(out), PutProperty<\"BackColor\">(value),\n"
           "// PutRefProperty<\"ScaleFont\">(font).\n"
           "template <class Derived>\n"
           "class PropertyAccessors : public ISpectrel2 {\n"
           "public:\n" +
           overrides +
           "\nprivate:\n"
           "    Derived& Self() { return static_cast<Derived&>(*this); }\n"
           "};\n\n"
           "// The property accessors of ISpectrel2 by row: Get, and Set (put or putref)\n"
           "// for a writable row.\n"
           "template <PropertyName name>\n"
           "struct InterfaceAccessors;\n" +
           members + "\n}  // namespace spectrel2::windows\n";
}

std::string Enumerations() {
    std::string blocks;
    for (const spectrel2::Enumeration& enumeration : spectrel2::kEnumerations) {
        const std::string name(enumeration.name);
        if (!blocks.empty()) blocks += "\n";
        blocks += "    typedef enum " + name + " {\n";
        for (std::size_t i = 0; i < enumeration.members.size(); ++i) {
            const spectrel2::EnumerationMember& member = enumeration.members[i];
            blocks += "        " + std::string(member.name) + " = " + std::to_string(member.value);
            blocks += i + 1 < enumeration.members.size() ? ",\n" : "\n";
        }
        blocks += "    } " + name + ";\n";
    }
    // Without the last line break: the template's own line ends the blocks.
    blocks.pop_back();
    return blocks;
}

bool Write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::cerr << "write_idl_properties: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: write_idl_properties MEMBERS ACCESSORS ENUMERATIONS\n";
        return 2;
    }
    return Write(argv[1], IdlMembers()) && Write(argv[2], Accessors()) && Write(argv[3], Enumerations()) ? 0 : 1;
}
