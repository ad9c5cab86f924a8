#pragma once

// The module's resource numbers, shared by the resource script and the code
// (the resource compiler reads only preprocessor definitions).

#define SPECTREL2_TYPE_LIBRARY_RESOURCE 1
#define SPECTREL2_PROJECT_NAME_STRING 100
#define SPECTREL2_TOOLBOX_BITMAP 101
#define SPECTREL2_REGISTRATION_SCRIPT 102
#define SPECTREL2_FIRE_STRIP 202
#define SPECTREL2_GLASS_STRIP 203
#define SPECTREL2_KRYPTONITE_STRIP 204

#ifndef RC_INVOKED
namespace spectrel2::windows {
inline constexpr int kRegistrationScriptResource = SPECTREL2_REGISTRATION_SCRIPT;
}
#endif
