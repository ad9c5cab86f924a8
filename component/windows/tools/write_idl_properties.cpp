// Prints the property members of the automation interface, in slot order, as
// the type library's source declares them: for each row of the property table
// its get accessor, then its put or putref one unless it is read-only. A
// build-time tool: write_idl_properties FILE.

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "control/property_table.hpp"

namespace {

using spectrel2::PropertyKind;
using spectrel2::PropertyRow;

// The row's type in the interface.
std::string TypeOf(const PropertyRow& row) {
    switch (row.kind) {
        case PropertyKind::Colour: return "OLE_COLOR";
        case PropertyKind::Enumeration: return std::string(row.enumeration);
        case PropertyKind::Long: return "long";
        case PropertyKind::Boolean: return "VARIANT_BOOL";
        case PropertyKind::Font: return "IFontDisp*";
    }
    return {};
}

std::string Member(const PropertyRow& row, std::string_view attribute, std::string_view parameter) {
    return "        [" + std::string(attribute) + ", id(" + std::to_string(row.id) + "), helpstring(\"property " +
           std::string(row.name) + "\")] HRESULT " + std::string(row.name) + "(" + std::string(parameter) + ");\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_idl_properties FILE\n";
        return 2;
    }
    std::string block;
    for (const PropertyRow& row : spectrel2::kPropertyTable) {
        const std::string type = TypeOf(row);
        block += Member(row, "propget", "[out, retval] " + type + "* pVal");
        switch (row.access) {
            case spectrel2::PropertyAccess::GetPut: block += Member(row, "propput", "[in] " + type); break;
            case spectrel2::PropertyAccess::GetPutRef: block += Member(row, "propputref", "[in] " + type); break;
            case spectrel2::PropertyAccess::ReadOnly: break;
        }
    }
    // Without the last line break: the template's own line ends the block.
    block.pop_back();
    std::ofstream out(argv[1], std::ios::binary);
    out << block;
    out.close();
    if (!out) {
        std::cerr << "write_idl_properties: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
