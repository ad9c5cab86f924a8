#pragma once

// The property catalogue as the package's JavaScript reads it: one JSON
// object with the properties (name, type, enumeration, writable, saved,
// default, minimum, maximum), the enumerations with their members, and the
// frame limits. Made from spectrel2::Properties(), so a new property reaches
// the package with no code of its own.

#include <string>

namespace spectrel2::web {

std::string CatalogueJson();

}  // namespace spectrel2::web
